// Texts by id from the module's string table, formatting, and the texts of
// the property pages' controls.
#include "ui/Strings.h"

#include "platform/Text.h"

#include <cstdarg>

namespace {

// Longest formatted text; a longer result is cut to this many characters.
constexpr size_t kMaxFormatted = 32767;
// Buffer of a pattern given by id to FormatInserts.
constexpr size_t kMaxPattern = 1024;

std::wstring FormatResStringList(UINT uId, std::initializer_list<const wchar_t*> texts)
{
    std::wstring strPattern;
    if (!LoadResString(uId, strPattern))
        return {};
    std::wstring strText;
    auto next = texts.begin();
    for (size_t i = 0; i < strPattern.size() && strText.size() < kMaxFormatted; ++i) {
        wchar_t c = strPattern[i];
        if (c == L'%' && i + 1 < strPattern.size() && strPattern[i + 1] == L's') {
            const wchar_t* pszArg = next != texts.end() ? *next++ : nullptr;
            strText += pszArg ? pszArg : L"";
            ++i;
        } else if (c == L'%' && i + 1 < strPattern.size() && strPattern[i + 1] == L'%') {
            strText += L'%';
            ++i;
        } else {
            strText += c;
        }
    }
    if (strText.size() > kMaxFormatted)
        strText.resize(kMaxFormatted);
    return strText;
}

BOOL CALLBACK LocalizeControl(HWND hWnd, LPARAM) noexcept
{
    int nId = ::GetDlgCtrlID(hWnd);
    if (nId == -1 || ::GetWindowTextLengthW(hWnd) == 0)
        return TRUE;
    std::wstring strText;
    // The window found is the one given its text: a control nested deeper, or
    // one sharing its id with an empty field, must not hand the text elsewhere.
    if (LoadResString(static_cast<UINT>(nId), strText))
        ::SetWindowTextW(hWnd, strText.c_str());
    return TRUE;
}

} // namespace

HINSTANCE ResourceInstance() noexcept
{
    // The module holding this code: the plugin module, or the program that
    // links the plugin's code and resources.
    MEMORY_BASIC_INFORMATION mbi{};
    if (::VirtualQuery(reinterpret_cast<const void*>(&ResourceInstance), &mbi, sizeof(mbi)) == 0)
        return ::GetModuleHandleW(nullptr);
    return static_cast<HINSTANCE>(mbi.AllocationBase);
}

bool LoadResString(UINT uId, std::wstring& strText)
{
    strText.clear();
    // String ids are 16-bit; a larger value would name another id.
    if (uId > 0xFFFF)
        return false;
    try {
        // Without a buffer the platform hands out the stored text itself,
        // in the language it picks for this thread.
        const wchar_t* pText = nullptr;
        int cch = ::LoadStringW(ResourceInstance(), uId, reinterpret_cast<LPWSTR>(&pText), 0);
        if (cch <= 0 || !pText)
            return false;
        strText.assign(pText, static_cast<size_t>(cch));
        return true;
    } catch (...) {
        strText.clear();
        return false;
    }
}

std::wstring LoadResString(UINT uId)
{
    std::wstring strText;
    LoadResString(uId, strText);
    return strText;
}

std::wstring FormatResStringOf(UINT uId, std::initializer_list<const wchar_t*> texts)
{
    try {
        return FormatResStringList(uId, texts);
    } catch (...) {
        return {};
    }
}

void SetDlgItemFormatOf(HWND hDlg, int nId, std::initializer_list<const wchar_t*> texts)
{
    try {
        std::wstring strText = FormatResStringList(static_cast<UINT>(nId), texts);
        ::SetDlgItemTextW(hDlg, nId, strText.c_str());
    } catch (...) {
    }
}

void LocalizeDialog(HWND hDlg)
{
    ::EnumChildWindows(hDlg, LocalizeControl, 0);
}

void FormatInserts(wchar_t* pszOut, DWORD cchOut, const wchar_t* pszPattern, ...)
{
    if (!pszOut || cchOut == 0)
        return;
    pszOut[0] = L'\0';
    const wchar_t* pszUsed = pszPattern;
    wchar_t szLoaded[kMaxPattern] = {};
    if (IS_INTRESOURCE(pszPattern)) {
        std::wstring strPattern;
        LoadResString(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(pszPattern)), strPattern);
        corvel::CopyToField(szLoaded, kMaxPattern, strPattern.c_str());
        pszUsed = szLoaded;
    }
    if (pszUsed[0] == L'\0')
        return;
    va_list args;
    va_start(args, pszPattern);
    // The system allocates the whole result; it is then cut to the caller's
    // field.
    wchar_t* pszResult = nullptr;
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, pszUsed, 0, 0,
                               reinterpret_cast<LPWSTR>(&pszResult), 0, &args);
    va_end(args);
    if (n != 0 && pszResult)
        corvel::CopyToField(pszOut, cchOut, pszResult);
    if (pszResult)
        ::LocalFree(pszResult);
}
