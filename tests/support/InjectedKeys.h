#pragma once
// A key pressed or released through SendInput: the only input that reaches
// keyboard hooks under Wine.
#include <windows.h>

namespace testbed {

inline void InjectKey(WORD vk, bool bUp)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(::MapVirtualKeyA(vk, 0));
    input.ki.dwFlags = bUp ? KEYEVENTF_KEYUP : 0;
    ::SendInput(1, &input, sizeof(input));
}

} // namespace testbed
