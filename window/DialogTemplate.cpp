#include "window/DialogTemplate.h"

namespace {
// Index of cDlgItems: after dlgVer, signature, helpID, exStyle and style.
constexpr size_t kCountIndex = 8;
} // namespace

CDialogTemplate::CDialogTemplate(DWORD dwExStyle, DWORD dwStyle, short x, short y, short cx, short cy,
                                 const wchar_t* pszFont, WORD wPointSize)
{
    m_Words.push_back(1);      // dlgVer
    m_Words.push_back(0xFFFF); // signature of the extended form
    PutDword(0);               // helpID
    PutDword(dwExStyle);
    PutDword(dwStyle);
    m_Words.push_back(0); // cDlgItems, counted by AddControl
    for (short n : {x, y, cx, cy})
        m_Words.push_back(static_cast<WORD>(n));
    m_Words.push_back(0); // no menu
    m_Words.push_back(0); // default dialog class
    m_Words.push_back(0); // empty title
    if (dwStyle & DS_SETFONT) {
        m_Words.push_back(wPointSize);
        m_Words.push_back(FW_NORMAL);
        m_Words.push_back(0); // not italic (low byte), character set 0 (high byte)
        PutText(pszFont ? pszFont : L"");
    }
}

void CDialogTemplate::AddControl(int nId, WORD wClassOrdinal, const wchar_t* pszText, DWORD dwStyle, short x,
                                 short y, short cx, short cy)
{
    BeginControl(nId, dwStyle, x, y, cx, cy);
    m_Words.push_back(0xFFFF);
    m_Words.push_back(wClassOrdinal);
    PutText(pszText);
    m_Words.push_back(0); // no creation data
}

void CDialogTemplate::AddControl(int nId, const wchar_t* pszClass, const wchar_t* pszText, DWORD dwStyle, short x,
                                 short y, short cx, short cy)
{
    BeginControl(nId, dwStyle, x, y, cx, cy);
    PutText(pszClass);
    PutText(pszText);
    m_Words.push_back(0); // no creation data
}

void CDialogTemplate::BeginControl(int nId, DWORD dwStyle, short x, short y, short cx, short cy)
{
    if (m_Words.size() % 2)
        m_Words.push_back(0);
    ++m_Words[kCountIndex];
    PutDword(0); // helpID
    PutDword(0); // exStyle
    PutDword(dwStyle);
    for (short n : {x, y, cx, cy})
        m_Words.push_back(static_cast<WORD>(n));
    PutDword(static_cast<DWORD>(nId));
}

void CDialogTemplate::PutDword(DWORD dw)
{
    m_Words.push_back(LOWORD(dw));
    m_Words.push_back(HIWORD(dw));
}

void CDialogTemplate::PutText(const wchar_t* psz)
{
    for (const wchar_t* p = psz ? psz : L""; *p; ++p)
        m_Words.push_back(static_cast<WORD>(*p));
    m_Words.push_back(0);
}
