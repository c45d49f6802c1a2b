/*
 * Reads the files a running test application or service leaves behind, while they may still be
 * being written, and compares paths whatever their spelling. A marker counts as present once three
 * lines can be read from it; until then the wait keeps polling.
 */
#include "AppFiles.h"

#include "support/TempFolder.h"

#include <sstream>

namespace wraptest {

namespace {

std::wstring LongPath(const std::string& path)
{
    wchar_t full[MAX_PATH] = {};
    DWORD n = ::GetLongPathNameW(W(path).c_str(), full, MAX_PATH);
    // A result of 0 is a failure and one of MAX_PATH or more is the size needed; both fall back to
    // the path as given.
    return n > 0 && n < MAX_PATH ? std::wstring(full, n) : W(path);
}

} // namespace

std::string ReadSharedFile(const std::string& path)
{
    corvel::UniqueFile file(::CreateFileW(W(path).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    std::string bytes;
    char chunk[4096];
    DWORD read = 0;
    while (file && ::ReadFile(file.get(), chunk, sizeof(chunk), &read, nullptr) && read > 0)
        bytes.append(chunk, read);
    return bytes;
}

std::optional<AppMarker> WaitForMarker(const std::string& path, DWORD timeoutMs)
{
    // The file is tried before the time is checked, so a timeout of 0 still gives one try.
    for (DWORD start = ::GetTickCount();; ::Sleep(20)) {
        std::istringstream lines(testbed::ReadFileBytes(path));
        AppMarker marker;
        std::string pid;
        if (std::getline(lines, pid) && std::getline(lines, marker.strModule) &&
            std::getline(lines, marker.strFolder)) {
            marker.dwPid = std::stoul(pid);
            return marker;
        }
        if (::GetTickCount() - start >= timeoutMs)
            return std::nullopt;
    }
}

corvel::UniqueKernelHandle OpenProcessForWait(DWORD pid)
{
    return corvel::UniqueKernelHandle(::OpenProcess(SYNCHRONIZE, FALSE, pid));
}

bool SamePath(const std::string& a, const std::string& b)
{
    return ::lstrcmpiW(LongPath(a).c_str(), LongPath(b).c_str()) == 0;
}

} // namespace wraptest
