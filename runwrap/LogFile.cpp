#include "runwrap/LogFile.h"

#include "runwrap/ErrorText.h"
#include "runwrap/Redirection.h"
#include "runwrap/Utf8.h"

#include <cstdio>
#include <cstring>

namespace corvel::runwrap {

namespace {

// A rotation looks this far back for the end of a line to cut at.
constexpr size_t kLineSearch = 64 * 1024;
// How often the file is opened again by its name, how
// often a file that cannot be opened is tried again, and how long a rotation
// that someone's open file refused waits before the next try.
constexpr DWORD kCheckMs = 500;
constexpr DWORD kReopenMs = 250;
constexpr DWORD kRotateRetryMs = 1000;

std::wstring FolderOf(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Creates the log's folder when only that is missing; a missing parent is
// the user's mistake to see, not something to build.
DWORD EnsureFolder(const std::wstring& path)
{
    std::wstring folder = FolderOf(path);
    if (folder.empty() || (folder.size() == 2 && folder[1] == L':'))
        return 0;
    if (::GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES)
        return 0;
    if (::CreateDirectoryW(folder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS)
        return 0;
    return ::GetLastError();
}

bool LastByteIsLineEnd(HANDLE file, ULONGLONG size)
{
    if (size == 0)
        return true;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(size - 1);
    at.OffsetHigh = static_cast<DWORD>((size - 1) >> 32);
    char last = 0;
    DWORD read = 0;
    return ::ReadFile(file, &last, 1, &read, &at) && read == 1 && last == '\n';
}

} // namespace

std::wstring LocalTimeStamp()
{
    SYSTEMTIME t{};
    ::GetLocalTime(&t);
    wchar_t text[32] = {};
    std::swprintf(text, std::size(text), L"%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    return text;
}

std::wstring LogFile::RotatedName(const std::wstring& path, DWORD n)
{
    size_t slash = path.find_last_of(L"\\/");
    size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of(L'.');
    // A name that only starts with a dot has no extension.
    if (dot == std::wstring::npos || dot <= nameStart)
        return path + L"." + std::to_wstring(n);
    return path.substr(0, dot) + L"." + std::to_wstring(n) + path.substr(dot);
}

LogFile::LogFile(std::wstring path, RotationSettings rotation) : m_strPath(std::move(path)), m_rotation(rotation)
{
    if (m_rotation.dwFiles == 0)
        m_rotation.dwFiles = 1;
    // A device (\\.\pipe\NAME, say) is a stream: written as it stands,
    // never moved aside or opened again by name.
    m_bDevice = m_strPath.rfind(L"\\\\.\\", 0) == 0;
    if (m_bDevice)
        m_rotation.dwBytes = m_rotation.dwSeconds = 0;
}

DWORD LogFile::Open()
{
    Hold hold(m_lock);
    RedirectionOff off;
    m_dwLastOpenTry = ::GetTickCount();
    m_dwLastCheck = m_dwLastOpenTry;
    if (m_bDevice) {
        // Writing a device takes write access; there is no end to append at.
        m_hFile.reset(::CreateFileW(m_strPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
        m_qwSize = 0;
        return m_hFile ? 0 : ::GetLastError();
    }
    if (DWORD e = EnsureFolder(m_strPath))
        return e;
    // Appending only: whatever else writes to the file, nothing is
    // overwritten. Reading is for the last byte alone.
    m_hFile.reset(::CreateFileW(m_strPath.c_str(), FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!m_hFile)
        return ::GetLastError();
    DWORD high = 0;
    DWORD low = ::GetFileSize(m_hFile.get(), &high);
    m_qwSize = low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR
                   ? 0
                   : (static_cast<ULONGLONG>(high) << 32) | low;
    m_bEndsLine = LastByteIsLineEnd(m_hFile.get(), m_qwSize);
    if (!m_bStarted) {
        m_bStarted = true;
        m_dwStartedAt = ::GetTickCount();
    }
    return 0;
}

DWORD LogFile::InheritableCopy(UniqueKernelHandle& copy) noexcept
{
    Hold hold(m_lock);
    HANDLE duplicate = nullptr;
    if (!m_hFile || !::DuplicateHandle(::GetCurrentProcess(), m_hFile.get(), ::GetCurrentProcess(), &duplicate, 0,
                                       TRUE, DUPLICATE_SAME_ACCESS))
        return m_hFile ? ::GetLastError() : m_dwDropError ? m_dwDropError : ERROR_INVALID_HANDLE;
    copy.reset(duplicate);
    return 0;
}

// The application writes into the file itself without rotation: only the
// file tells where its last line ends.
bool LogFile::EndsLine() noexcept
{
    if (m_rotation.Rotates() || m_bDevice || !m_hFile)
        return m_bEndsLine;
    DWORD high = 0;
    DWORD low = ::GetFileSize(m_hFile.get(), &high);
    if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR)
        return m_bEndsLine;
    return LastByteIsLineEnd(m_hFile.get(), (static_cast<ULONGLONG>(high) << 32) | low);
}

void LogFile::Reopen() noexcept
{
    DWORD now = ::GetTickCount();
    if (now - m_dwLastOpenTry < kReopenMs)
        return;
    // The section is re-entrant: Open takes it once more.
    if (DWORD e = Open())
        m_dwDropError = e;
}

// A log deleted or moved away by the user is started afresh under its name.
// The wrapper cannot tell a deleted file that someone still holds open (it
// stays visible until the last handle closes), so it lets go of its own
// handle now and then and opens the name again; a delete that waited for it
// then completes. Any viewer open meanwhile shares writing, or it could not
// have opened the file, so the reopen does not fail because of it.
void LogFile::ReopenByName() noexcept
{
    DWORD now = ::GetTickCount();
    if (now - m_dwLastCheck < kCheckMs)
        return;
    m_dwLastCheck = now;
    m_hFile.reset();
    m_dwLastOpenTry = now - kReopenMs;
    Reopen();
}

bool LogFile::WriteRaw(const char* data, size_t size) noexcept
{
    DWORD written = 0;
    BOOL ok = m_hFile && ::WriteFile(m_hFile.get(), data, static_cast<DWORD>(size), &written, nullptr);
    DWORD error = ok ? ERROR_DISK_FULL : (m_hFile ? ::GetLastError() : m_dwDropError);
    if (written > size)
        written = static_cast<DWORD>(size);
    m_qwSize += written;
    if (written > 0)
        m_bEndsLine = data[written - 1] == '\n';
    if (written == size)
        return true;
    m_qwDropped += size - written;
    if (error)
        m_dwDropError = error;
    return false;
}

void LogFile::ReportDropped() noexcept
{
    try {
        std::string note = std::string(m_bEndsLine ? "" : "\r\n") + Utf8(LocalTimeStamp()) + " runwrap: " +
                           std::to_string(m_qwDropped) + " bytes of output were lost: " +
                           Utf8(ErrorText(m_dwDropError)) + "\r\n";
        ULONGLONG dropped = m_qwDropped;
        if (WriteRaw(note.data(), note.size()))
            m_qwDropped = 0;
        else
            m_qwDropped = dropped;
    } catch (...) {
        // Out of memory: the count waits for the next write.
    }
}

// Makes room for one more old file and moves `aside` in as name.1. Only the
// oldest file is ever deleted, and only when every place is taken: when a
// move is refused (a viewer holds an old file without sharing deletion), the
// files stay where they are and the next try goes on from there.
bool LogFile::SettleAside(const std::wstring& aside) noexcept
{
    try {
        const DWORD last = m_rotation.dwFiles;
        DWORD gap = 1;
        while (gap <= last && ::GetFileAttributesW(RotatedName(m_strPath, gap).c_str()) != INVALID_FILE_ATTRIBUTES)
            ++gap;
        if (gap > last) {
            if (!::DeleteFileW(RotatedName(m_strPath, last).c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND)
                return false;
            gap = last;
        }
        for (DWORD n = gap; n > 1; --n) {
            if (!::MoveFileExW(RotatedName(m_strPath, n - 1).c_str(), RotatedName(m_strPath, n).c_str(),
                               MOVEFILE_REPLACE_EXISTING))
                return false;
        }
        return ::MoveFileExW(aside.c_str(), RotatedName(m_strPath, 1).c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    } catch (...) {
        return false;
    }
}

void LogFile::Rotate() noexcept
{
    m_hFile.reset();
    RedirectionOff off;
    // The current file moves aside first, then into the old files; a file
    // left aside by a refused try is settled before it. Whatever is refused,
    // the log grows on until the next try and nothing is overwritten.
    bool settled = false;
    try {
        std::wstring aside = m_strPath + L".rotating";
        bool leftover = ::GetFileAttributesW(aside.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (!leftover || SettleAside(aside)) {
            if (::MoveFileExW(m_strPath.c_str(), aside.c_str(), 0)) {
                SettleAside(aside);
                settled = true;
            } else {
                settled = ::GetLastError() == ERROR_FILE_NOT_FOUND;
            }
        }
    } catch (...) {
        settled = false;
    }
    m_bRotateBlocked = !settled;
    if (!settled)
        m_dwRotateBlockedAt = ::GetTickCount();
    else
        m_dwStartedAt = ::GetTickCount();
    m_dwLastOpenTry = ::GetTickCount() - kReopenMs;
    Reopen();
}

bool LogFile::RotateBlocked() const noexcept
{
    return m_bRotateBlocked && ::GetTickCount() - m_dwRotateBlockedAt < kRotateRetryMs;
}

bool LogFile::Aged() const noexcept
{
    const DWORD seconds = m_rotation.dwSeconds;
    return seconds > 0 && m_qwSize > 0 && ::GetTickCount() - m_dwStartedAt >= seconds * 1000;
}

void LogFile::Append(const char* data, size_t size) noexcept
{
    // A file past its age ends at the last line end of this output (or
    // before it, when the file ends a line); a line is never split for age.
    if (m_hFile && Aged() && !RotateBlocked()) {
        size_t cut = size;
        while (cut > 0 && data[cut - 1] != '\n')
            --cut;
        if (cut > 0 || m_bEndsLine) {
            WriteRaw(data, cut);
            data += cut;
            size -= cut;
            Rotate();
        }
    }
    while (size > 0) {
        const ULONGLONG limit = m_rotation.dwBytes;
        bool rotating = limit > 0 && m_hFile && !RotateBlocked();
        if (!rotating || m_qwSize + size <= limit) {
            WriteRaw(data, size);
            return;
        }
        if (m_qwSize >= limit) {
            Rotate();
            if (m_bRotateBlocked) {
                WriteRaw(data, size);
                return;
            }
            continue;
        }
        // The bytes that would take the file past its size start the next
        // file, from the last line end before them when one is near.
        size_t room = static_cast<size_t>(limit - m_qwSize);
        size_t from = room > kLineSearch ? room - kLineSearch : 0;
        size_t cut = room;
        size_t lineEnd = room;
        while (lineEnd > from && data[lineEnd - 1] != '\n')
            --lineEnd;
        if (lineEnd > from)
            cut = lineEnd;
        else if (m_bEndsLine && m_qwSize > 0 && room <= kLineSearch)
            cut = 0;
        WriteRaw(data, cut);
        data += cut;
        size -= cut;
        Rotate();
        if (m_bRotateBlocked) {
            WriteRaw(data, size);
            return;
        }
    }
}

void LogFile::Write(const char* data, size_t size) noexcept
{
    Hold hold(m_lock);
    // Without rotation the application holds the file too: it must stay
    // the one file both write to.
    if (m_rotation.Rotates())
        ReopenByName();
    if (!m_hFile)
        Reopen();
    if (m_hFile && m_qwDropped > 0)
        ReportDropped();
    if (!m_hFile) {
        m_qwDropped += size;
        return;
    }
    Append(data, size);
}

void LogFile::WriteLine(const std::wstring& text) noexcept
{
    try {
        Hold hold(m_lock);
        std::string line = (EndsLine() ? "" : "\r\n") + Utf8(text) + "\r\n";
        Write(line.data(), line.size());
    } catch (...) {
        // Out of memory: the line is lost, the output is not.
    }
}

} // namespace corvel::runwrap
