#pragma once
// Replaces, for the life of the object, one function that a loaded module
// imports: the module's import address table entry is pointed elsewhere.
// Only for what Wine cannot produce (an unreachable computer, access denied,
// a missing function, a failing heap).
#include <windows.h>

namespace testbed {

// Calls made from functions entered after the patch see it. The compiler
// takes import entries for constants, so a function of the test program that
// called the real function before the patch may keep calling it: in white-box
// tests, call the patched function from a function of its own.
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

// For functions the module looks up at run time (QueryServiceConfig2A, absent
// on Windows NT 4.0): patches the module's GetProcAddress import so that a
// lookup of `function` (by name, case-sensitive, in any DLL) gives
// `replacement`, or, when `replacement` is null, fails as for a function the
// system lacks (null, last error ERROR_PROC_NOT_FOUND). Other lookups reach
// the real GetProcAddress. Several may be active at once; they end in reverse
// order of creation.
class ProcAddressPatch {
public:
    ProcAddressPatch(HMODULE module, const char* function, const void* replacement);
    ~ProcAddressPatch();
    ProcAddressPatch(const ProcAddressPatch&) = delete;
    ProcAddressPatch& operator=(const ProcAddressPatch&) = delete;

    bool active() const noexcept { return m_patch.active(); }

private:
    ImportPatch m_patch;
};

// The import address table entry of dll!function in `module`, or null.
void** FindImportSlot(HMODULE module, const char* dll, const char* function);

} // namespace testbed
