#include "platform/Privilege.h"

#include "platform/ErrorCode.h"

namespace corvel {

CEnabledPrivilege::CEnabledPrivilege(const wchar_t* pszName) noexcept
{
    constexpr DWORD kAccess = TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY;
    HANDLE hToken = nullptr;
    if (!::OpenThreadToken(::GetCurrentThread(), kAccess, TRUE, &hToken)) {
        if (::GetLastError() != ERROR_NO_TOKEN) {
            m_dwResult = LastFailureCode();
            return;
        }
        // The process's token is shared by every thread of the host.
        if (!::ImpersonateSelf(SecurityImpersonation)) {
            m_dwResult = LastFailureCode();
            return;
        }
        m_bRevert = true;
        if (!::OpenThreadToken(::GetCurrentThread(), kAccess, TRUE, &hToken)) {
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
    DWORD dwError = ::GetLastError();
    // The copy goes with the impersonation; a token of the caller's own is
    // put back.
    if (m_bRestore && !m_bRevert)
        ::AdjustTokenPrivileges(m_hToken.get(), FALSE, &m_Previous, 0, nullptr, nullptr);
    m_hToken.reset();
    if (m_bRevert)
        ::RevertToSelf();
    ::SetLastError(dwError);
}

} // namespace corvel
