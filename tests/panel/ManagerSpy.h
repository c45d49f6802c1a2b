#pragma once
// What the loaded plugin asks of the service manager, seen at its import
// table: every OpenSCManagerA call is recorded (and passed on, or failed for
// remote computers, which Wine cannot make unreachable), and the enumeration
// can be made to fail, which Wine never does.
#include "support/ImportPatch.h"

#include <memory>
#include <string>
#include <vector>

namespace panel {

struct ManagerOpen {
    bool remote;          // a computer name was given
    std::string computer; // empty for the local computer
    DWORD access;
};

class ManagerSpy {
public:
    // `remoteError`: 0 passes every call on; otherwise a call naming a
    // computer fails with it.
    explicit ManagerSpy(HMODULE module, DWORD remoteError = 0);
    ~ManagerSpy();
    ManagerSpy(const ManagerSpy&) = delete;
    ManagerSpy& operator=(const ManagerSpy&) = delete;

    bool Active() const noexcept;
    std::vector<ManagerOpen> Opens() const;
    void Clear();

private:
    std::unique_ptr<testbed::ImportPatch> m_patch;
};

// While it lives, the plugin's enumeration fails with access denied.
class EnumerationFailure {
public:
    explicit EnumerationFailure(HMODULE module);
    bool Active() const noexcept { return m_patch.active(); }

private:
    testbed::ImportPatch m_patch;
};

// While it lives, the plugin's enumeration answers with no service at all.
class EmptyEnumeration {
public:
    explicit EmptyEnumeration(HMODULE module);
    bool Active() const noexcept { return m_patch.active(); }

private:
    testbed::ImportPatch m_patch;
};

} // namespace panel
