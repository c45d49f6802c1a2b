// Each FsFindFirstW search has a cursor of its own: two searches read
// alternately (as a host that lists on a background thread while the panel
// lists) each get their whole list, the same as one alone.
#include "PanelHarness.h"

#include "support/TestService.h"

#include <gtest/gtest.h>

#include <algorithm>

using panel::PluginCopy;

namespace {

using FindFirstWFn = HANDLE(__stdcall*)(WCHAR*, WIN32_FIND_DATAW*);
using FindNextWFn = BOOL(__stdcall*)(HANDLE, WIN32_FIND_DATAW*);
using FindCloseFn = int(__stdcall*)(HANDLE);

} // namespace

TEST(SearchCursor, TwoInterleavedSearchesEachGetTheirWholeList)
{
    testbed::TestService a("", "cursora"), b("", "cursorb");
    ASSERT_TRUE(a.valid() && b.valid());
    PluginCopy plugin({.computers = {"SERVER1"}});
    ASSERT_TRUE(plugin.Loaded());
    auto findFirst = reinterpret_cast<FindFirstWFn>(::GetProcAddress(plugin.Module(), "FsFindFirstW"));
    auto findNext = reinterpret_cast<FindNextWFn>(::GetProcAddress(plugin.Module(), "FsFindNextW"));
    auto findClose = reinterpret_cast<FindCloseFn>(::GetProcAddress(plugin.Module(), "FsFindClose"));
    ASSERT_TRUE(findFirst && findNext && findClose);

    struct Case {
        const wchar_t* first;
        const wchar_t* second;
    } cases[] = {{L"\\", L"\\"}, {L"\\", L"\\SERVER1"}};
    for (const Case& c : cases) {
        const std::vector<std::wstring> alone1 = plugin.ListW(c.first).Names();
        const std::vector<std::wstring> alone2 = plugin.ListW(c.second).Names();
        ASSERT_GT(alone1.size(), 2u);
        std::wstring path1 = c.first, path2 = c.second;
        WIN32_FIND_DATAW fd1{}, fd2{};
        HANDLE h1 = findFirst(path1.data(), &fd1);
        HANDLE h2 = findFirst(path2.data(), &fd2);
        ASSERT_NE(h1, INVALID_HANDLE_VALUE);
        ASSERT_NE(h2, INVALID_HANDLE_VALUE);
        std::vector<std::wstring> names1{fd1.cFileName}, names2{fd2.cFileName};
        bool more1 = true, more2 = true;
        while (more1 || more2) {
            if (more1 && (more1 = findNext(h1, &fd1) != FALSE))
                names1.push_back(fd1.cFileName);
            if (more2 && (more2 = findNext(h2, &fd2) != FALSE))
                names2.push_back(fd2.cFileName);
        }
        findClose(h1);
        findClose(h2);
        EXPECT_EQ(names1, alone1);
        EXPECT_EQ(names2, alone2);
    }
}
