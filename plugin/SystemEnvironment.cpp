#include "plugin/SystemEnvironment.h"

#include "platform/ErrorCode.h"
#include "platform/Handles.h"
#include "service/ComputerLogon.h"

namespace corvel {

namespace {

constexpr wchar_t kVersionKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr wchar_t kFoldersKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr wchar_t kProfileListKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
constexpr wchar_t kComputerNameKey[] = L"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
constexpr wchar_t kEnvironmentKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
// Names and values are bounded: the registry's own limit for a name, an
// environment variable's for a value. The key of another computer holds what
// that computer's administrators put there: its values are read up to a
// count no system environment comes near.
constexpr DWORD kNameChars = 16384;
constexpr DWORD kValueBytes = 32768 * sizeof(wchar_t);
constexpr DWORD kMaxVariables = 1024;

// The variables the system sets from its folders' values, as a service's
// environment has them.
struct FolderVariable {
    const wchar_t* variable;
    const wchar_t* value;
};
constexpr FolderVariable kFolderVariables[] = {
    {L"ProgramFiles", L"ProgramFilesDir"},
    {L"ProgramFiles(x86)", L"ProgramFilesDir (x86)"},
    {L"ProgramW6432", L"ProgramW6432Dir"},
    {L"CommonProgramFiles", L"CommonFilesDir"},
    {L"CommonProgramFiles(x86)", L"CommonFilesDir (x86)"},
    {L"CommonProgramW6432", L"CommonW6432Dir"},
};

// A text value of REG_SZ or REG_EXPAND_SZ, cut at its first zero.
std::wstring TextOf(const std::vector<BYTE>& data, DWORD bytes)
{
    const auto* text = reinterpret_cast<const wchar_t*>(data.data());
    // Registry text need not end in a zero or have an even byte count, so the count bounds the
    // scan: 7 bytes give 3 characters.
    size_t chars = bytes / sizeof(wchar_t);
    size_t length = 0;
    while (length < chars && text[length])
        ++length;
    return std::wstring(text, length);
}

DWORD OpenForQuery(HKEY machine, const wchar_t* path, REGSAM access, UniqueKey& key)
{
    // The service manager's own view: a 32-bit module on 64-bit Windows would
    // otherwise read the 32-bit folders (C:\Program Files (x86)). Systems
    // before XP know no views and may refuse the flag.
    LONG result = ::RegOpenKeyExW(machine, path, 0, access | KEY_WOW64_64KEY, key.put());
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND)
        result = ::RegOpenKeyExW(machine, path, 0, access, key.put());
    return result == ERROR_SUCCESS ? 0 : ErrorFromWin32(static_cast<DWORD>(result));
}

// A text value of an open key, expandable ones expanded against what is
// known so far; false when there is none.
bool ReadText(HKEY key, const wchar_t* name, const ComputerEnvironment& environment, std::wstring& text)
{
    std::vector<BYTE> data(kValueBytes);
    DWORD type = 0, bytes = kValueBytes;
    if (::RegQueryValueExW(key, name, nullptr, &type, data.data(), &bytes) != ERROR_SUCCESS)
        return false;
    if (type == REG_SZ)
        text = TextOf(data, bytes);
    else if (type == REG_EXPAND_SZ)
        text = ExpandVariables(TextOf(data, bytes), environment);
    else
        return false;
    return !text.empty();
}

DWORD ReadSystemRoot(HKEY machine, ComputerEnvironment& environment)
{
    UniqueKey key;
    if (DWORD error = OpenForQuery(machine, kVersionKey, KEY_QUERY_VALUE, key))
        return error;
    std::wstring root;
    if (!ReadText(key.get(), L"SystemRoot", environment, root))
        return ErrorFromWin32(ERROR_INVALID_DATA);
    while (root.size() > 3 && root.back() == L'\\')
        root.pop_back();
    environment.systemRoot = root;
    environment.Set(L"SystemRoot", root);
    if (root.size() >= 2 && root[1] == L':')
        environment.Set(L"SystemDrive", root.substr(0, 2));
    return 0;
}

// ProgramFiles and the rest, ProgramData, ALLUSERSPROFILE, PUBLIC and
// COMPUTERNAME, where the computer's registry has them (a 32-bit system has
// no ProgramW6432, an old one no ProgramData): a missing one is no error.
void ReadSystemFolders(HKEY machine, ComputerEnvironment& environment)
{
    std::wstring text;
    UniqueKey folders;
    if (OpenForQuery(machine, kFoldersKey, KEY_QUERY_VALUE, folders) == 0) {
        for (const FolderVariable& f : kFolderVariables) {
            if (ReadText(folders.get(), f.value, environment, text))
                environment.Set(f.variable, text);
        }
    }
    UniqueKey profiles;
    if (OpenForQuery(machine, kProfileListKey, KEY_QUERY_VALUE, profiles) == 0) {
        if (ReadText(profiles.get(), L"ProgramData", environment, text)) {
            environment.Set(L"ProgramData", text);
            environment.Set(L"ALLUSERSPROFILE", text);
        } else {
            // Before Vista: the All Users profile among the profiles.
            std::wstring all;
            if (ReadText(profiles.get(), L"ProfilesDirectory", environment, text) &&
                ReadText(profiles.get(), L"AllUsersProfile", environment, all))
                environment.Set(L"ALLUSERSPROFILE", text + L"\\" + all);
        }
        if (ReadText(profiles.get(), L"Public", environment, text))
            environment.Set(L"PUBLIC", text);
    }
    UniqueKey name;
    if (OpenForQuery(machine, kComputerNameKey, KEY_QUERY_VALUE, name) == 0 &&
        ReadText(name.get(), L"ComputerName", environment, text))
        environment.Set(L"COMPUTERNAME", text);
}

DWORD ReadVariables(HKEY machine, ComputerEnvironment& environment)
{
    UniqueKey key;
    if (DWORD error = OpenForQuery(machine, kEnvironmentKey, KEY_QUERY_VALUE, key))
        return error;
    std::vector<wchar_t> name(kNameChars);
    std::vector<BYTE> data(kValueBytes);
    std::vector<std::pair<std::wstring, std::wstring>> expandable;
    for (DWORD index = 0; index < kMaxVariables; ++index) {
        DWORD nameChars = kNameChars, type = 0, bytes = kValueBytes;
        LONG result = ::RegEnumValueW(key.get(), index, name.data(), &nameChars, nullptr, &type, data.data(), &bytes);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result == ERROR_MORE_DATA)
            continue; // longer than any variable may be: skipped
        if (result != ERROR_SUCCESS)
            return ErrorFromWin32(static_cast<DWORD>(result));
        std::wstring valueName(name.data(), nameChars < kNameChars ? nameChars : kNameChars - 1);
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
        ReadSystemFolders(machine.get(), environment);
        DWORD variablesError = ReadVariables(machine.get(), environment);
        return error ? error : variablesError;
    } catch (...) {
        return ErrorFromWin32(ERROR_NOT_ENOUGH_MEMORY);
    }
}

} // namespace corvel
