/*
 * The constructor builds an activation context from the module's manifest, activates it and then
 * loads comctl32.dll; the destructor undoes these steps in reverse. A step that fails leaves its
 * member at the default, which the destructor skips.
 */
#include "window/VisualStyles.h"

namespace {

using CreateActCtxAFn = HANDLE(WINAPI*)(const ACTCTXA*);
using ActivateActCtxFn = BOOL(WINAPI*)(HANDLE, ULONG_PTR*);
using DeactivateActCtxFn = BOOL(WINAPI*)(DWORD, ULONG_PTR);
using ReleaseActCtxFn = void(WINAPI*)(HANDLE);

template <class F>
F Kernel32Function(const char* pszName) noexcept
{
    HMODULE hKernel = ::GetModuleHandleA("kernel32.dll");
    return hKernel ? reinterpret_cast<F>(::GetProcAddress(hKernel, pszName)) : nullptr;
}

} // namespace

CVisualStyles::CVisualStyles(HINSTANCE hModule) noexcept
{
    // The last error belongs to the caller's own calls.
    DWORD dwError = ::GetLastError();
    auto create = Kernel32Function<CreateActCtxAFn>("CreateActCtxA");
    auto activate = Kernel32Function<ActivateActCtxFn>("ActivateActCtx");
    // All four must be found before anything is activated, so the destructor can call the last two
    // without a null check.
    if (create && activate && Kernel32Function<DeactivateActCtxFn>("DeactivateActCtx") &&
        Kernel32Function<ReleaseActCtxFn>("ReleaseActCtx")) {
        ACTCTXA context{};
        context.cbSize = sizeof(context);
        context.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
        context.hModule = hModule;
        context.lpResourceName = MAKEINTRESOURCEA(kManifestResourceId);
        m_hContext = create(&context);
        if (m_hContext != INVALID_HANDLE_VALUE)
            m_bActive = activate(m_hContext, &m_uCookie) != FALSE;
    }
    // Loaded after the activation, because the active context decides which version this name
    // resolves to.
    m_hComctl = ::LoadLibraryA("comctl32.dll");
    ::SetLastError(dwError);
}

CVisualStyles::~CVisualStyles()
{
    DWORD dwError = ::GetLastError();
    if (m_hComctl)
        ::FreeLibrary(m_hComctl);
    // The cookie belongs to the activating thread, so the object must be destroyed there, nested
    // objects innermost first.
    if (m_bActive)
        Kernel32Function<DeactivateActCtxFn>("DeactivateActCtx")(0, m_uCookie);
    if (m_hContext != INVALID_HANDLE_VALUE)
        Kernel32Function<ReleaseActCtxFn>("ReleaseActCtx")(m_hContext);
    ::SetLastError(dwError);
}
