// Line ends and fallbacks the real message table cannot show: a message
// table that answers with chosen texts.
#include "support/ImportPatch.h"
#include "ui/Strings.h"

#include <gtest/gtest.h>

#include <cwchar>

namespace {

// A system message table that answers with `g_pszAnswer` (none when null).
const wchar_t* g_pszAnswer = nullptr;
// Keeps the language id of the latest call, because the fake can't report it through its return
// value.
DWORD g_dwLanguageAsked = 0;

DWORD WINAPI FakeFormatMessageW(DWORD dwFlags, LPCVOID, DWORD, DWORD dwLanguageId, LPWSTR pszBuffer, DWORD, va_list*)
{
    g_dwLanguageAsked = dwLanguageId;
    // Only with the allocate flag does pszBuffer hold the address of a pointer, as the store below
    // takes for granted. A call without it is answered like a missing message: error set, length
    // 0.
    if (!g_pszAnswer || !(dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER)) {
        ::SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    size_t n = std::wcslen(g_pszAnswer);
    // A caller of FormatMessageW frees the text with LocalFree, so it has to come from LocalAlloc.
    // The copy includes the NUL, while the returned length leaves it out.
    auto* psz = static_cast<wchar_t*>(::LocalAlloc(LMEM_FIXED, (n + 1) * sizeof(wchar_t)));
    std::wmemcpy(psz, g_pszAnswer, n + 1);
    *reinterpret_cast<wchar_t**>(pszBuffer) = psz;
    return static_cast<DWORD>(n);
}

TEST(StringsErrorText, OneLineEndIsCutAndFallbacksFollowTheCodeRanges)
{
    struct Case {
        const wchar_t* pszSystem;
        DWORD dwCode;
        const wchar_t* pszExpected;
    };
    // Dispatch numbers count from 0x80040200, so 0x8004FFFF gives 0xFFFF - 0x200 = 65023, and
    // 0x800401FF, one below the range, gets the general wording.
    const Case cases[] = {
        {L"Text.\r\n", 5, L"Text."},
        {L"Text.\n", 5, L"Text."},
        {L"Text.\r\n\r\n", 5, L"Text.\r\n"},
        {L"Text.\r", 5, L"Text.\r"},
        {L"\n", 5, L"\n"},
        {L"\r\n", 5, L""},
        {nullptr, 0x80040200u, L"IDispatch error #0"},
        {nullptr, 0x8004FFFFu, L"IDispatch error #65023"},
        {nullptr, 0x800401FFu, L"Unknown error 0x800401FF"},
        {nullptr, 0x80050000u, L"Unknown error 0x80050000"},
        {nullptr, 0x1Fu, L"Unknown error 0x1F"},
        {nullptr, 0u, L"Unknown error 0x0"},
        {nullptr, 0xFFFFFFFFu, L"Unknown error 0xFFFFFFFF"},
    };
    testbed::ImportPatch patch(::GetModuleHandleA(nullptr), "kernel32.dll", "FormatMessageW",
        reinterpret_cast<const void*>(&FakeFormatMessageW));
    ASSERT_TRUE(patch.active());
    for (const auto& c : cases) {
        g_pszAnswer = c.pszSystem;
        // A marker that differs from the expected id, so a case in which the fake is not called
        // can't pass on the value left by the case before.
        g_dwLanguageAsked = 0xDEAD;
        EXPECT_EQ(FormatErrorText(c.dwCode), c.pszExpected) << std::hex << c.dwCode;
        EXPECT_EQ(g_dwLanguageAsked, static_cast<DWORD>(MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)));
    }
    g_pszAnswer = nullptr;
}

} // namespace
