#pragma once
// What a keystroke is, as a hot key compares it: the key and the modifiers
// held when it was typed.
#include "platform/HotKeyCode.h"

#include <windows.h>

// Shift 1, Ctrl 2, Alt 4, as the high byte of a hot key: the modifiers of
// the keystroke being handled.
BYTE CurrentModifiers() noexcept;

// The hot key is set and is this key with exactly these modifiers.
bool HotKeyMatches(HotKeyCode hk, WPARAM wVirtualKey, BYTE bModifiers) noexcept;
