// The text an error code is shown with: the system's, or a fallback.
#include "ui/Strings.h"

#include <gtest/gtest.h>

namespace {

// What the system itself answers, inserts left as they stand.
std::wstring RawSystemText(DWORD dwCode)
{
    wchar_t* psz = nullptr;
    DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwCode,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&psz), 0, nullptr);
    std::wstring text = n && psz ? psz : L"";
    if (psz)
        ::LocalFree(psz);
    return text;
}

TEST(StringsErrorText, SystemTextLosesItsTrailingLineEnd)
{
    // 193's text holds an insert the plugin has no argument for.
    for (DWORD dwCode : {5u, 0x80070005u, 193u}) {
        std::wstring raw = RawSystemText(dwCode);
        ASSERT_GT(raw.size(), 2u) << dwCode;
        ASSERT_EQ(raw.substr(raw.size() - 2), L"\r\n") << dwCode;
        EXPECT_EQ(FormatErrorText(dwCode), raw.substr(0, raw.size() - 2)) << dwCode;
    }
    EXPECT_NE(FormatErrorText(193).find(L"%1"), std::wstring::npos);
}

TEST(StringsErrorText, CodesWithoutSystemTextGetTheFallbacks)
{
    struct Case {
        DWORD dwCode;
        const wchar_t* pszExpected;
    };
    for (const Case& c : {Case{0x8000FFFFu, L"Unknown error 0x8000FFFF"}, Case{0x80040201u, L"IDispatch error #1"},
             Case{0xC0000034u, L"Unknown error 0xC0000034"}}) {
        ASSERT_EQ(RawSystemText(c.dwCode), L"") << std::hex << c.dwCode;
        EXPECT_EQ(FormatErrorText(c.dwCode), c.pszExpected);
    }
}

} // namespace
