#pragma once
// A small dialog built in memory (extended template, so a control may carry
// the 32-bit id -1), created modeless and hidden for a test.
#include "platform/Handles.h"

#include <string>
#include <vector>

namespace stringtest {

inline constexpr WORD kButton = 0x0080;
inline constexpr WORD kEdit = 0x0081;
inline constexpr WORD kStatic = 0x0082;

class DialogTemplate {
public:
    DialogTemplate()
    {
        m_words = {1, 0xFFFF};
        AddDword(0);                        // help id
        AddDword(0);                        // extended style
        AddDword(WS_POPUP);                 // hidden
        m_words.push_back(0);               // item count
        m_words.insert(m_words.end(), {0, 0, 200, 100});
        m_words.insert(m_words.end(), {0, 0}); // no menu, default class
        AddText(L"Template");
    }

    void Add(WORD wClass, DWORD dwId, const wchar_t* pszText, DWORD dwStyle = 0)
    {
        if (m_words.size() % 2)
            m_words.push_back(0);           // items start on a DWORD
        AddDword(0);
        AddDword(0);
        AddDword(WS_CHILD | WS_VISIBLE | dwStyle);
        m_words.insert(m_words.end(), {5, static_cast<WORD>(5 + 12 * m_nItems), 150, 10});
        AddDword(dwId);
        m_words.insert(m_words.end(), {0xFFFF, wClass});
        AddText(pszText);
        m_words.push_back(0);               // no creation data
        m_words[8] = static_cast<WORD>(++m_nItems);
    }

    corvel::UniqueWindow Create() const
    {
        return corvel::UniqueWindow(::CreateDialogIndirectParamA(::GetModuleHandleA(nullptr),
            reinterpret_cast<LPCDLGTEMPLATEA>(m_words.data()), nullptr, &Proc, 0));
    }

private:
    static INT_PTR CALLBACK Proc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
    void AddDword(DWORD v) { m_words.insert(m_words.end(), {LOWORD(v), HIWORD(v)}); }
    void AddText(const wchar_t* p)
    {
        for (; *p; ++p)
            m_words.push_back(static_cast<WORD>(*p));
        m_words.push_back(0);
    }

    std::vector<WORD> m_words;
    int m_nItems = 0;
};

// The texts of a dialog's controls in template order.
inline std::vector<std::string> ControlTexts(HWND hDlg)
{
    std::vector<std::string> texts;
    for (HWND h = ::GetWindow(hDlg, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        char sz[512] = {};
        ::GetWindowTextA(h, sz, sizeof(sz));
        texts.emplace_back(sz);
    }
    return texts;
}

} // namespace stringtest
