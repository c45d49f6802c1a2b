#include "service/WrapperOnComputer.h"

#include "platform/AdminShare.h"
#include "platform/ErrorCode.h"
#include "platform/Handles.h"

namespace corvel {

bool IsThisComputer(const wchar_t* pszComputer)
{
    if (!pszComputer)
        return true;
    while (*pszComputer == L'\\')
        ++pszComputer;
    if (!*pszComputer)
        return true;
    // The name this computer goes by on the network (NetBIOS; Windows NT 4.0
    // has no other to ask for).
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (::GetComputerNameW(name, &size) && ::lstrcmpiW(name, pszComputer) == 0)
        return true;
    return false;
}

DWORD ComputerIsWindows64(const wchar_t* pszComputer, bool& bWindows64)
{
    if (IsThisComputer(pszComputer)) {
        bWindows64 = IsWindows64();
        return 0;
    }
    UniqueKey machine;
    if (LONG rc = ::RegConnectRegistryW(pszComputer, HKEY_LOCAL_MACHINE, machine.put()))
        return FailureFromWin32(static_cast<DWORD>(rc));
    UniqueKey key;
    if (LONG rc = ::RegOpenKeyExW(machine.get(), L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", 0,
                                  KEY_QUERY_VALUE, key.put()))
        return FailureFromWin32(static_cast<DWORD>(rc));
    wchar_t value[32] = {};
    DWORD type = 0, size = sizeof(value) - sizeof(wchar_t);
    if (LONG rc = ::RegQueryValueExW(key.get(), L"PROCESSOR_ARCHITECTURE", nullptr, &type,
                                     reinterpret_cast<BYTE*>(value), &size))
        return FailureFromWin32(static_cast<DWORD>(rc));
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return ErrorFromWin32(ERROR_INVALID_DATA);
    value[size / sizeof(wchar_t)] = L'\0';
    if (::lstrcmpiW(value, L"x86") == 0) {
        bWindows64 = false;
        return 0;
    }
    if (::lstrcmpiW(value, L"AMD64") == 0 || ::lstrcmpiW(value, L"ARM64") == 0 || ::lstrcmpiW(value, L"IA64") == 0) {
        bWindows64 = true;
        return 0;
    }
    return ErrorFromWin32(ERROR_INVALID_DATA);
}

DWORD WrapperPathOnComputer(const wchar_t* pszComputer, const std::wstring& folder, std::wstring& path)
{
    bool b64 = false;
    if (DWORD rc = ComputerIsWindows64(pszComputer, b64))
        return rc;
    std::wstring base = folder;
    if (!base.empty() && base.back() != L'\\' && base.back() != L'/')
        base += L'\\';
    const bool local = IsThisComputer(pszComputer);
    auto exists = [&](const std::wstring& file) {
        const std::wstring name = local ? file : PathOnComputer(file, pszComputer);
        DWORD attributes = name.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(name.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    };
    if (!local && PathOnComputer(base, pszComputer).empty())
        return ErrorFromWin32(ERROR_BAD_PATHNAME);
    for (const wchar_t* file : {L"runwrap64.exe", L"runwrap.exe"}) {
        if (!b64 && file[7] == L'6')
            continue;
        if (exists(base + file)) {
            path = base + file;
            return 0;
        }
    }
    path = base + L"runwrap.exe";
    return ErrorFromWin32(ERROR_FILE_NOT_FOUND);
}

} // namespace corvel
