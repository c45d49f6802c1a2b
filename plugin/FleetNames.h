#pragma once
// The folder of every computer's services: its name, the computers it
// lists, and how its entries name a service and its computer.
#include <string>
#include <vector>

// The folder beside the computers' folders in the root, whenever the list
// holds a remote computer.
inline constexpr wchar_t kAllComputersEntry[] = L"#All computers";

// This computer's own name, as its entries in that folder carry it.
std::wstring ThisComputerLabel();

// The computers that folder lists, this computer first (empty), then the
// list's computers in its order.
std::vector<std::wstring> FleetComputers();

// "Display name (COMPUTER)": the base of a service's entry there
// (`computer` empty: this computer, named by ThisComputerLabel).
std::wstring FleetEntryBase(const std::wstring& displayName, const std::wstring& computer);

// The display name and computer an entry base of that folder stands for
// (`computer` empty for this computer); false when it names no computer of
// the list.
bool SplitFleetEntry(const std::wstring& base, std::wstring& displayName, std::wstring& computer);

// `\COMPUTER\name` as typed: the computer (empty: this one) and the name;
// false for a word of another form.
bool SplitComputerWord(const std::wstring& word, std::wstring& computer, std::wstring& name);

class CServiceInfo;

// The computer (empty: this one) and the entry name, as FindListedService
// takes them, that an entry's path designates: in a computer's folder or
// the root, that folder's computer and the entry; in the folder of every
// computer, the entry's own computer and its name before it. False for an
// entry of that folder that names no listed computer.
bool EntryOfPath(const wchar_t* pszPath, std::wstring& computer, std::wstring& entryName);

// The index in `services` (the folder of every computer's list) of the
// service an entry name of that folder designates; -1 for none.
int FindFleetService(const std::vector<CServiceInfo>& services, const wchar_t* pszEntryName);
