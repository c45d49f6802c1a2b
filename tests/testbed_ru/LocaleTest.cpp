// Run with LC_ALL=ru_RU.UTF-8: Wine then gives the program a Russian system,
// as the Russian texts of the plugin need.
#include <windows.h>

#include <gtest/gtest.h>

TEST(RussianLocale, ThreadLanguageAndCodePageAreRussian)
{
    // Vista and later: looked up, as the plugin's headers stop at XP.
    using GetThreadUILanguageFn = LANGID(WINAPI*)();
    auto getThreadLanguage = reinterpret_cast<GetThreadUILanguageFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "GetThreadUILanguage")));
    ASSERT_NE(getThreadLanguage, nullptr);
    EXPECT_EQ(getThreadLanguage(), 0x419);
    EXPECT_EQ(::GetUserDefaultUILanguage(), 0x419);
    EXPECT_EQ(::GetACP(), 1251u);

    // Cyrillic in the ANSI code page: "Пуск".
    const char ansi[] = "\xCF\xF3\xF1\xEA";
    wchar_t wide[8] = {};
    ASSERT_EQ(::MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, 8), 5);
    EXPECT_STREQ(wide, L"\x041F\x0443\x0441\x043A");
}
