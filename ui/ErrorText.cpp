// The system's message text for an error code, with fallbacks for codes the
// system has no text for.
#include "ui/Strings.h"

#include <cwchar>

std::wstring FormatErrorText(DWORD dwCode)
{
    try {
        wchar_t* pszSystem = nullptr;
        // Inserts are left as they stand: there are no arguments to fill them.
        DWORD n = ::FormatMessageW(
            FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
            dwCode, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&pszSystem), 0, nullptr);
        if (n != 0 && pszSystem) {
            std::wstring strText(pszSystem);
            ::LocalFree(pszSystem);
            // One trailing line end, CR LF or a lone LF, is cut.
            if (strText.size() > 1 && strText.back() == L'\n') {
                strText.pop_back();
                if (!strText.empty() && strText.back() == L'\r')
                    strText.pop_back();
            }
            return strText;
        }
        if (pszSystem)
            ::LocalFree(pszSystem);

        wchar_t szFallback[32];
        if (dwCode >= 0x80040200u && dwCode <= 0x8004FFFFu)
            std::swprintf(szFallback, 32, L"IDispatch error #%d", static_cast<int>(dwCode - 0x80040200u));
        else
            std::swprintf(szFallback, 32, L"Unknown error 0x%0lX", static_cast<unsigned long>(dwCode));
        return szFallback;
    } catch (...) {
        return {};
    }
}
