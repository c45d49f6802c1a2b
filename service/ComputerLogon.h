#pragma once
// Other credentials for a remote computer: a connection to its IPC$ share
// under that user is made before its service manager or registry is first
// opened, once per computer for the life of the module, and dropped when the
// computer is removed or the module is told it is unloading. The password
// lives in the host's password store when it has one, else in this
// session's memory only (wiped when dropped); it is never written anywhere
// else.
#include <windows.h>

#include <string>

namespace corvel {

// The host's password store (the file manager's crypt callback).
enum CryptMode : int {
    kCryptSavePassword = 1,
    kCryptLoadPassword = 2,
    kCryptLoadPasswordNoUi = 3,
    kCryptCopyPassword = 4,
    kCryptMovePassword = 5,
    kCryptDeletePassword = 6,
};
inline constexpr int kCryptOk = 0;
using CryptProcW = int(__stdcall*)(int nCryptoNr, int nMode, WCHAR* pszConnection, WCHAR* pszPassword,
                                   int nMaxLen);
using CryptProcA = int(__stdcall*)(int nCryptoNr, int nMode, char* pszConnection, char* pszPassword,
                                   int nMaxLen);

// The longest password kept or asked for, in UTF-16 units.
inline constexpr int kMaxPasswordChars = 256;

// Registered by the host once it has initialised the plugin; null forgets
// the store. The wide callback is used when both are given.
void SetLogonStoreW(CryptProcW pProc, int nCryptoNr) noexcept;
void SetLogonStoreA(CryptProcA pProc, int nCryptoNr) noexcept;

// The user name of `computer` as read from the settings (no password).
void SetLogonUser(const wchar_t* pszComputer, const wchar_t* pszUser) noexcept;
// New credentials typed for `computer`: the password goes to the store (or
// this session's memory); a connection made with older ones is dropped. An
// empty user name forgets the computer's credentials. False when the store
// refused the password.
bool RememberLogon(const wchar_t* pszComputer, const wchar_t* pszUser, const wchar_t* pszPassword) noexcept;
// The computer is gone from the list: its connection is dropped, its
// password deleted from the store and wiped from memory.
void ForgetLogon(const wchar_t* pszComputer) noexcept;
// The user name kept for `computer`; empty when it has none.
std::wstring LogonUser(const wchar_t* pszComputer);

// Asks the user for the password of `pszUser` on `pszComputer` into
// `szPassword` (kMaxPasswordChars units); false when cancelled. Used only
// without a store, once per computer per session.
using PasswordPrompt = bool (*)(const wchar_t* pszComputer, const wchar_t* pszUser, wchar_t* szPassword);
void SetPasswordPrompt(PasswordPrompt pPrompt) noexcept;

// Before a remote computer's service manager or registry is opened. Null or
// empty (this computer) and computers without a user name do nothing; a
// failed connection is tried again by the next call and leaves the call's
// own error to the open that follows.
void BeforeRemoteOpen(const wchar_t* pszComputer) noexcept;

// Drops every connection this module made and wipes every password kept in
// memory. Not from DllMain: dropping a connection waits on the network.
void DropAllLogons() noexcept;
// Under the loader lock at FreeLibrary: memory only. Not at process exit,
// where an ended thread may have held the lock (the memory goes anyway).
void WipeLogonsInMemory() noexcept;

} // namespace corvel
