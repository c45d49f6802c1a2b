#pragma once
// The reads of one listing: every service's configuration, then the times
// and size of the file its command line runs, on a few threads at once. This
// file schedules the threads; plugin/ShareProbes.h decides, per computer
// that holds files, which calls may go there.
//
// The configurations are all read before the listing goes on. The files are
// not waited for without end: a computer whose service manager answers may
// still have file sharing that never does, and every open there would wait
// for the network's timeout. So, per computer that holds the files (the
// listed computer's shares, or another computer a command line names):
// - the first open there is a probe, and the other entries of that computer
//   wait for its answer rather than each making the same wait;
// - a probe left unanswered for as long as the service manager took to give
//   every configuration (at least kFirstAnswerMs) counts as a network
//   failure: a share that has not answered once while the service manager
//   answered every call is taken for one that never will;
// - after a network failure (not a missing file) no more opens go there;
// - the whole file phase ends at the latest kFileLimitMs after the listing
//   began, or kAfterConfigsMs after the configurations are in if later.
// Entries whose file was not read keep cleared fields. Threads still waiting
// in the network when the listing ends are left to finish on their own:
// they hold the module and their own copy of the listing's state, and
// touch nothing else.
#include "platform/HeapBuffer.h"
#include "plugin/ExecutableInfo.h"
#include "plugin/ShareProbes.h"

#include <string>
#include <vector>

namespace corvel {

inline constexpr DWORD kFirstAnswerMs = 250;
inline constexpr DWORD kFileLimitMs = 3000;
inline constexpr DWORD kAfterConfigsMs = 1000;

// Where the listing's configurations come from.
class ListedConfigs {
public:
    // Reads the configuration of entry `index` and gives its command line;
    // false when it could not be read. Called once per entry, from any of
    // the listing's threads, never after ReadListing has returned.
    virtual bool Query(LONG index, HeapBuffer& scratch, std::wstring& commandLine) noexcept = 0;

protected:
    ~ListedConfigs() = default;
};

struct ListingThreads {
    // Threads besides the caller's, at most MAXIMUM_WAIT_OBJECTS - 1.
    LONG extra = 1;
};

// Fills `fields` with one entry per configuration (cleared where no file was
// read). `computer`: null for this computer, else the listed computer, whose
// files are read on its administrative shares and whose command lines are
// expanded with its own environment. The caller's thread makes no network
// call: it reads configurations and files of this computer's disks only.
void ReadListing(const wchar_t* computer, LONG count, ListedConfigs& configs, ListingThreads threads,
                 std::vector<ExecutableFields>& fields) noexcept;


} // namespace corvel
