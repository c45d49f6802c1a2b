#pragma once
// Choosing the account a service logs on as with the system's directory
// object picker, and turning the picker's SID path into an account name.
#include <windows.h>
#include <string>

// Shows the picker (users of the computer, its domain and the enterprise)
// owned by hOwner. 0 with the account name; S_FALSE when the picker could not
// be initialised or the user cancelled (nothing to show); else an error code.
DWORD PickAccount(HWND hOwner, const wchar_t* pszComputer, std::wstring& strAccount);

// "LDAP://<SID=<hex digits>>" to "domain\account", the domain of the
// computer running the plugin written as ".". pszComputer is where the SID
// is looked up (null or empty: the local computer). 0 or an error code
// (E_UNEXPECTED for a path that is not a SID path).
DWORD AccountFromSidPath(const wchar_t* pwzPath, const wchar_t* pszComputer, std::wstring& strAccount);

// The longest account name the picker fills in.
inline constexpr size_t kMaxAccountName = 272;
