#include "ui/ConnectAttempt.h"

#include "platform/ModuleThread.h"
#include "service/ComputerLogon.h"

#include <new>

CConnectAttempt* CConnectAttempt::Start(const std::wstring& strComputer, HWND hNotify, UINT uMsg, LPARAM nId)
{
    auto* self = new (std::nothrow) CConnectAttempt();
    if (!self) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    try {
        self->m_strComputer = strComputer;
    } catch (...) {
        delete self;
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    ::InitializeCriticalSection(&self->m_Lock);
    self->m_hNotify = hNotify;
    self->m_uMsg = uMsg;
    self->m_nId = nId;
    // Run reads the fields without the lock, so they are all set before this.
    if (!corvel::StartModuleThread(Run, self)) {
        DWORD dwError = ::GetLastError();
        delete self;
        ::SetLastError(dwError);
        return nullptr;
    }
    return self;
}

CConnectAttempt::~CConnectAttempt() { ::DeleteCriticalSection(&m_Lock); }

void CConnectAttempt::Run(void* p)
{
    auto* self = static_cast<CConnectAttempt*>(p);
    // An empty name is the local computer.
    const wchar_t* pszComputer = self->m_strComputer.empty() ? nullptr : self->m_strComputer.c_str();
    corvel::BeforeRemoteOpen(pszComputer);
    SC_HANDLE hManager = ::OpenSCManagerW(pszComputer, nullptr, GENERIC_READ);
    DWORD dwError = hManager ? 0 : ::GetLastError();
    if (hManager)
        ::CloseServiceHandle(hManager);
    else if (dwError == 0)
        dwError = ERROR_GEN_FAILURE;
    ::EnterCriticalSection(&self->m_Lock);
    if (!self->m_bAbandoned)
        ::PostMessageW(self->m_hNotify, self->m_uMsg, dwError, self->m_nId);
    ::LeaveCriticalSection(&self->m_Lock);
    self->Release();
}

void CConnectAttempt::Abandon() noexcept
{
    ::EnterCriticalSection(&m_Lock);
    m_bAbandoned = true;
    ::LeaveCriticalSection(&m_Lock);
    // Outside the lock, since this may destroy it.
    Release();
}

void CConnectAttempt::Release() noexcept
{
    if (::InterlockedDecrement(&m_nRefs) == 0)
        delete this;
}
