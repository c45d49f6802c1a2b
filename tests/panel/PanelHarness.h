#pragma once
// The plugin as the file manager sees it: a private copy of the module with
// its own corvel.cfg, listed and copied from through its exports.
#include "plugin/FsPluginApi.h"
#include "support/TempFolder.h"

#include <functional>
#include <string>
#include <vector>

namespace panel {

// The pseudo entry's name as the host sees it.
inline constexpr char kPseudoEntry[] = "#Remote computer. ";

struct PanelSettings {
    bool addExtension = false;
    bool displayRemote = true;
    std::vector<std::string> computers;
};

struct Listing {
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    std::vector<WIN32_FIND_DATAA> entries;

    bool Listed() const noexcept { return handle != INVALID_HANDLE_VALUE; }
    std::vector<std::string> Names() const;
    // The entry of that exact name, or null.
    const WIN32_FIND_DATAA* Find(const std::string& name) const;
};

// A listing through the UTF-16 entry points.
struct WideListing {
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    std::vector<WIN32_FIND_DATAW> entries;

    bool Listed() const noexcept { return handle != INVALID_HANDLE_VALUE; }
    std::vector<std::wstring> Names() const;
};

class PluginCopy {
public:
    explicit PluginCopy(const PanelSettings& settings = {});
    ~PluginCopy();
    PluginCopy(const PluginCopy&) = delete;
    PluginCopy& operator=(const PluginCopy&) = delete;

    bool Loaded() const noexcept { return m_hModule != nullptr; }
    HMODULE Module() const noexcept { return m_hModule; }

    // FsFindFirst, then FsFindNext until it returns FALSE.
    Listing List(const std::string& path);
    // FsGetFile; `local` is the host's name buffer, changed in place.
    int GetFile(const std::string& remote, char* local);
    // FsExtractCustomIcon with the small-icon flag.
    int SmallIcon(const std::string& remote, HICON& icon);

    // The same through the UTF-16 entry points, as a current host calls them.
    WideListing ListW(const std::wstring& path);
    int GetFileW(const std::wstring& remote, wchar_t* local);
    int SmallIconW(const std::wstring& remote, HICON& icon);
    // A service as a file: FsPutFileW, FsRenMovFileW (and the 8-bit
    // FsRenMovFile), FsStatusInfoW; -1 when the module lacks the export.
    int PutFileW(const std::wstring& local, const std::wstring& remote, int flags);
    int RenMovFileW(const std::wstring& from, const std::wstring& to, bool move, bool overwrite);
    int RenMovFile(const std::string& from, const std::string& to, bool move, bool overwrite);
    void StatusInfoW(const std::wstring& folder, int startEnd, int operation);
    // FsExecuteFileW with the host's window given (null here).
    int ExecuteW(const std::wstring& remote, const std::wstring& verb);

private:
    testbed::TempFolder m_folder;
    bool m_bCom = false;
    HMODULE m_hModule = nullptr;
    decltype(&FsFindFirst) m_pFindFirst = nullptr;
    decltype(&FsFindNext) m_pFindNext = nullptr;
    decltype(&FsGetFile) m_pGetFile = nullptr;
    decltype(&FsExtractCustomIcon) m_pExtractIcon = nullptr;
    decltype(&FsFindFirstW) m_pFindFirstW = nullptr;
    decltype(&FsFindNextW) m_pFindNextW = nullptr;
    decltype(&FsGetFileW) m_pGetFileW = nullptr;
    decltype(&FsExtractCustomIconW) m_pExtractIconW = nullptr;
};

// Neither a folder nor the pseudo entry.
bool IsServiceEntry(const WIN32_FIND_DATAA& fd);

// The name a service's entry has in a given state: the display name with
// the state's marks, or with the state as the extension.
std::string EntryName(const std::string& displayName, DWORD state, bool addExtension);

// The fields no file stands behind: zero, times all ones where the entry
// is cleared.
void ExpectClearedFields(const WIN32_FIND_DATAA& fd);

// Runs a command line and returns what it wrote to its standard output;
// false when it did not end within the bound.
bool RunAndCapture(const std::string& commandLine, std::string& output, DWORD timeoutMs = 30000);

// Set a service's command line, or its description, directly through the
// service manager.
void SetBinaryPath(const std::string& serviceName, const std::string& path);
bool SetDescription(const std::string& serviceName, const char* description);

// The services as the service manager enumerates them (Win32 services in
// every state), independent of the plugin.
std::vector<ENUM_SERVICE_STATUSA> EnumerateServices(std::vector<char>& storage);

// Runs `action` on a thread of its own, waits for the message box it shows,
// hands back the box's text and presses OK; false when no box came or the
// action did not end within the bounds.
bool RunExpectingBox(const std::function<void()>& action, std::string& boxText);

// The system's text for a Win32 error, without the line end.
std::string SystemText(DWORD error);

} // namespace panel
