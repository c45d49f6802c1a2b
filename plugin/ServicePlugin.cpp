#include "plugin/ServicePlugin.h"

#include "host/HostCommands.h"
#include "platform/Text.h"

CServicePlugin::CServicePlugin()
{
    ::InitializeCriticalSection(&m_csContent);
    m_HostWindow.SetName(kRootNameW);
    m_HostWindow.Hook(true);
    m_HostWindow.Subclass();
}

CServicePlugin::~CServicePlugin()
{
    for (HICON* icon : {&m_hIconRunning, &m_hIconPaused, &m_hIconStopped}) {
        if (*icon)
            ::DestroyIcon(*icon);
        *icon = nullptr;
    }
    m_Live.EndAll();
    // The loaded icons are shared resource icons and are not destroyed.
    // m_HostWindow, destroyed after this, lets go of the host window.
    ::DeleteCriticalSection(&m_csContent);
}

// Services are deleted only from their property sheet.
BOOL CServicePlugin::DeleteFile(wchar_t*) { return TRUE; }

// Sent, not posted: the host has listed the folder again when this returns.
void CServicePlugin::RefreshPanel()
{
    if (m_hHostWnd)
        ::SendMessageW(m_hHostWnd, kHostCommandMessage, kHostRereadPanel, 0);
}
