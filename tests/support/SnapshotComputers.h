#pragma once
// Computers simulated at a module's imports from one snapshot of this
// computer's service manager, so that many of them cost the local manager
// nothing: the services, their configurations, descriptions, delayed-start
// flags and states are read once when the object is made; afterwards every
// call the module makes to a simulated computer (its service manager, its
// registry, its administrative shares) waits `delayMs`, as over a network,
// and is answered from the snapshot (the registry and the files from this
// computer's own, never from its service manager). The held computer, if
// one is named, waits `holdMs` at its connection and then fails, as a
// computer that never answers. With `answerLocal`, this computer's own
// service manager (a null computer name) is answered the same way. One at
// a time.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace testbed {

class ImportPatch;
class ProcAddressPatch;

class SnapshotComputers {
public:
    SnapshotComputers(HMODULE module, DWORD delayMs, bool answerLocal, const std::wstring& heldComputer = {},
                      DWORD holdMs = 0);
    ~SnapshotComputers();
    SnapshotComputers(const SnapshotComputers&) = delete;
    SnapshotComputers& operator=(const SnapshotComputers&) = delete;

    // False when the snapshot is empty or a patch the listing needs failed.
    bool Active() const;
    size_t Services() const;
    // The calls answered for simulated computers so far.
    LONG Answered() const;

private:
    std::vector<std::unique_ptr<ImportPatch>> m_patches;
    std::vector<std::unique_ptr<ProcAddressPatch>> m_lookups;
    bool m_required = false;
};

} // namespace testbed
