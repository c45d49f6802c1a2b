#pragma once
// A log file of the application's output: opened for appending and shared
// for reading and deleting, so that a user can tail it and a viewer holding
// it open never stops the service. Without rotation the application writes
// into it itself (Handle()); with rotation (by size, by age or both) the
// wrapper writes what it drains from the application's pipe, and a write
// the disk refuses never blocks: the bytes are dropped, counted, and the
// count is written once writing works again. Several threads may write at
// once. The wrapper's own lines are UTF-8. A device path (a named pipe)
// is written as a stream, without rotation.
#include "platform/Handles.h"
#include "runwrap/Lock.h"

#include <string>

namespace corvel::runwrap {

struct RotationSettings {
    DWORD dwBytes = 0; // 0: never by size
    DWORD dwFiles = 5; // old files kept: name.1.ext newest ... name.N.ext
    DWORD dwSeconds = 0; // 0: never by age

    bool Rotates() const noexcept { return dwBytes != 0 || dwSeconds != 0; }
};

class LogFile {
public:
    LogFile(std::wstring path, RotationSettings rotation);
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens the file, creating its folder when only that is missing. 0 or
    // the Win32 error.
    DWORD Open();
    const std::wstring& Path() const noexcept { return m_strPath; }
    // An inheritable handle of the open file for the application's output,
    // which appends to it as the wrapper does. 0 or the Win32 error.
    DWORD InheritableCopy(UniqueKernelHandle& copy) noexcept;

    // Appends output as it came, rotating on the way.
    void Write(const char* data, size_t size) noexcept;
    // Appends one line of the wrapper's own, on a line of its own.
    void WriteLine(const std::wstring& text) noexcept;

    // The name of old file `n` (1 the newest).
    static std::wstring RotatedName(const std::wstring& path, DWORD n);

private:
    void Append(const char* data, size_t size) noexcept;
    bool WriteRaw(const char* data, size_t size) noexcept;
    void Rotate() noexcept;
    bool SettleAside(const std::wstring& aside) noexcept;
    bool RotateBlocked() const noexcept;
    bool Aged() const noexcept;
    bool EndsLine() noexcept;
    void Reopen() noexcept;
    void ReopenByName() noexcept;
    void ReportDropped() noexcept;

    std::wstring m_strPath;
    RotationSettings m_rotation;
    CriticalSection m_lock;
    UniqueFile m_hFile;
    ULONGLONG m_qwSize = 0;
    bool m_bEndsLine = true;
    ULONGLONG m_qwDropped = 0;
    DWORD m_dwDropError = 0;
    DWORD m_dwLastCheck = 0;
    DWORD m_dwLastOpenTry = 0;
    DWORD m_dwRotateBlockedAt = 0;
    bool m_bRotateBlocked = false;
    bool m_bDevice = false;
    DWORD m_dwStartedAt = 0; // when the current file was started, for AppRotateSeconds
    bool m_bStarted = false;
};

// "2026-12-24 06:50:01" in local time.
std::wstring LocalTimeStamp();

} // namespace corvel::runwrap
