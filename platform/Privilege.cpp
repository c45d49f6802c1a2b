/*
 * The constructor takes a token, looks the privilege up by name and enables it, keeping the state
 * the call reports as previous; the destructor hands that state back through the same token
 * handle. Each failure stores a code in m_dwResult and returns with m_bRestore still false, so
 * nothing is undone then.
 */
#include "platform/Privilege.h"

#include "platform/ErrorCode.h"

namespace corvel {

CEnabledPrivilege::CEnabledPrivilege(const wchar_t* pszName) noexcept
{
    constexpr DWORD kAccess = TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY;
    HANDLE hToken = nullptr;
    if (!::OpenThreadToken(::GetCurrentThread(), kAccess, TRUE, &hToken)) {
        // Only a thread without a token falls back to the process's; after another failure,
        // changing the process token would affect the wrong identity.
        if (::GetLastError() != ERROR_NO_TOKEN || !::OpenProcessToken(::GetCurrentProcess(), kAccess, &hToken)) {
            m_dwResult = LastFailureCode();
            return;
        }
    }
    m_hToken.reset(hToken);
    TOKEN_PRIVILEGES wanted{};
    wanted.PrivilegeCount = 1;
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!::LookupPrivilegeValueW(nullptr, pszName, &wanted.Privileges[0].Luid)) {
        m_dwResult = LastFailureCode();
        return;
    }
    DWORD dwSize = sizeof(m_Previous);
    ::SetLastError(0);
    if (!::AdjustTokenPrivileges(m_hToken.get(), FALSE, &wanted, sizeof(m_Previous), &m_Previous, &dwSize)) {
        m_dwResult = LastFailureCode();
        return;
    }
    // Success with ERROR_NOT_ALL_ASSIGNED: the account lacks the privilege.
    if (::GetLastError() == ERROR_NOT_ALL_ASSIGNED) {
        m_dwResult = ErrorFromWin32(ERROR_PRIVILEGE_NOT_HELD);
        return;
    }
    // The previous state lists the privilege only when this call changed it.
    m_bRestore = m_Previous.PrivilegeCount != 0;
}

CEnabledPrivilege::~CEnabledPrivilege()
{
    if (m_bRestore)
        ::AdjustTokenPrivileges(m_hToken.get(), FALSE, &m_Previous, 0, nullptr, nullptr);
}

} // namespace corvel
