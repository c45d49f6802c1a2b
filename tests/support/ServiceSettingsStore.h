#pragma once
// Wine keeps no failure actions and refuses the flag for stops with errors
// and delayed automatic start. For the life of this object those settings of
// the module's calls are answered from a store per service that follows
// Windows' documented rules:
//  - the query needs SERVICE_QUERY_CONFIG, the change SERVICE_CHANGE_CONFIG,
//    and failure actions holding a restart of the service SERVICE_START
//    (ERROR_ACCESS_DENIED otherwise);
//  - actions holding a restart of the computer need the shutdown privilege
//    enabled in the caller's token (ERROR_ACCESS_DENIED otherwise);
//  - a null text leaves it, an empty one clears it; null actions leave the
//    actions and the reset period;
//  - the query reports the size it needs, ERROR_INSUFFICIENT_BUFFER when the
//    block is smaller.
// Triggers, SID type, required privileges and launch protection (which Wine
// answers with ERROR_INVALID_LEVEL) are kept too: see StartSettingsBlocks.h.
// An open asking for more than the service grants (Grant) fails with
// ERROR_ACCESS_DENIED, as Windows would; Wine itself enforces nothing.
// Other settings reach Wine's own functions.
#include "support/ImportPatch.h"

#include <windows.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testbed {

struct StoredTriggerItem {
    DWORD type = 1;
    std::vector<BYTE> data;
};

struct StoredTrigger {
    DWORD type = 0;
    DWORD action = 1;
    bool hasSubtype = true;
    GUID subtype{};
    std::vector<StoredTriggerItem> items;
};

struct StoredSettings {
    DWORD resetPeriod = 0;
    bool hasRebootMessage = false;
    std::wstring rebootMessage;
    bool hasCommand = false;
    std::wstring command;
    std::vector<SC_ACTION> actions;
    bool actionsOnNonCrash = false;
    bool delayedAutoStart = false;

    std::vector<StoredTrigger> triggers;
    DWORD sidType = 0;
    std::vector<std::wstring> privileges;
    DWORD launchProtected = 0;
};

// One change call as the module made it.
struct SettingsChange {
    std::wstring service;
    DWORD level = 0;
    // For failure actions: which parts were passed (null leaves them).
    bool rebootMessagePassed = false;
    bool commandPassed = false;
    bool actionsPassed = false;
    DWORD result = 0;
};

// One at a time: end one before beginning the next (the patches must end in
// the reverse order of their beginning).
class ServiceSettingsStore {
public:
    // `vista`: the system knows the flag and delayed start (false answers
    // them ERROR_INVALID_LEVEL both ways, as Windows 2000 and XP do).
    explicit ServiceSettingsStore(bool vista = true, HMODULE module = ::GetModuleHandleA(nullptr));
    ~ServiceSettingsStore();
    ServiceSettingsStore(const ServiceSettingsStore&) = delete;
    ServiceSettingsStore& operator=(const ServiceSettingsStore&) = delete;

    bool active() const noexcept;

    // Service names are compared without regard to case.
    StoredSettings Get(const std::string& service) const;
    void Set(const std::string& service, const StoredSettings& settings);
    // The rights an open of the service may ask for (all by default).
    void Grant(const std::string& service, DWORD rights);
    std::vector<SettingsChange> Changes() const;

    struct State;

private:
    std::unique_ptr<State> m_pState;
    std::unique_ptr<ProcAddressPatch> m_pQuery;
    std::unique_ptr<ProcAddressPatch> m_pChange;
    std::unique_ptr<ImportPatch> m_pOpen;
    std::unique_ptr<ImportPatch> m_pClose;
};

// Whether the calling thread's token (or the process's) has the shutdown
// privilege enabled now.
bool ShutdownPrivilegeEnabled();

} // namespace testbed
