#pragma once
// What the loaded plugin does during a listing, seen at its import table:
// the threads it creates (any of which can be refused), the thread, file and
// service handles it opens and whether it closes them again, every file name
// it opens or checks, and what a remote computer's administrative share
// answers (Wine's network has no shares). Services can be made to refuse
// their queries.
// One spy at a time.
#include "support/ImportPatch.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace panel {

struct SpyOptions {
    // Creation number n (from 0) of the spy's life fails when this says so.
    std::function<bool(int)> refuseThread;
    // Service names whose OpenServiceA fails with access denied.
    std::set<std::string> refusedServices;
    // Names starting with this are of the remote computer's shares: they
    // exist where the local disk has the same path, and open this file
    // instead; when it is empty, nothing exists there and every open fails
    // with access denied.
    std::string sharePrefix;
    std::string shareServes;
};

class ListingSpy {
public:
    ListingSpy(HMODULE module, SpyOptions options);
    ~ListingSpy();
    ListingSpy(const ListingSpy&) = delete;
    ListingSpy& operator=(const ListingSpy&) = delete;

    // False when the module lacks one of the imports watched.
    bool Active() const noexcept;
    int ThreadsCreated() const;
    // The handles opened and not closed again, described.
    std::vector<std::string> StillOpen() const;
    // The names given to CreateFileW and GetFileAttributesExW, in call order.
    std::vector<std::string> FileNames() const;
    void ClearFileNames();

private:
    std::vector<std::unique_ptr<testbed::ImportPatch>> m_patches;
};

// The threads of this process now (the toolhelp snapshot).
int ThreadsOfThisProcess();

} // namespace panel
