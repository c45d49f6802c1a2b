#pragma once
// The one shape of the window layer's dialog procedures: the object given at
// WM_INITDIALOG is kept in a window property and found there for every later
// message; each message goes to the object's Dispatch; no exception leaves.
#include <windows.h>

namespace corvel {

template <class T>
INT_PTR DispatchToObject(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, const wchar_t* pszProperty,
                         T* pInitObject) noexcept
{
    T* self = nullptr;
    if (uMsg == WM_INITDIALOG) {
        self = pInitObject;
        ::SetPropW(hWnd, pszProperty, self);
        if (self)
            self->m_hWnd = hWnd;
    } else {
        self = static_cast<T*>(::GetPropW(hWnd, pszProperty));
    }
    if (!self)
        return FALSE;
    INT_PTR result = FALSE;
    try {
        result = self->Dispatch(uMsg, wParam, lParam);
    } catch (...) {
        result = FALSE;
    }
    if (uMsg == WM_NCDESTROY) {
        ::RemovePropW(hWnd, pszProperty);
        self->m_hWnd = nullptr;
    }
    return result;
}

} // namespace corvel
