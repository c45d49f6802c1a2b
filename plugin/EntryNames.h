#pragma once
// The name each listed service goes by in the panel. A display name is its
// entry name wherever the path rules can carry it and, for an 8-bit host,
// its code page can hold it. Any other service is listed under an alias
// that leads back to it: its key name, or where that cannot serve either,
// "#" and the key name's UTF-16 units in hex.
#include "plugin/FsPlugin.h"
#include "service/ServiceInfo.h"

#include <string>

// True when a host's path naming `name` gives `name` back: not empty, no
// backslash, no trailing blank or dot, not the pseudo entry, no state name
// that the state extension's removal would cut at, and (kAnsi) nothing the
// code page cannot hold.
bool CarriesAsEntryName(const std::wstring& name, NameForm form);

// The service's entry name for that edge, before the state marks.
std::wstring EntryBaseOf(const CServiceInfo& service, NameForm form);

// The service of that computer's listing (null or empty: the local one's)
// an entry name designates (as PathToEntryName gives it): the first whose
// display name it is, else the one it is the alias of, else, for a name cut
// to the host's field, the one service whose listed name starts with the
// part that fit (none where several do).
CServiceInfo* FindListedService(const wchar_t* pszComputer, const wchar_t* pszEntryName);
