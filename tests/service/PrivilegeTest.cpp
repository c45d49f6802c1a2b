// A privilege enabled for one action is enabled for the calling thread only:
// the host's other threads, which share the process's token, never run with
// it, and the thread's token is as it was afterwards.
#include "platform/Privilege.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The state of the shutdown privilege in a token: -1 absent, 0 off, 1 on.
int ShutdownState(HANDLE token)
{
    LUID luid{};
    std::vector<BYTE> block(4096);
    DWORD size = 0;
    if (!::LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &luid) ||
        !::GetTokenInformation(token, TokenPrivileges, block.data(), static_cast<DWORD>(block.size()), &size))
        return -1;
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(block.data());
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
        const LUID_AND_ATTRIBUTES& p = privileges->Privileges[i];
        if (p.Luid.LowPart == luid.LowPart && p.Luid.HighPart == luid.HighPart)
            return (p.Attributes & SE_PRIVILEGE_ENABLED) ? 1 : 0;
    }
    return -1;
}

int ProcessState()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return -1;
    int state = ShutdownState(token);
    ::CloseHandle(token);
    return state;
}

// -2 when the thread has no token of its own.
int ThreadState()
{
    HANDLE token = nullptr;
    if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token))
        return ::GetLastError() == ERROR_NO_TOKEN ? -2 : -1;
    int state = ShutdownState(token);
    ::CloseHandle(token);
    return state;
}

void SetProcessShutdown(bool on)
{
    HANDLE token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    TOKEN_PRIVILEGES change{};
    change.PrivilegeCount = 1;
    ASSERT_TRUE(::LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &change.Privileges[0].Luid));
    change.Privileges[0].Attributes = on ? SE_PRIVILEGE_ENABLED : 0;
    ::AdjustTokenPrivileges(token, FALSE, &change, 0, nullptr, nullptr);
    ::CloseHandle(token);
}

} // namespace

TEST(EnabledPrivilege, IsTheCallingThreadsAloneAndGoesWithTheObject)
{
    SetProcessShutdown(false);
    ASSERT_EQ(ProcessState(), 0);
    ASSERT_EQ(ThreadState(), -2);
    {
        corvel::CEnabledPrivilege shutdown(L"SeShutdownPrivilege");
        ASSERT_EQ(shutdown.Result(), 0u);
        EXPECT_EQ(ThreadState(), 1) << "the calling thread runs with it";
        EXPECT_EQ(ProcessState(), 0) << "the process's token, which every thread shares, was changed";
    }
    EXPECT_EQ(ThreadState(), -2) << "the thread still impersonates";
    EXPECT_EQ(ProcessState(), 0);
}

TEST(EnabledPrivilege, AThreadThatImpersonatesKeepsItsTokenAsItWas)
{
    SetProcessShutdown(false);
    ASSERT_TRUE(::ImpersonateSelf(SecurityImpersonation));
    ASSERT_EQ(ThreadState(), 0);
    {
        corvel::CEnabledPrivilege shutdown(L"SeShutdownPrivilege");
        ASSERT_EQ(shutdown.Result(), 0u);
        EXPECT_EQ(ThreadState(), 1);
        EXPECT_EQ(ProcessState(), 0);
    }
    EXPECT_EQ(ThreadState(), 0) << "the privilege stayed on in the thread's own token";
    ::RevertToSelf();
    EXPECT_EQ(ProcessState(), 0);
}
