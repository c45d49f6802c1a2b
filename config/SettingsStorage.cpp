#include "config/SettingsStorage.h"

#include "config/XmlDocument.h"
#include "platform/Handles.h"

#include <windows.h>

namespace corvel {

namespace {

// Windows 2000 and later; Windows NT 4.0 has only the plain move.
using ReplaceFileWFn = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID);

// The folder part of a file path, with its backslash.
std::wstring FolderOf(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".\\") : path.substr(0, slash + 1);
}

// Writes all of `bytes` through an open file, cuts it there and flushes it.
bool WriteAll(const UniqueFile& file, const std::string& bytes)
{
    DWORD written = 0;
    return file && ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size() && ::SetEndOfFile(file.get()) && ::FlushFileBuffers(file.get());
}

UniqueFile OpenForWriting(const std::wstring& path, DWORD disposition)
{
    return UniqueFile(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                                    nullptr));
}

// The new file takes the old one's place. ReplaceFileW keeps the old file's
// access rights and, on Windows, its attributes; the plain move keeps
// neither, and Wine's ReplaceFileW drops the attributes: they are put back.
bool Replace(const std::wstring& temp, const std::wstring& path, DWORD oldAttributes)
{
    const bool exists = oldAttributes != INVALID_FILE_ATTRIBUTES;
    HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
    auto replace = kernel ? reinterpret_cast<ReplaceFileWFn>(::GetProcAddress(kernel, "ReplaceFileW")) : nullptr;
    bool replaced = exists && replace && replace(path.c_str(), temp.c_str(), nullptr, 0, nullptr, nullptr);
    // A failed ReplaceFileW that left the old file in place leaves it as the
    // settings; one that removed it gets the new file moved there.
    if (!replaced && exists && replace && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    if (!replaced && !::MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return false;
    if (exists)
        ::SetFileAttributesW(path.c_str(), oldAttributes);
    return true;
}

} // namespace

SettingsRead ReadSettingsBytes(const std::wstring& path, std::string& bytes)
{
    bytes.clear();
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) {
        DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? SettingsRead::Missing
                                                                                : SettingsRead::Unreadable;
    }
    DWORD high = 0;
    DWORD size = ::GetFileSize(file.get(), &high);
    if (size == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR)
        return SettingsRead::Unreadable;
    if (high != 0 || size > kMaxDocumentBytes)
        return SettingsRead::TooLarge;
    bytes.resize(size);
    DWORD read = 0;
    if (size && (!::ReadFile(file.get(), bytes.data(), size, &read, nullptr) || read != size)) {
        bytes.clear();
        return SettingsRead::Unreadable;
    }
    return SettingsRead::Read;
}

bool KeepBadCopy(const std::wstring& path)
{
    std::wstring copy = path + L".bad";
    // An older copy the user made read-only is replaced all the same.
    ::SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
    return ::CopyFileW(path.c_str(), copy.c_str(), FALSE) != FALSE;
}

bool WriteSettingsBytes(const std::wstring& path, const std::string& bytes)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return false;
    wchar_t temp[MAX_PATH] = {};
    if (::GetTempFileNameW(FolderOf(path).c_str(), L"cfg", 0, temp)) {
        bool written = WriteAll(OpenForWriting(temp, CREATE_ALWAYS), bytes);
        if (written && Replace(temp, path, attributes))
            return true;
        ::DeleteFileW(temp);
        if (written)
            return false;
    }
    // No file can be made beside it (the folder lets only the settings file
    // itself be written): the document is whole in memory, so only a failing
    // disk can cut the file now.
    return WriteAll(OpenForWriting(path, attributes == INVALID_FILE_ATTRIBUTES ? CREATE_NEW : OPEN_EXISTING), bytes);
}

} // namespace corvel
