#pragma once
// The system's visual styles for the plugin's own windows: the module's
// manifest (common controls 6) is activated on the calling thread for the
// life of the object, so that the windows created meanwhile use the themed
// controls. The host's own windows are untouched. The activation-context
// functions are looked up at run time (Windows XP and later); without them,
// or without the manifest, nothing is activated and the controls are the
// classic ones.
#include <windows.h>

class CVisualStyles {
public:
    explicit CVisualStyles(HINSTANCE hModule) noexcept;
    ~CVisualStyles();
    CVisualStyles(const CVisualStyles&) = delete;
    CVisualStyles& operator=(const CVisualStyles&) = delete;

    bool Active() const noexcept { return m_bActive; }
    // The common controls library as the active context resolves it (version
    // 6 while active), loaded for the object's life; null when it cannot be
    // loaded.
    HMODULE Comctl() const noexcept { return m_hComctl; }

private:
    HANDLE m_hContext = INVALID_HANDLE_VALUE;
    ULONG_PTR m_uCookie = 0;
    bool m_bActive = false;
    HMODULE m_hComctl = nullptr;
};

// The manifest resource of the module: the id the system gives a library's
// own manifest.
inline constexpr WORD kManifestResourceId = 2;
