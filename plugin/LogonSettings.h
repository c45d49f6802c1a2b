#pragma once
// The user names read from the settings become the computers' logons, and a
// computer removed from the list drops its logon. After the settings are
// read; memory only, so safe at attach.
void ConnectLogonsToSettings() noexcept;
