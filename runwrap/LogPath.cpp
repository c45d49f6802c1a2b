#include "runwrap/LogPath.h"

#include "runwrap/Redirection.h"
#include "runwrap/ValueParsers.h"

#include <windows.h>

namespace corvel::runwrap {

namespace {

// The longest name of one file or folder.
constexpr size_t kLongestName = 255;

bool IsDeviceName(const std::wstring& name)
{
    // The name before its first dot, without trailing blanks, is what the
    // system maps to a device (CON.txt too).
    std::wstring base = name.substr(0, name.find(L'.'));
    while (!base.empty() && base.back() == L' ')
        base.pop_back();
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
        if (SameText(base, device))
            return true;
    }
    if (base.size() == 4 && (SameText(base.substr(0, 3), L"COM") || SameText(base.substr(0, 3), L"LPT")))
        return base[3] >= L'0' && base[3] <= L'9';
    return false;
}

bool Exists(const std::wstring& folder)
{
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

} // namespace

bool CheckLogPath(const std::wstring& path, std::wstring& why)
{
    if (path.rfind(L"\\\\.\\", 0) == 0)
        return true;
    if (TrimBlanks(path).empty()) {
        why = L"the path is empty";
        return false;
    }
    // The start opens the path as it stands, within the system's MAX_PATH.
    wchar_t full[MAX_PATH] = {};
    const DWORD n = ::GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    if (n == 0 || n >= MAX_PATH) {
        why = path + L" is longer than the " + std::to_wstring(MAX_PATH - 1) + L" characters a path may have";
        return false;
    }
    const std::wstring whole = full;
    const size_t slash = whole.find_last_of(L"\\/");
    const std::wstring name = slash == std::wstring::npos ? whole : whole.substr(slash + 1);
    if (name.empty()) {
        why = path + L" names a folder, not a file";
        return false;
    }
    if (name.size() > kLongestName) {
        why = L"the file name in " + path + L" is longer than " + std::to_wstring(kLongestName) + L" characters";
        return false;
    }
    if (name.find_first_of(L"<>:\"|?*") != std::wstring::npos) {
        why = L"the file name in " + path + L" holds a character a file name cannot have";
        return false;
    }
    for (wchar_t c : name) {
        if (c < L' ') {
            why = L"the file name in " + path + L" holds a control character";
            return false;
        }
    }
    if (IsDeviceName(name)) {
        why = name + L" is the name of a device, not of a file";
        return false;
    }
    RedirectionOff off;
    const std::wstring folder = FolderOf(whole);
    if (folder.empty() || Exists(folder + L"\\"))
        return true;
    const std::wstring parent = FolderOf(folder);
    if (!parent.empty() && Exists(parent + L"\\")) {
        // CreateDirectoryW leaves room for a file name of 8.3 in the path.
        if (folder.size() < MAX_PATH - 12)
            return true;
        why = L"the folder " + folder + L" is too long to be created";
        return false;
    }
    why = L"neither the folder " + folder + L" nor its parent exists: the start creates the last folder only";
    return false;
}

} // namespace corvel::runwrap
