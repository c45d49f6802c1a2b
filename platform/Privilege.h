#pragma once
// Enables one privilege for the calling thread only, for the life of the
// object: in the token the thread impersonates, else in a copy of the
// process's token that the thread impersonates meanwhile (ImpersonateSelf),
// so that the host's other threads never run with it. Afterwards the token,
// or the thread's lack of one, is as it was.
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
    // The thread impersonates itself for the object's life.
    bool m_bRevert = false;
    DWORD m_dwResult = 0;
};

} // namespace corvel
