/*
 * Makes a folder with a name of its own under the temporary folder and deletes it with its
 * contents on destruction. Listing and deleting share one directory walk, which puts file names
 * straight after the folder's path, so folder paths here must end in a backslash.
 */
#include "support/TempFolder.h"

#include <algorithm>

namespace testbed {

namespace {

template <class F>
void ForEachEntry(const std::string& folder, F f)
{
    WIN32_FIND_DATAA data = {};
    HANDLE find = ::FindFirstFileA((folder + "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = data.cFileName;
        // Without this check RemoveTree would descend into the folder itself and its parent.
        if (name != "." && name != "..")
            f(name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (::FindNextFileA(find, &data));
    ::FindClose(find);
}

} // namespace

TempFolder::TempFolder()
{
    static LONG counter = 0;
    char temp[MAX_PATH] = {};
    DWORD n = ::GetTempPathA(MAX_PATH, temp);
    // A result of MAX_PATH or more is the size needed, not a length written. The path then stays
    // empty and valid() is false.
    if (n == 0 || n >= MAX_PATH)
        return;
    std::string path = std::string(temp) + "corveltmp_" + std::to_string(::GetCurrentProcessId()) + "_" +
                       std::to_string(::GetTickCount()) + "_" + std::to_string(::InterlockedIncrement(&counter));
    // Creation fails if the folder exists, so the destructor only removes a folder this object
    // made.
    if (::CreateDirectoryA(path.c_str(), nullptr))
        m_strPath = path + "\\";
}

TempFolder::~TempFolder()
{
    // With an empty path the walk would search for * in the current directory and delete what it
    // finds there.
    if (valid())
        RemoveTree(m_strPath);
}

std::vector<std::string> TempFolder::Names() const
{
    std::vector<std::string> names;
    ForEachEntry(m_strPath, [&](const std::string& name, bool) { names.push_back(name); });
    std::sort(names.begin(), names.end());
    return names;
}

void RemoveTree(const std::string& folder)
{
    // The walk closes its search handle before the folder is removed; an open one would keep the
    // folder in place.
    ForEachEntry(folder, [&](const std::string& name, bool isFolder) {
        std::string path = folder + name;
        if (isFolder) {
            RemoveTree(path + "\\");
        } else {
            ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            ::DeleteFileA(path.c_str());
        }
    });
    ::RemoveDirectoryA(folder.c_str());
}

bool WriteFileBytes(const std::string& path, const std::string& bytes)
{
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
    // A short write counts as a failure too.
    return ok && written == bytes.size();
}

std::string ReadFileBytes(const std::string& path)
{
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string bytes;
    char chunk[4096];
    DWORD read = 0;
    while (::ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0)
        bytes.append(chunk, read);
    ::CloseHandle(file);
    return bytes;
}

bool FileExists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

} // namespace testbed
