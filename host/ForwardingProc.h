#pragma once
// A window procedure that lives in memory of its own rather than in the
// module: it asks a filter of the module first and hands everything else to
// the procedure it replaced. Once the filter is dropped it only forwards, so
// that whoever still calls it (a subclass installed after ours, which saved
// its address) reaches the host's procedure after the module has gone. Its
// memory is never given back, for the same reason: a few bytes each load.
#include <windows.h>

namespace corvel {

class CForwardingProc {
public:
    // TRUE: the message was handled, the procedure returns 0 and forwards
    // nothing.
    using Filter = BOOL(CALLBACK*)(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    // Null when no executable memory could be had. `bUnicode`: forward with
    // CallWindowProcW, else CallWindowProcA (as the window's own kind).
    static CForwardingProc* Create(Filter pfnFilter, bool bUnicode) noexcept;

    WNDPROC Proc() const noexcept { return m_pfnProc; }
    // The procedure that the messages the filter declines go to.
    void SetPrevious(WNDPROC pfnPrevious) noexcept;
    WNDPROC Previous() const noexcept;
    // From now on nothing of the module is called.
    void DropFilter() noexcept;

private:
    CForwardingProc() = default;
    WNDPROC m_pfnProc = nullptr;
    // Read by the code: the filter, the previous procedure, CallWindowProc.
    void* volatile* m_pSlots = nullptr;
};

} // namespace corvel
