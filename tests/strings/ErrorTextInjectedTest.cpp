// Line ends and fallbacks the real message table cannot show: a message
// table that answers with chosen texts.
#include "support/ImportPatch.h"
#include "ui/Strings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A system message table that answers with `g_pszAnswer` (none when null).
const char* g_pszAnswer = nullptr;
DWORD g_dwLanguageAsked = 0;

DWORD WINAPI FakeFormatMessageA(DWORD dwFlags, LPCVOID, DWORD, DWORD dwLanguageId, LPSTR pszBuffer, DWORD, va_list*)
{
    g_dwLanguageAsked = dwLanguageId;
    if (!g_pszAnswer || !(dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER)) {
        ::SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    size_t n = std::strlen(g_pszAnswer);
    auto* psz = static_cast<char*>(::LocalAlloc(LMEM_FIXED, n + 1));
    std::memcpy(psz, g_pszAnswer, n + 1);
    *reinterpret_cast<char**>(pszBuffer) = psz;
    return static_cast<DWORD>(n);
}

TEST(StringsErrorText, OneLineEndIsCutAndFallbacksFollowTheCodeRanges)
{
    struct Case {
        const char* pszSystem;
        DWORD dwCode;
        const char* pszExpected;
    };
    const Case cases[] = {
        {"Text.\r\n", 5, "Text."},
        {"Text.\n", 5, "Text."},
        {"Text.\r\n\r\n", 5, "Text.\r\n"},
        {"Text.\r", 5, "Text.\r"},
        {"\n", 5, "\n"},
        {"\r\n", 5, ""},
        {nullptr, 0x80040200u, "IDispatch error #0"},
        {nullptr, 0x8004FFFFu, "IDispatch error #65023"},
        {nullptr, 0x800401FFu, "Unknown error 0x800401FF"},
        {nullptr, 0x80050000u, "Unknown error 0x80050000"},
        {nullptr, 0x1Fu, "Unknown error 0x1F"},
        {nullptr, 0u, "Unknown error 0x0"},
        {nullptr, 0xFFFFFFFFu, "Unknown error 0xFFFFFFFF"},
    };
    testbed::ImportPatch patch(::GetModuleHandleA(nullptr), "kernel32.dll", "FormatMessageA",
        reinterpret_cast<const void*>(&FakeFormatMessageA));
    ASSERT_TRUE(patch.active());
    for (const auto& c : cases) {
        g_pszAnswer = c.pszSystem;
        g_dwLanguageAsked = 0xDEAD;
        EXPECT_EQ(FormatErrorText(c.dwCode), c.pszExpected) << std::hex << c.dwCode;
        EXPECT_EQ(g_dwLanguageAsked, static_cast<DWORD>(MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)));
    }
    g_pszAnswer = nullptr;
}

} // namespace
