#pragma once
// A log file the wrapper writes the application's output into: opened for
// appending and shared for reading and deleting, so that a user can tail it
// and a viewer holding it open never stops the service; rotated by size
// while the application runs. A write the disk refuses never blocks: the
// bytes are dropped, counted, and the count is written once writing works
// again. Several threads may write at once.
#include "platform/Handles.h"
#include "runwrap/Lock.h"

#include <string>

namespace corvel::runwrap {

struct RotationSettings {
    DWORD dwBytes = 0; // 0: never rotated
    DWORD dwFiles = 5; // old files kept: name.1.ext newest ... name.N.ext
};

class LogFile {
public:
    LogFile(std::string path, RotationSettings rotation);
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens the file, creating its folder when only that is missing. 0 or
    // the Win32 error.
    DWORD Open();
    const std::string& Path() const noexcept { return m_strPath; }

    // Appends output as it came, rotating on the way.
    void Write(const char* data, size_t size) noexcept;
    // Appends one line of the wrapper's own, on a line of its own.
    void WriteLine(const std::string& text) noexcept;

    // The name of old file `n` (1 the newest).
    static std::string RotatedName(const std::string& path, DWORD n);

private:
    void Append(const char* data, size_t size) noexcept;
    bool WriteRaw(const char* data, size_t size) noexcept;
    void Rotate() noexcept;
    bool SettleAside(const std::string& aside) noexcept;
    void Reopen() noexcept;
    void ReopenByName() noexcept;
    void ReportDropped() noexcept;

    std::string m_strPath;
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
};

// "2026-12-24 06:50:01" in local time.
std::string LocalTimeStamp();

} // namespace corvel::runwrap
