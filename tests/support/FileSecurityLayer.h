#pragma once
// Wine keeps no access list of a file: every file and folder answers as
// owned by and open to the user running the program. For the life of this
// object, the module's GetFileSecurityW answers the files given a
// descriptor (in SDDL) from that descriptor, the parts asked for, with the
// size rules of the call (ERROR_INSUFFICIENT_BUFFER and the size needed);
// other files reach Wine.
#include "support/ImportPatch.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace testbed {

class FileSecurityLayer {
public:
    explicit FileSecurityLayer(HMODULE module = ::GetModuleHandleA(nullptr));
    ~FileSecurityLayer();
    FileSecurityLayer(const FileSecurityLayer&) = delete;
    FileSecurityLayer& operator=(const FileSecurityLayer&) = delete;

    bool active() const noexcept { return m_patch.active(); }
    // Paths are compared without regard to case; a folder without its
    // trailing backslash (except a drive's root).
    void Set(const std::wstring& path, const std::wstring& sddl);
    // How many reads of each path the module made.
    int Reads(const std::wstring& path) const;

    struct State;

private:
    std::unique_ptr<State> m_pState;
    ImportPatch m_patch;
};

} // namespace testbed
