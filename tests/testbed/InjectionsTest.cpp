// The platform limits the listing's tests inject, checked on the test
// program's own calls: the service manager's 256 KiB a call (here a smaller
// cap, so that Wine's few services span several calls), and shares that do
// not answer.
#include "support/EnumerationCap.h"
#include "support/SlowShares.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Called through functions of their own, so that each call reads the
// (patched) import entry afresh.
__attribute__((noinline)) BOOL Enumerate(SC_HANDLE manager, std::vector<BYTE>& block, DWORD* needed, DWORD* count,
                                         DWORD* resume)
{
    return ::EnumServicesStatusExW(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL, block.data(),
                                   static_cast<DWORD>(block.size()), needed, count, resume, nullptr);
}

__attribute__((noinline)) BOOL Attributes(const wchar_t* name, WIN32_FILE_ATTRIBUTE_DATA* data)
{
    return ::GetFileAttributesExW(name, GetFileExInfoStandard, data);
}

// Every service name, going on with the resume handle; the number of calls.
std::vector<std::wstring> AllNames(SC_HANDLE manager, int& calls)
{
    std::vector<std::wstring> names;
    std::vector<BYTE> block(64 * 1024);
    DWORD resume = 0;
    for (calls = 0; calls < 1000; ++calls) {
        DWORD needed = 0, count = 0;
        BOOL ok = Enumerate(manager, block, &needed, &count, &resume);
        if (!ok && ::GetLastError() != ERROR_MORE_DATA)
            break;
        const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(block.data());
        for (DWORD i = 0; i < count; ++i)
            names.emplace_back(entries[i].lpServiceName);
        if (ok) {
            ++calls;
            break;
        }
        if (count == 0)
            block.resize(block.size() + needed);
    }
    return names;
}

struct Manager {
    SC_HANDLE handle = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    ~Manager()
    {
        if (handle)
            ::CloseServiceHandle(handle);
    }
};

DWORD WINAPI LookUpOnShare(void* result)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    *static_cast<DWORD*>(result) = Attributes(L"\\\\SERVER1\\C$\\x.exe", &data) ? 0 : ::GetLastError();
    return 0;
}

} // namespace

TEST(Injections, CappedEnumerationHandsOutEveryServiceOverSeveralCalls)
{
    Manager manager;
    ASSERT_NE(manager.handle, nullptr);
    int uncappedCalls = 0;
    const std::vector<std::wstring> expected = AllNames(manager.handle, uncappedCalls);
    ASSERT_GT(expected.size(), 4u);
    EXPECT_EQ(uncappedCalls, 1);

    constexpr DWORD kCap = 1024;
    testbed::EnumerationCap cap(::GetModuleHandleW(nullptr), kCap);
    ASSERT_TRUE(cap.Active());
    int calls = 0;
    EXPECT_EQ(AllNames(manager.handle, calls), expected);
    EXPECT_GT(calls, 1);
    EXPECT_EQ(cap.Calls(), calls);
    EXPECT_LE(cap.LargestAnswer(), kCap);
    EXPECT_GT(cap.LargestAnswer(), 0u);

    // Without going on, a caller sees the first part only, and is told of
    // no more than the cap as needed, however large its block.
    std::vector<BYTE> block(1024 * 1024);
    DWORD needed = 0, count = 0;
    ::SetLastError(0xdeadbeef);
    EXPECT_FALSE(Enumerate(manager.handle, block, &needed, &count, nullptr));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_GT(count, 0u);
    EXPECT_LT(count, expected.size());
    EXPECT_LE(needed, kCap);
}

TEST(Injections, ShareLookupsWaitAndFailAndEndWithTheInjection)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    wchar_t system[MAX_PATH];
    ASSERT_NE(::GetSystemDirectoryW(system, MAX_PATH), 0u);
    DWORD result = 0xdeadbeef;
    HANDLE thread = nullptr;
    {
        testbed::SlowShares shares(::GetModuleHandleW(nullptr), {.delayMs = 600000, .error = ERROR_BAD_NETPATH});
        ASSERT_TRUE(shares.Active());
        // A local name is not held up.
        EXPECT_TRUE(Attributes(system, &data));
        EXPECT_EQ(shares.Calls(), 0);

        thread = ::CreateThread(nullptr, 0, LookUpOnShare, &result, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        for (int i = 0; i < 1000 && shares.Waiting() == 0; ++i)
            ::Sleep(10);
        EXPECT_EQ(shares.Waiting(), 1);
        EXPECT_EQ(::WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    }
    // The wait ends with the injection, long before its delay.
    EXPECT_EQ(::WaitForSingleObject(thread, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    ::CloseHandle(thread);
    EXPECT_EQ(result, static_cast<DWORD>(ERROR_BAD_NETPATH));
}
