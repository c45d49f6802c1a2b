#pragma once
// Enables one privilege in the caller's token (the thread's when it
// impersonates, else the process's) for the life of the object, and puts the
// token back as it was afterwards.
#include "platform/Handles.h"

namespace corvel {

class CEnabledPrivilege {
public:
    explicit CEnabledPrivilege(const wchar_t* pszName) noexcept;
    ~CEnabledPrivilege();
    CEnabledPrivilege(const CEnabledPrivilege&) = delete;
    CEnabledPrivilege& operator=(const CEnabledPrivilege&) = delete;

    // 0 once the privilege is enabled, else an error code (ERROR_PRIVILEGE_NOT_HELD
    // when the account does not hold it).
    DWORD Result() const noexcept { return m_dwResult; }

private:
    UniqueKernelHandle m_hToken;
    TOKEN_PRIVILEGES m_Previous{};
    bool m_bRestore = false;
    DWORD m_dwResult = 0;
};

} // namespace corvel
