// The string table as stored in the module, and loading it by id.
#include "strings/StringTable.h"
#include "ui/Strings.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using stringtest::kStringTable;

// Every non-empty text stored, by language and id, read straight from the
// resource directory.
using StoredTexts = std::map<WORD, std::map<UINT, std::wstring>>;

// A string block stores 16 texts in a row, each as a length word followed by that many characters
// with no NUL, so the walk has to go by the lengths.
BOOL CALLBACK OnLanguage(HMODULE hModule, LPCSTR pszType, LPCSTR pszName, WORD wLanguage, LONG_PTR lParam)
{
    // The test's map travels through both enumerations as the callback parameter, so it must stay
    // alive until they return.
    auto& stored = *reinterpret_cast<StoredTexts*>(lParam);
    HRSRC hResource = ::FindResourceExA(hModule, pszType, pszName, wLanguage);
    const auto* pBlock = static_cast<const WCHAR*>(::LockResource(::LoadResource(hModule, hResource)));
    size_t cch = ::SizeofResource(hModule, hResource) / sizeof(WCHAR);
    // The name is a block number in pointer form, counted from 1. Block 7 starts at (7 - 1) * 16 =
    // 96 and so holds id 101 at index 5.
    UINT uFirst = (static_cast<UINT>(reinterpret_cast<ULONG_PTR>(pszName)) - 1) * 16;
    auto& texts = stored[wLanguage];
    size_t pos = 0;
    for (UINT i = 0; i < 16 && pos < cch; ++i) {
        // A length of 0 marks an id without a text. It takes up its one word but gets no entry, so
        // the map can be compared with a table that lists existing texts only.
        size_t n = pBlock[pos++];
        if (n)
            texts[uFirst + i] = std::wstring(pBlock + pos, n);
        pos += n;
    }
    // FALSE would end the enumeration after the first language.
    return TRUE;
}

BOOL CALLBACK OnBlock(HMODULE hModule, LPCSTR pszType, LPSTR pszName, LONG_PTR lParam)
{
    ::EnumResourceLanguagesA(hModule, pszType, pszName, OnLanguage, lParam);
    return TRUE;
}

TEST(StringsTable, BothLanguagesHoldExactlyTheTableTexts)
{
    // Makes sure the blocks read below are in the same module that the string functions load from.
    ASSERT_EQ(ResourceInstance(), ::GetModuleHandleA(nullptr));
    StoredTexts stored;
    ::EnumResourceNamesA(ResourceInstance(), RT_STRING, OnBlock, reinterpret_cast<LONG_PTR>(&stored));

    std::map<UINT, std::wstring> english, russian;
    for (const auto& entry : kStringTable) {
        english[entry.uId] = entry.pszEnglish;
        russian[entry.uId] = entry.pszRussian;
    }
    ASSERT_EQ(stored.size(), 2u) << "only English (US) and Russian are stored";
    // Whole maps are compared, so a stored text that the table does not list fails the test just
    // as a missing one does.
    EXPECT_TRUE(stored[MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)] == english);
    EXPECT_TRUE(stored[MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT)] == russian);
}

TEST(StringsTable, OtherLocalesGetTheEnglishTexts)
{
    // On a system with code page 1251 the lookup may pick the Russian texts, and the comparison
    // below would mean nothing.
    ASSERT_NE(::GetACP(), 1251u);
    for (const auto& entry : kStringTable) {
        std::wstring strText = L"stale";
        EXPECT_TRUE(LoadResString(entry.uId, strText)) << entry.uId;
        EXPECT_EQ(strText, entry.pszEnglish) << entry.uId;
        EXPECT_EQ(LoadResString(entry.uId), strText) << entry.uId;
    }
}

TEST(StringsTable, AbsentIdsGiveNoText)
{
    // Ids beside stored ones in the same block, outside every block, and
    // values that do not fit 16 bits.
    for (UINT uId : {0u, 100u, 102u, 134u, 1001u, 1012u, 4050u, 4052u, 65535u, 0x10000u, 0x1003F2u, 0xFFFFFFFFu}) {
        // The old content shows that a failed load empties the string and does not merely leave it
        // alone.
        std::wstring strText = L"stale";
        EXPECT_FALSE(LoadResString(uId, strText)) << uId;
        EXPECT_EQ(strText, L"") << uId;
        EXPECT_EQ(LoadResString(uId), L"") << uId;
    }
}

} // namespace
