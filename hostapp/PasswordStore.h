#pragma once
// The host program's password store, as the file manager offers one to its
// plugins: each password encrypted for the current user (CryptProtectData)
// and kept in this process's memory only, never on disk.
#include <windows.h>

namespace hostapp {

// The store's modes and results, as the file manager defines them.
enum : int {
    kCryptSave = 1,
    kCryptLoad = 2,
    kCryptLoadNoUi = 3,
    kCryptCopy = 4,
    kCryptMove = 5,
    kCryptDelete = 6,
};
enum : int { kStoreOk = 0, kStoreNotFound = 2, kStoreReadError = 3, kStoreWriteError = 4 };

// The callback handed to a plugin's FsSetCryptCallbackW. For copy and move
// `pszPassword` names the target connection.
int __stdcall PasswordStoreW(int nCryptoNr, int nMode, WCHAR* pszConnection, WCHAR* pszPassword, int nMaxLen);

// Forgets every password (between runs of the tests).
void ClearPasswordStore() noexcept;

} // namespace hostapp
