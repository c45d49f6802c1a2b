#include "plugin/SystemEnvironment.h"

#include "platform/ErrorCode.h"
#include "platform/Handles.h"
#include "service/ComputerLogon.h"

namespace corvel {

namespace {

constexpr wchar_t kVersionKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr wchar_t kEnvironmentKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
// Names and values are bounded: the registry's own limits for a name, and
// far more than any path needs for a value.
constexpr DWORD kNameChars = 16384;
constexpr DWORD kValueBytes = 64 * 1024;

// A text value of REG_SZ or REG_EXPAND_SZ, cut at its first zero.
std::wstring TextOf(const std::vector<BYTE>& data, DWORD bytes)
{
    const auto* text = reinterpret_cast<const wchar_t*>(data.data());
    size_t chars = bytes / sizeof(wchar_t);
    size_t length = 0;
    while (length < chars && text[length])
        ++length;
    return std::wstring(text, length);
}

DWORD OpenForQuery(HKEY machine, const wchar_t* path, UniqueKey& key)
{
    LONG result = ::RegOpenKeyExW(machine, path, 0, KEY_QUERY_VALUE, key.put());
    return result == ERROR_SUCCESS ? 0 : ErrorFromWin32(static_cast<DWORD>(result));
}

DWORD ReadSystemRoot(HKEY machine, ComputerEnvironment& environment)
{
    UniqueKey key;
    if (DWORD error = OpenForQuery(machine, kVersionKey, key))
        return error;
    std::vector<BYTE> data(kValueBytes);
    DWORD type = 0, bytes = kValueBytes;
    LONG result = ::RegQueryValueExW(key.get(), L"SystemRoot", nullptr, &type, data.data(), &bytes);
    if (result != ERROR_SUCCESS)
        return ErrorFromWin32(static_cast<DWORD>(result));
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return ErrorFromWin32(ERROR_INVALID_DATA);
    environment.systemRoot = TextOf(data, bytes);
    while (environment.systemRoot.size() > 3 && environment.systemRoot.back() == L'\\')
        environment.systemRoot.pop_back();
    environment.Set(L"SystemRoot", environment.systemRoot);
    if (environment.systemRoot.size() >= 2 && environment.systemRoot[1] == L':')
        environment.Set(L"SystemDrive", environment.systemRoot.substr(0, 2));
    return 0;
}

DWORD ReadVariables(HKEY machine, ComputerEnvironment& environment)
{
    UniqueKey key;
    if (DWORD error = OpenForQuery(machine, kEnvironmentKey, key))
        return error;
    std::vector<wchar_t> name(kNameChars);
    std::vector<BYTE> data(kValueBytes);
    std::vector<std::pair<std::wstring, std::wstring>> expandable;
    for (DWORD index = 0;; ++index) {
        DWORD nameChars = kNameChars, type = 0, bytes = kValueBytes;
        LONG result = ::RegEnumValueW(key.get(), index, name.data(), &nameChars, nullptr, &type, data.data(), &bytes);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result == ERROR_MORE_DATA)
            continue; // a value no path needs: skipped
        if (result != ERROR_SUCCESS)
            return ErrorFromWin32(static_cast<DWORD>(result));
        std::wstring valueName(name.data(), nameChars);
        // The system's own values are not replaced by the key's.
        if (environment.Find(valueName))
            continue;
        if (type == REG_SZ)
            environment.Set(valueName, TextOf(data, bytes));
        else if (type == REG_EXPAND_SZ)
            expandable.emplace_back(std::move(valueName), TextOf(data, bytes));
    }
    for (auto& [valueName, text] : expandable)
        environment.Set(valueName, ExpandVariables(text, environment));
    return 0;
}

} // namespace

DWORD ReadSystemEnvironment(const wchar_t* computer, ComputerEnvironment& environment) noexcept
{
    try {
        UniqueKey machine;
        corvel::BeforeRemoteOpen(computer);
        LONG result = ::RegConnectRegistryW(computer, HKEY_LOCAL_MACHINE, machine.put());
        if (result != ERROR_SUCCESS)
            return ErrorFromWin32(static_cast<DWORD>(result));
        DWORD error = ReadSystemRoot(machine.get(), environment);
        DWORD variablesError = ReadVariables(machine.get(), environment);
        return error ? error : variablesError;
    } catch (...) {
        return ErrorFromWin32(ERROR_NOT_ENOUGH_MEMORY);
    }
}

} // namespace corvel
