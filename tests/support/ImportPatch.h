#pragma once
// Replaces, for the life of the object, one function that a loaded module
// imports: the module's import address table entry is pointed elsewhere.
// Only for what Wine cannot produce (an unreachable computer, access denied,
// a missing function, a failing heap).
#include <windows.h>

namespace testbed {

class ImportPatch {
public:
    // `module`: the loaded plugin module for black-box tests, or
    // GetModuleHandle(nullptr) for white-box tests (the plugin's code is
    // linked into the test program). `dll` is matched without regard to case.
    ImportPatch(HMODULE module, const char* dll, const char* function, const void* replacement);
    ~ImportPatch();
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    // False when the module does not import that function.
    bool active() const noexcept { return m_slot != nullptr; }
    template <class F> F original() const noexcept { return reinterpret_cast<F>(m_original); }

private:
    void** m_slot = nullptr;
    void* m_original = nullptr;
};

} // namespace testbed
