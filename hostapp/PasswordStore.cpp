#include "hostapp/PasswordStore.h"

#include <wincrypt.h>

#include <map>
#include <string>
#include <vector>

namespace hostapp {
namespace {

using Blob = std::vector<BYTE>;

// By plugin number and connection name.
struct Store {
    CRITICAL_SECTION lock;
    std::map<std::pair<int, std::wstring>, Blob> entries;
    Store() noexcept { ::InitializeCriticalSection(&lock); }
};

// Never destroyed: a plugin's thread may still call at process exit.
Store* const g_pStore = new Store;

Store& TheStore() noexcept { return *g_pStore; }

class Locked {
public:
    Locked() noexcept { ::EnterCriticalSection(&TheStore().lock); }
    ~Locked() { ::LeaveCriticalSection(&TheStore().lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

bool Protect(const WCHAR* pszPassword, Blob& out)
{
    DATA_BLOB in{static_cast<DWORD>((::lstrlenW(pszPassword) + 1) * sizeof(WCHAR)),
                 reinterpret_cast<BYTE*>(const_cast<WCHAR*>(pszPassword))};
    DATA_BLOB sealed{};
    if (!::CryptProtectData(&in, L"Corvel host", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &sealed))
        return false;
    out.assign(sealed.pbData, sealed.pbData + sealed.cbData);
    ::LocalFree(sealed.pbData);
    return true;
}

int Unprotect(const Blob& sealed, WCHAR* pszPassword, int nMaxLen)
{
    DATA_BLOB in{static_cast<DWORD>(sealed.size()), const_cast<BYTE*>(sealed.data())};
    DATA_BLOB plain{};
    if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &plain))
        return kStoreReadError;
    const auto* pszPlain = reinterpret_cast<const WCHAR*>(plain.pbData);
    const int cch = static_cast<int>(plain.cbData / sizeof(WCHAR));
    int nResult = kStoreReadError;
    if (cch > 0 && pszPlain[cch - 1] == L'\0' && cch <= nMaxLen) {
        ::lstrcpynW(pszPassword, pszPlain, nMaxLen);
        nResult = kStoreOk;
    }
    ::SecureZeroMemory(plain.pbData, plain.cbData);
    ::LocalFree(plain.pbData);
    return nResult;
}

} // namespace

int __stdcall PasswordStoreW(int nCryptoNr, int nMode, WCHAR* pszConnection, WCHAR* pszPassword, int nMaxLen)
{
    if (!pszConnection)
        return kStoreNotFound;
    try {
        Locked guard;
        auto& entries = TheStore().entries;
        const auto key = std::make_pair(nCryptoNr, std::wstring(pszConnection));
        auto it = entries.find(key);
        switch (nMode) {
        case kCryptSave: {
            Blob sealed;
            if (!pszPassword || !Protect(pszPassword, sealed))
                return kStoreWriteError;
            entries[key] = std::move(sealed);
            return kStoreOk;
        }
        case kCryptLoad:
        case kCryptLoadNoUi:
            if (it == entries.end())
                return kStoreNotFound;
            if (!pszPassword || nMaxLen <= 0)
                return kStoreReadError;
            return Unprotect(it->second, pszPassword, nMaxLen);
        case kCryptCopy:
        case kCryptMove: {
            if (it == entries.end())
                return kStoreNotFound;
            if (!pszPassword)
                return kStoreWriteError;
            Blob sealed = it->second;
            if (nMode == kCryptMove)
                entries.erase(it);
            entries[std::make_pair(nCryptoNr, std::wstring(pszPassword))] = std::move(sealed);
            return kStoreOk;
        }
        case kCryptDelete:
            if (it == entries.end())
                return kStoreNotFound;
            entries.erase(it);
            return kStoreOk;
        default:
            return kStoreNotFound;
        }
    } catch (...) {
        return kStoreWriteError;
    }
}

void ClearPasswordStore() noexcept
{
    Locked guard;
    TheStore().entries.clear();
}

} // namespace hostapp
