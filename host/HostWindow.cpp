#include "host/HostWindow.h"

CHostWindow::~CHostWindow() { Detach(); }

void CHostWindow::Attach(HWND hHostWnd, const char* pszRootName)
{
    m_hHostWnd = hHostWnd;
    m_strRootName = pszRootName ? pszRootName : "";
}

void CHostWindow::Detach() { m_hHostWnd = nullptr; }
