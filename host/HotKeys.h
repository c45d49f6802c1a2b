#pragma once
// The host window as the plugin object uses it: keystrokes in the plugin's
// panel go to the plugin's hot-key handler.
#include "host/HostWindow.h"

class CServiceHostWindow : public CHostWindow {
public:
    bool OnHotKey(WPARAM wVirtualKey, LPARAM lKeyFlags) override;
    // F7 and the keys of the three hot keys, whatever their modifiers.
    bool WantsKey(WPARAM wVirtualKey) override;
};

// Shift 1, Ctrl 2, Alt 4: the high byte of a hot key.
BYTE CurrentModifiers() noexcept;

// The display name an entry name of the panel stands for; `bCut` when the
// listing cut the entry's name to fit (it then ends in '~' and holds at
// most a few characters after the display name).
std::wstring DisplayNameOfEntry(const std::wstring& entry, bool& bCut);
