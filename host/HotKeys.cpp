#include "host/HotKeys.h"

#include <commctrl.h>

BYTE CurrentModifiers() noexcept
{
    // The thread's key state: as of the keystroke being handled, not of the
    // moment the handler runs (keys sent in one batch, or typed ahead while
    // the host was busy, have been released by then).
    auto held = [](int vk) { return (::GetKeyState(vk) & 0x8000) != 0; };
    BYTE bModifiers = 0;
    if (held(VK_SHIFT))
        bModifiers |= HOTKEYF_SHIFT;
    if (held(VK_CONTROL))
        bModifiers |= HOTKEYF_CONTROL;
    if (held(VK_MENU))
        bModifiers |= HOTKEYF_ALT;
    return bModifiers;
}

bool HotKeyMatches(HotKeyCode hk, WPARAM wVirtualKey, BYTE bModifiers) noexcept
{
    // The hot-key field adds the extended-key flag (HOTKEYF_EXT) to keys such
    // as Insert or the arrows; it is kept in the stored value but is no
    // modifier.
    constexpr BYTE kModifierBits = HOTKEYF_SHIFT | HOTKEYF_CONTROL | HOTKEYF_ALT;
    return hk != 0 && LOBYTE(hk) == wVirtualKey && (HIBYTE(hk) & kModifierBits) == bModifiers;
}
