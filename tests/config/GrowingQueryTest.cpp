// The sizes a service manager reports are input: the growing-buffer query
// allocates no more than a real answer needs and zeroes nothing the call is
// about to fill. The heap calls are watched at the import boundary.
#include "service/GrowingQuery.h"
#include "support/ImportPatch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr DWORD kMiB = 1u << 20;

struct HeapCall {
    DWORD flags;
    SIZE_T size;
};
std::vector<HeapCall> g_HeapCalls;
testbed::ImportPatch* g_pAlloc = nullptr;
testbed::ImportPatch* g_pReAlloc = nullptr;

LPVOID WINAPI WatchedAlloc(HANDLE heap, DWORD flags, SIZE_T size)
{
    g_HeapCalls.push_back({flags, size});
    return g_pAlloc->original<decltype(&::HeapAlloc)>()(heap, flags, size);
}

LPVOID WINAPI WatchedReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T size)
{
    g_HeapCalls.push_back({flags, size});
    return g_pReAlloc->original<decltype(&::HeapReAlloc)>()(heap, flags, block, size);
}

struct QueryCase {
    const char* name;
    // What the call reports, one failed call after another; the call after
    // the last succeeds.
    std::vector<DWORD> reports;
    bool ok;
    // The sizes the block is given, in order.
    std::vector<SIZE_T> blocks;
};

void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

class GrowingQueryTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(GrowingQueryTest, GrowsWithinTheCapAndZeroesNothing)
{
    const QueryCase& c = GetParam();
    HMODULE self = ::GetModuleHandleA(nullptr);
    testbed::ImportPatch alloc(self, "kernel32.dll", "HeapAlloc", reinterpret_cast<const void*>(WatchedAlloc));
    testbed::ImportPatch realloc(self, "kernel32.dll", "HeapReAlloc", reinterpret_cast<const void*>(WatchedReAlloc));
    ASSERT_TRUE(alloc.active() && realloc.active());
    g_pAlloc = &alloc;
    g_pReAlloc = &realloc;
    g_HeapCalls.clear();

    size_t calls = 0;
    bool ok = false;
    DWORD error = 0;
    {
        corvel::HeapBuffer buffer;
        ok = corvel::GrowingQuery(buffer, [&](void*, DWORD, DWORD* needed) {
            if (calls == c.reports.size())
                return TRUE;
            *needed = c.reports[calls++];
            ::SetLastError(ERROR_MORE_DATA);
            return FALSE;
        });
        error = ::GetLastError();
    }
    std::vector<HeapCall> heapCalls = g_HeapCalls;

    EXPECT_EQ(ok, c.ok);
    if (!c.ok) {
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    }
    std::vector<SIZE_T> blocks;
    for (const HeapCall& call : heapCalls) {
        blocks.push_back(call.size);
        EXPECT_EQ(call.flags & HEAP_ZERO_MEMORY, 0u) << "a block of " << call.size << " bytes was zeroed";
    }
    EXPECT_EQ(blocks, c.blocks);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, GrowingQueryTest,
    ::testing::Values(QueryCase{"Small", {4096}, true, {4096}},
                      QueryCase{"WhatDidNotFitIsAdded", {4096, 100}, true, {4096, 4196}},
                      QueryCase{"AtTheCap", {16 * kMiB}, true, {16 * kMiB}},
                      QueryCase{"AboveTheCap", {16 * kMiB + 1}, false, {}},
                      QueryCase{"LargestPositive", {0x7FFFFFFF}, false, {}},
                      QueryCase{"AllOnes", {0xFFFFFFFF}, false, {}},
                      QueryCase{"RemaindersPastTheCap", {8 * kMiB, 8 * kMiB, 1}, false, {8 * kMiB, 16 * kMiB}}),
    [](const ::testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.name); });

} // namespace
