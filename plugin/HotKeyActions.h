#pragma once
// The host window as the plugin object uses it: keystrokes in the plugin's
// panel go to the plugin's hot-key handler.
#include "host/HostWindow.h"

class CServiceHostWindow : public CHostWindow {
public:
    bool OnHotKey(WPARAM wVirtualKey, LPARAM lKeyFlags, const std::wstring& strPanelPath) override;
    // F7 and the keys of the three hot keys, whatever their modifiers.
    bool WantsKey(WPARAM wVirtualKey) override;
    // The live panels' timers and messages (plugin/LiveFolders.cpp).
    bool OnHostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
};

// The computer a panel shows the services of, from its plugin path ("\SERVER1\"
// gives SERVER1); empty for the local computer (the root).
std::wstring ComputerOfPanel(const std::wstring& strPanelPath);

// The display name an entry name of the panel stands for; `bCut` when the
// listing cut the entry's name to fit (it then ends in '~' and holds at
// most a few characters after the display name).
std::wstring DisplayNameOfEntry(const std::wstring& entry, bool& bCut);
