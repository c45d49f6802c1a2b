#pragma once
// A key pressed or released through SendInput: the only input that reaches
// keyboard hooks under Wine.
#include <windows.h>

#include <utility>
#include <vector>

namespace testbed {

inline INPUT KeyInput(WORD vk, bool bUp)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(::MapVirtualKeyA(vk, 0));
    input.ki.dwFlags = bUp ? KEYEVENTF_KEYUP : 0;
    return input;
}

inline void InjectKey(WORD vk, bool bUp)
{
    INPUT input = KeyInput(vk, bUp);
    ::SendInput(1, &input, sizeof(input));
}

// Keys (virtual key, released) in one SendInput call, as a script sends them.
inline void InjectKeys(const std::vector<std::pair<WORD, bool>>& keys)
{
    std::vector<INPUT> inputs;
    for (const auto& key : keys)
        inputs.push_back(KeyInput(key.first, key.second));
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

} // namespace testbed
