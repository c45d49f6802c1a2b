// Texts by id from the module's string table, formatting, and the texts of
// the property pages' controls.
#include "ui/Strings.h"

#include "platform/Text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

// Longest formatted text; a longer result is cut to this many characters.
constexpr size_t kMaxFormatted = 32767;
// Buffer of a pattern given by id to FormatInserts.
constexpr size_t kMaxPattern = 1024;

// The UTF-16 text of entry `index` of a string block: a counted string per
// entry, 16 entries. Every step is checked against the block's size.
bool FindInBlock(const WCHAR* pBlock, size_t cchBlock, UINT uIndex, const WCHAR*& pText, size_t& cch) noexcept
{
    size_t pos = 0;
    for (UINT i = 0; i < uIndex; ++i) {
        if (pos >= cchBlock)
            return false;
        pos += 1 + static_cast<size_t>(pBlock[pos]);
    }
    if (pos >= cchBlock)
        return false;
    cch = pBlock[pos];
    if (cch == 0 || cch > cchBlock - pos - 1)
        return false;
    pText = pBlock + pos + 1;
    return true;
}

std::string FormatResStringV(UINT uId, va_list args)
{
    std::string strPattern;
    if (!LoadResString(uId, strPattern))
        return {};
    va_list measure;
    va_copy(measure, args);
    int n = std::vsnprintf(nullptr, 0, strPattern.c_str(), measure);
    va_end(measure);
    if (n <= 0)
        return {};
    size_t cch = std::min(static_cast<size_t>(n), kMaxFormatted);
    std::string strText(cch + 1, '\0');
    std::vsnprintf(strText.data(), strText.size(), strPattern.c_str(), args);
    strText.resize(cch);
    return strText;
}

BOOL CALLBACK LocalizeControl(HWND hWnd, LPARAM) noexcept
{
    int nId = ::GetDlgCtrlID(hWnd);
    if (nId == -1 || ::GetWindowTextLengthA(hWnd) == 0)
        return TRUE;
    std::string strText;
    // The window found is the one given its text: a control nested deeper, or
    // one sharing its id with an empty field, must not hand the text elsewhere.
    if (LoadResString(static_cast<UINT>(nId), strText))
        ::SetWindowTextA(hWnd, strText.c_str());
    return TRUE;
}

} // namespace

HINSTANCE ResourceInstance() noexcept
{
    // The module holding this code: the plugin module, or the program that
    // links the plugin's code and resources.
    MEMORY_BASIC_INFORMATION mbi{};
    if (::VirtualQuery(reinterpret_cast<const void*>(&ResourceInstance), &mbi, sizeof(mbi)) == 0)
        return ::GetModuleHandleA(nullptr);
    return static_cast<HINSTANCE>(mbi.AllocationBase);
}

bool LoadResString(UINT uId, std::string& strText)
{
    strText.clear();
    // String ids are 16-bit; a larger value would not make an integer
    // resource name.
    if (uId > 0xFFFF)
        return false;
    try {
        HINSTANCE hInstance = ResourceInstance();
        LPCSTR pszBlock = MAKEINTRESOURCEA(uId / 16 + 1);
        if (!::FindResourceExA(hInstance, RT_STRING, pszBlock, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)))
            return false;
        // The platform's lookup picks the language for this thread.
        HRSRC hResource = ::FindResourceA(hInstance, pszBlock, RT_STRING);
        if (!hResource)
            return false;
        HGLOBAL hData = ::LoadResource(hInstance, hResource);
        const auto* pBlock = static_cast<const WCHAR*>(hData ? ::LockResource(hData) : nullptr);
        if (!pBlock)
            return false;
        size_t cchBlock = ::SizeofResource(hInstance, hResource) / sizeof(WCHAR);
        const WCHAR* pText = nullptr;
        size_t cch = 0;
        if (!FindInBlock(pBlock, cchBlock, uId % 16, pText, cch))
            return false;
        strText = corvel::WideToAnsi(pText, static_cast<int>(cch));
        return !strText.empty();
    } catch (...) {
        strText.clear();
        return false;
    }
}

std::string LoadResString(UINT uId)
{
    std::string strText;
    LoadResString(uId, strText);
    return strText;
}

std::string FormatResString(UINT uId, ...)
{
    va_list args;
    va_start(args, uId);
    std::string strText;
    try {
        strText = FormatResStringV(uId, args);
    } catch (...) {
        strText.clear();
    }
    va_end(args);
    return strText;
}

void SetDlgItemFormat(HWND hDlg, int nId, ...)
{
    va_list args;
    va_start(args, nId);
    try {
        std::string strText = FormatResStringV(static_cast<UINT>(nId), args);
        ::SetDlgItemTextA(hDlg, nId, strText.c_str());
    } catch (...) {
    }
    va_end(args);
}

void LocalizeDialog(HWND hDlg)
{
    ::EnumChildWindows(hDlg, LocalizeControl, 0);
}

void FormatInserts(char* pszOut, DWORD cchOut, const char* pszPattern, ...)
{
    if (!pszOut || cchOut == 0)
        return;
    pszOut[0] = '\0';
    const char* pszUsed = pszPattern;
    char szLoaded[kMaxPattern] = {};
    if (IS_INTRESOURCE(pszPattern)) {
        std::string strPattern;
        LoadResString(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(pszPattern)), strPattern);
        corvel::CopyToField(szLoaded, sizeof(szLoaded), strPattern.c_str());
        pszUsed = szLoaded;
    }
    if (pszUsed[0] == '\0')
        return;
    va_list args;
    va_start(args, pszPattern);
    // The system allocates the whole result; it is then cut to the caller's
    // field.
    char* pszResult = nullptr;
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, pszUsed, 0, 0,
        reinterpret_cast<LPSTR>(&pszResult), 0, &args);
    va_end(args);
    if (n != 0 && pszResult)
        corvel::CopyToField(pszOut, cchOut, pszResult);
    if (pszResult)
        ::LocalFree(pszResult);
}
