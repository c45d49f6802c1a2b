// The shipped module takes its compiler runtime's thread functions from our
// own small replacement: exceptions must still be thrown, unwound and caught
// inside it, on the thread that loaded it and on threads that start later.
// Failing allocations inside a listing throw; the entry point must return.
#include "plugin/FsPluginApi.h"
#include "support/ImportPatch.h"
#include "support/Paths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

namespace {

std::atomic<int> g_nRefused{0};
testbed::ImportPatch* g_pMalloc = nullptr;

// Small blocks (the runtime's own bookkeeping) are still given; anything the
// listing asks for beyond them is refused, as by an exhausted heap.
void* __cdecl RefuseLargeBlocks(size_t size)
{
    if (size >= 256) {
        ++g_nRefused;
        return nullptr;
    }
    return g_pMalloc->original<void*(__cdecl*)(size_t)>()(size);
}

void* __cdecl RefuseEveryBlock(size_t)
{
    ++g_nRefused;
    return nullptr;
}

LPVOID WINAPI RefuseEveryHeapBlock(HANDLE, DWORD, SIZE_T)
{
    ++g_nRefused;
    return nullptr;
}

// A listing that could not be read whole says so in a box: answered at once,
// so that no test waits on it.
std::atomic<int> g_nBoxes{0};
int WINAPI AnswerBox(HWND, LPCWSTR, LPCWSTR, UINT)
{
    ++g_nBoxes;
    return IDOK;
}

} // namespace

TEST(ModuleRuntime, AllocationFailuresInsideAListingAreCaughtOnEveryThread)
{
    HMODULE module = ::LoadLibraryA(testbed::ModulePath().c_str());
    ASSERT_NE(module, nullptr) << ::GetLastError();
    auto findFirst = reinterpret_cast<decltype(&FsFindFirst)>(::GetProcAddress(module, "FsFindFirst"));
    ASSERT_NE(findFirst, nullptr);

    auto list = [&] {
        WIN32_FIND_DATAA fd{};
        char root[] = "\\";
        findFirst(root, &fd);
    };
    {
        testbed::ImportPatch boxes(module, "user32.dll", "MessageBoxW", reinterpret_cast<const void*>(AnswerBox));
        testbed::ImportPatch patch(module, "msvcrt.dll", "malloc", reinterpret_cast<const void*>(RefuseLargeBlocks));
        ASSERT_TRUE(boxes.active() && patch.active());
        g_pMalloc = &patch;
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            int before = g_nRefused;
            list();
            std::thread later(list);
            later.join();
            EXPECT_GE(g_nRefused - before, 2) << "a listing on each thread met a refused allocation";
        }
    }
    // With the heap back, the module lists as before.
    WIN32_FIND_DATAA fd{};
    char root[] = "\\";
    EXPECT_NE(findFirst(root, &fd), INVALID_HANDLE_VALUE);
    ::FreeLibrary(module);
}

// With no block given at all, the exception objects come from the runtime's
// emergency reserve, and nothing else a throw needs may take the process
// down: a thread's first throw needs its exception state, which neither
// allocator can give here.
TEST(ModuleRuntime, AListingWithEveryBlockRefusedReturns)
{
    HMODULE module = ::LoadLibraryA(testbed::ModulePath().c_str());
    ASSERT_NE(module, nullptr) << ::GetLastError();
    auto findFirst = reinterpret_cast<decltype(&FsFindFirst)>(::GetProcAddress(module, "FsFindFirst"));
    auto findClose = reinterpret_cast<decltype(&FsFindClose)>(::GetProcAddress(module, "FsFindClose"));
    ASSERT_NE(findFirst, nullptr);
    ASSERT_NE(findClose, nullptr);
    auto listRoot = [&] {
        WIN32_FIND_DATAA fd{};
        char root[] = "\\";
        HANDLE found = findFirst(root, &fd);
        if (found != INVALID_HANDLE_VALUE)
            findClose(found);
        return found != INVALID_HANDLE_VALUE;
    };
    for (bool heapToo : {false, true}) {
        SCOPED_TRACE(heapToo ? "malloc and HeapAlloc refused" : "malloc refused");
        {
            testbed::ImportPatch boxes(module, "user32.dll", "MessageBoxW", reinterpret_cast<const void*>(AnswerBox));
            testbed::ImportPatch malloc(module, "msvcrt.dll", "malloc", reinterpret_cast<const void*>(RefuseEveryBlock));
            ASSERT_TRUE(boxes.active() && malloc.active());
            std::optional<testbed::ImportPatch> heap;
            if (heapToo) {
                heap.emplace(module, "kernel32.dll", "HeapAlloc", reinterpret_cast<const void*>(RefuseEveryHeapBlock));
                ASSERT_TRUE(heap->active());
            }
            int before = g_nRefused;
            listRoot();
            std::thread later(listRoot);
            later.join();
            EXPECT_GT(g_nRefused - before, 0) << "the listing asked for memory";
        }
        // With the heap back, the module lists as before.
        EXPECT_TRUE(listRoot());
    }
    ::FreeLibrary(module);
}
