#pragma once
// The blocks of triggers, SID type, required privileges and launch
// protection as Windows documents them, for the settings store: the size of
// an answer, its layout, and a change block read into the store's values.
// Declared here from the documentation, apart from the module's own
// declarations, so that a fault in those shows.
#include "support/ServiceSettingsStore.h"

namespace testbed {

inline constexpr DWORD kLevelSidInfo = 5;
inline constexpr DWORD kLevelRequiredPrivileges = 6;
inline constexpr DWORD kLevelTriggerInfo = 8;
inline constexpr DWORD kLevelLaunchProtected = 12;

struct DocTriggerItem {
    DWORD dwDataType;
    DWORD cbData;
    BYTE* pData;
};
struct DocTrigger {
    DWORD dwTriggerType;
    DWORD dwAction;
    GUID* pTriggerSubtype;
    DWORD cDataItems;
    DocTriggerItem* pDataItems;
};
struct DocTriggerInfo {
    DWORD cTriggers;
    DocTrigger* pTriggers;
    BYTE* pReserved;
};
struct DocRequiredPrivileges {
    wchar_t* pmszRequiredPrivileges;
};

bool IsStartSettingsLevel(DWORD level) noexcept;

// The bytes the answer of `level` takes.
DWORD StartSettingsSize(const StoredSettings& st, DWORD level);
// Writes the answer into `buffer` (at least StartSettingsSize bytes, aligned
// for a pointer).
void LayOutStartSettings(const StoredSettings& st, DWORD level, BYTE* buffer);
// Reads a change block into `st`, as the system checks it: 0 or a Win32
// error (ERROR_INVALID_PARAMETER for a malformed block or value).
DWORD ChangeStartSettings(StoredSettings& st, DWORD level, const void* info);

} // namespace testbed
