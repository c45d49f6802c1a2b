#pragma once
// A hot key as the settings keep it and the keyboard hook compares it.
#include <windows.h>

// Low byte: virtual-key code; high byte: 1 Shift, 2 Ctrl, 4 Alt (and 8 for
// an extended key, as the hot-key control gives it).
using HotKeyCode = WORD;
