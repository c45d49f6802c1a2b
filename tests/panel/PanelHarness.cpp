/*
 * Loads a private copy of the plugin with settings written for one test, calls its exports as a
 * host would, and supplies the helpers the panel tests share. PluginCopy puts the module and its
 * corvel.cfg in one folder before loading it, then keeps the module and COM alive until it is
 * destroyed. Its methods copy their path arguments into writable buffers, and calls that return a
 * code give -1 when the export is missing. Listings gather find blocks filled with garbage
 * beforehand, which is what lets ExpectClearedFields tell a cleared field from one never written.
 * The remaining functions prepare services, give the names and texts to expect, and run programs
 * or message boxes within a time limit.
 */
#include "PanelHarness.h"

#include "support/Paths.h"
#include "support/Ui.h"

#include <objbase.h>

#include <gtest/gtest.h>

#include <cstring>

namespace panel {

namespace {

// Gives the text of corvel.cfg for one copy. Computer names go in as they are, so they must hold
// no character special to XML. With SERVER1 as the only computer, the machines element holds
// <item>SERVER1</item>; with none it stays empty.
std::string SettingsXml(const PanelSettings& s)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<corvel><machines>";
    for (const std::string& c : s.computers)
        xml += "<item>" + c + "</item>";
    xml += "</machines><settings m_bAddExtension=\"";
    xml += s.addExtension ? "1" : "0";
    xml += "\" m_bDisplayRemoteComp=\"";
    xml += s.displayRemote ? "1" : "0";
    // The same-key flag and the hotkeys are the same for every copy; PanelSettings has no say in
    // them here.
    xml += "\" m_bSameKey=\"0\"/><hotkeys m_hkStart=\"116\" m_hkStop=\"117\" m_hkRestart=\"119\"/></corvel>\n";
    return xml;
}

} // namespace

std::vector<std::string> Listing::Names() const
{
    std::vector<std::string> names;
    for (const WIN32_FIND_DATAA& fd : entries)
        names.emplace_back(fd.cFileName);
    return names;
}

// Compares the whole name, case included, and gives the first match or null. The pointer leads
// into `entries`, so it holds only while the Listing lives and its entries are not changed.
const WIN32_FIND_DATAA* Listing::Find(const std::string& name) const
{
    for (const WIN32_FIND_DATAA& fd : entries) {
        if (name == fd.cFileName)
            return &fd;
    }
    return nullptr;
}

// The order matters: COM first, then the module and its settings side by side, then the load, then
// FsInit. Failures are reported with EXPECT, which cannot stop the test from a constructor, so a
// test checks Loaded() before it relies on the module.
PluginCopy::PluginCopy(const PanelSettings& settings)
{
    // The settings file is read through COM on the loading thread, which the
    // host has initialised.
    m_bCom = SUCCEEDED(::CoInitialize(nullptr));
    std::string source = testbed::ModulePath();
    // The file name is kept and only the folder changes. Another path makes Windows load a
    // separate module, with its own globals and its own settings, even while other copies are
    // loaded.
    std::string target = m_folder.Path() + source.substr(source.find_last_of('\\') + 1);
    EXPECT_TRUE(::CopyFileA(source.c_str(), target.c_str(), FALSE)) << ::GetLastError();
    EXPECT_TRUE(testbed::WriteFileBytes(m_folder.File("corvel.cfg"), SettingsXml(settings)));
    m_hModule = ::LoadLibraryA(target.c_str());
    EXPECT_NE(m_hModule, nullptr) << ::GetLastError();
    if (!m_hModule)
        return;
    // The exports are found by name, as a host finds them. The ones not found stay null, and each
    // method that uses one checks for that before its call.
    m_pFindFirst = reinterpret_cast<decltype(m_pFindFirst)>(::GetProcAddress(m_hModule, "FsFindFirst"));
    m_pFindNext = reinterpret_cast<decltype(m_pFindNext)>(::GetProcAddress(m_hModule, "FsFindNext"));
    m_pGetFile = reinterpret_cast<decltype(m_pGetFile)>(::GetProcAddress(m_hModule, "FsGetFile"));
    m_pExtractIcon = reinterpret_cast<decltype(m_pExtractIcon)>(::GetProcAddress(m_hModule, "FsExtractCustomIcon"));
    m_pFindFirstW = reinterpret_cast<decltype(m_pFindFirstW)>(::GetProcAddress(m_hModule, "FsFindFirstW"));
    m_pFindNextW = reinterpret_cast<decltype(m_pFindNextW)>(::GetProcAddress(m_hModule, "FsFindNextW"));
    m_pGetFileW = reinterpret_cast<decltype(m_pGetFileW)>(::GetProcAddress(m_hModule, "FsGetFileW"));
    m_pExtractIconW =
        reinterpret_cast<decltype(m_pExtractIconW)>(::GetProcAddress(m_hModule, "FsExtractCustomIconW"));
    auto init = reinterpret_cast<decltype(&FsInit)>(::GetProcAddress(m_hModule, "FsInit"));
    // Only these four are required. The icon export and the wide ones may be missing, and then
    // show as -1 or an empty listing from their methods.
    EXPECT_TRUE(m_pFindFirst && m_pFindNext && m_pGetFile && init);
    // Comes before any listing. The plugin number is 1, and the three null callbacks mean there is
    // no progress, log or request function to call.
    if (init)
        init(1, nullptr, nullptr, nullptr);
}

// The module goes before COM, so that whatever it releases on unloading still finds COM there. The
// member m_folder is destroyed after this body, once this hold on the DLL has been given up.
// CoUninitialize has to run on the thread that constructed the object.
PluginCopy::~PluginCopy()
{
    if (m_hModule)
        ::FreeLibrary(m_hModule);
    if (m_bCom)
        ::CoUninitialize();
}

// Runs a whole find sequence and keeps every block. A failed start gives no entries and the error
// the plugin left; a module without the export gives an empty Listing at once.
Listing PluginCopy::List(const std::string& path)
{
    Listing listing;
    if (!m_pFindFirst)
        return listing;
    // The export takes a pointer to non-const characters, so it gets a terminated copy and the
    // caller's string stays as it was.
    std::vector<char> buffer(path.begin(), path.end());
    buffer.push_back('\0');
    WIN32_FIND_DATAA fd;
    // Garbage in every field: the plugin must set each one.
    std::memset(&fd, 0xCC, sizeof(fd));
    ::SetLastError(0xDEADBEEF);
    listing.handle = m_pFindFirst(buffer.data(), &fd);
    if (listing.handle == INVALID_HANDLE_VALUE) {
        // Read before anything else can change it. The marker set before the call shows up here
        // when the plugin fails without setting an error.
        listing.error = ::GetLastError();
        return listing;
    }
    // A listing longer than this never ends.
    for (int i = 0; i < 10000; ++i) {
        // The block already holds an entry when the loop begins, the one from FsFindFirst, so it
        // is stored before the next is asked for. An answer of false ends the loop without storing
        // the refilled block.
        listing.entries.push_back(fd);
        // Without this, a field the plugin forgets would still hold the previous entry's value and
        // look right.
        std::memset(&fd, 0xCC, sizeof(fd));
        if (!m_pFindNext(listing.handle, &fd))
            break;
    }
    return listing;
}

// `local` is passed on as the caller's own buffer, not as a copy, so a name the plugin changes
// reaches the caller: HardenedServiceTest reads the report from it after the call. Give it room
// for MAX_PATH characters, as the tests do.
int PluginCopy::GetFile(const std::string& remote, char* local)
{
    std::vector<char> buffer(remote.begin(), remote.end());
    buffer.push_back('\0');
    return m_pGetFile ? m_pGetFile(buffer.data(), local, 0, nullptr) : -1;
}

int PluginCopy::SmallIcon(const std::string& remote, HICON& icon)
{
    std::vector<char> buffer(remote.begin(), remote.end());
    buffer.push_back('\0');
    // Cleared first, so a handle found afterwards was set by this call.
    icon = nullptr;
    return m_pExtractIcon ? m_pExtractIcon(buffer.data(), FS_ICONFLAG_SMALL, &icon) : -1;
}

std::vector<std::wstring> WideListing::Names() const
{
    std::vector<std::wstring> names;
    for (const WIN32_FIND_DATAW& fd : entries)
        names.emplace_back(fd.cFileName);
    return names;
}

// The wide twin of List, with the same garbage fill, error marker and limit of 10000 entries. Both
// exports are checked here because the constructor does not insist on them.
WideListing PluginCopy::ListW(const std::wstring& path)
{
    WideListing listing;
    if (!m_pFindFirstW || !m_pFindNextW)
        return listing;
    // A std::wstring is terminated and its data() can be written to, so a plain copy serves as the
    // buffer.
    std::wstring buffer = path;
    WIN32_FIND_DATAW fd;
    std::memset(&fd, 0xCC, sizeof(fd));
    ::SetLastError(0xDEADBEEF);
    listing.handle = m_pFindFirstW(buffer.data(), &fd);
    if (listing.handle == INVALID_HANDLE_VALUE) {
        listing.error = ::GetLastError();
        return listing;
    }
    for (int i = 0; i < 10000; ++i) {
        listing.entries.push_back(fd);
        std::memset(&fd, 0xCC, sizeof(fd));
        if (!m_pFindNextW(listing.handle, &fd))
            break;
    }
    return listing;
}

// Looks its export up on each call, as do the methods below for renaming, status and execution;
// only the listing, file and icon exports are kept from the constructor.
int PluginCopy::PutFileW(const std::wstring& local, const std::wstring& remote, int flags)
{
    auto put = reinterpret_cast<decltype(&FsPutFileW)>(::GetProcAddress(m_hModule, "FsPutFileW"));
    std::wstring l = local, r = remote;
    return put ? put(l.data(), r.data(), flags) : -1;
}

// `move` false asks for a copy. The null last argument means that no information about the remote
// file is given.
int PluginCopy::RenMovFileW(const std::wstring& from, const std::wstring& to, bool move, bool overwrite)
{
    auto renMov = reinterpret_cast<decltype(&FsRenMovFileW)>(::GetProcAddress(m_hModule, "FsRenMovFileW"));
    std::wstring f = from, t = to;
    return renMov ? renMov(f.data(), t.data(), move, overwrite, nullptr) : -1;
}

int PluginCopy::RenMovFile(const std::string& from, const std::string& to, bool move, bool overwrite)
{
    auto renMov = reinterpret_cast<decltype(&FsRenMovFile)>(::GetProcAddress(m_hModule, "FsRenMovFile"));
    std::string f = from, t = to;
    return renMov ? renMov(f.data(), t.data(), move, overwrite, nullptr) : -1;
}

// Has no result to report, so a missing export passes in silence.
void PluginCopy::StatusInfoW(const std::wstring& folder, int startEnd, int operation)
{
    auto status = reinterpret_cast<decltype(&FsStatusInfoW)>(::GetProcAddress(m_hModule, "FsStatusInfoW"));
    std::wstring f = folder;
    if (status)
        status(f.data(), startEnd, operation);
}

int PluginCopy::ExecuteW(const std::wstring& remote, const std::wstring& verb)
{
    auto execute = reinterpret_cast<decltype(&FsExecuteFileW)>(::GetProcAddress(m_hModule, "FsExecuteFileW"));
    std::wstring r = remote, v = verb;
    return execute ? execute(nullptr, r.data(), v.data()) : -1;
}

int PluginCopy::GetFileW(const std::wstring& remote, wchar_t* local)
{
    std::wstring buffer = remote;
    return m_pGetFileW ? m_pGetFileW(buffer.data(), local, 0, nullptr) : -1;
}

int PluginCopy::SmallIconW(const std::wstring& remote, HICON& icon)
{
    std::wstring buffer = remote;
    icon = nullptr;
    return m_pExtractIconW ? m_pExtractIconW(buffer.data(), FS_ICONFLAG_SMALL, &icon) : -1;
}

// Folders are told by their directory attribute. The pseudo entry has no attributes, just like a
// service, so only its name sets it apart.
bool IsServiceEntry(const WIN32_FIND_DATAA& fd)
{
    return fd.dwFileAttributes == 0 && std::strcmp(fd.cFileName, kPseudoEntry) != 0;
}

// Gives the name the panel should show for a service, built apart from the plugin so the tests can
// compare the two. With the extension on, \"abc\" running gives \"abc.Running\". A state outside
// the table gives \"abc.Unknown\", or \"abc. \" with no marks when the extension is off.
std::string EntryName(const std::string& displayName, DWORD state, bool addExtension)
{
    struct Shown {
        DWORD state;
        const char* marks;
        const char* extension;
    };
    static const Shown kShown[] = {
        {SERVICE_STOPPED, " ", "Stopped"},
        {SERVICE_START_PENDING, "", "Start pending"},
        {SERVICE_STOP_PENDING, " ", "Stop pending"},
        {SERVICE_RUNNING, "", "Running"},
        {SERVICE_CONTINUE_PENDING, "", "Continue pending"},
        {SERVICE_PAUSE_PENDING, "  ", "Pause pending"},
        {SERVICE_PAUSED, "  ", "Paused"},
    };
    const char* marks = "";
    const char* extension = "Unknown";
    for (const Shown& s : kShown) {
        if (s.state == state) {
            marks = s.marks;
            extension = s.extension;
        }
    }
    return addExtension ? displayName + "." + extension : displayName + marks + ". ";
}

// Checks the fields of an entry without a file: creation and write times with all bits set, access
// time, sizes and reserved fields zero, no short name. After the fill in List, a field the plugin
// never wrote reads 0xCCCCCCCC and fails. Name and attributes are left to the caller, since they
// differ between entries.
void ExpectClearedFields(const WIN32_FIND_DATAA& fd)
{
    EXPECT_EQ(fd.ftCreationTime.dwLowDateTime, 0xFFFFFFFFu);
    EXPECT_EQ(fd.ftCreationTime.dwHighDateTime, 0xFFFFFFFFu);
    EXPECT_EQ(fd.ftLastWriteTime.dwLowDateTime, 0xFFFFFFFFu);
    EXPECT_EQ(fd.ftLastWriteTime.dwHighDateTime, 0xFFFFFFFFu);
    EXPECT_EQ(fd.ftLastAccessTime.dwLowDateTime, 0u);
    EXPECT_EQ(fd.ftLastAccessTime.dwHighDateTime, 0u);
    EXPECT_EQ(fd.nFileSizeLow, 0u);
    EXPECT_EQ(fd.nFileSizeHigh, 0u);
    EXPECT_EQ(fd.dwReserved0, 0u);
    EXPECT_EQ(fd.dwReserved1, 0u);
    EXPECT_STREQ(fd.cAlternateFileName, "");
}

// Runs a program with both output streams going to a file, then reads the file. True means that it
// ended in time, whatever its exit code. After a timeout `output` still gets what was written
// until then; if the program never started, it is left alone.
bool RunAndCapture(const std::string& commandLine, std::string& output, DWORD timeoutMs)
{
    testbed::TempFolder folder;
    std::string outPath = folder.File("out.txt");
    // The TRUE makes the file handle inheritable. The child can use it only because CreateProcessA
    // is also told to inherit handles.
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE out = ::CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return false;
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nullptr;
    si.hStdOutput = out;
    // One handle for both streams keeps them in the order written.
    si.hStdError = out;
    PROCESS_INFORMATION pi{};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    BOOL started = ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                                    nullptr, &si, &pi);
    ::CloseHandle(out);
    if (!started)
        return false;
    bool ended = ::WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0;
    // The process is ended and waited for before the file is read, so nothing is still being added
    // to it. `ended` stays false, which makes the function report the timeout.
    if (!ended) {
        ::TerminateProcess(pi.hProcess, 1);
        ::WaitForSingleObject(pi.hProcess, 5000);
    }
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    output = testbed::ReadFileBytes(outPath);
    return ended;
}

// Changes the path alone; the no-change values and nulls leave the rest of the configuration. A
// failure fails the test with the service's name, but does not stop it.
void SetBinaryPath(const std::string& serviceName, const std::string& path)
{
    SC_HANDLE manager = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE handle = ::OpenServiceA(manager, serviceName.c_str(), SERVICE_CHANGE_CONFIG);
    EXPECT_TRUE(::ChangeServiceConfigA(handle, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, path.c_str(),
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
        << serviceName << ": " << ::GetLastError();
    ::CloseServiceHandle(handle);
    ::CloseServiceHandle(manager);
}

bool SetDescription(const std::string& serviceName, const char* description)
{
    SC_HANDLE manager = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = ::OpenServiceA(manager, serviceName.c_str(), SERVICE_CHANGE_CONFIG);
    // The structure wants a non-const pointer, but setting a description only reads the text.
    SERVICE_DESCRIPTIONA info{const_cast<char*>(description)};
    bool ok = ::ChangeServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, &info);
    ::CloseServiceHandle(service);
    ::CloseServiceHandle(manager);
    return ok;
}

// The names in the returned entries point into `storage`, so the caller must keep it alive and
// unchanged while reading them. The list is empty when the manager cannot be opened, on an error
// other than ERROR_MORE_DATA, or after eight tries with too small a buffer.
std::vector<ENUM_SERVICE_STATUSA> EnumerateServices(std::vector<char>& storage)
{
    std::vector<ENUM_SERVICE_STATUSA> services;
    SC_HANDLE manager = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    if (!manager)
        return services;
    DWORD needed = 0, count = 0;
    storage.assign(64 * 1024, 0);
    for (int tries = 0; tries < 8; ++tries) {
        if (::EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL,
                                  reinterpret_cast<ENUM_SERVICE_STATUSA*>(storage.data()),
                                  static_cast<DWORD>(storage.size()), &needed, &count, nullptr)) {
            auto* entries = reinterpret_cast<ENUM_SERVICE_STATUSA*>(storage.data());
            // Copies the structures but not their strings, which is why the buffer belongs to the
            // caller.
            services.assign(entries, entries + count);
            break;
        }
        if (::GetLastError() != ERROR_MORE_DATA)
            break;
        storage.assign(needed + 1024, 0);
    }
    ::CloseServiceHandle(manager);
    return services;
}

namespace {

// Carries the action to its thread. It lives on the heap because the thread may outlast the call
// that started it.
struct BoxAction {
    std::function<void()> action;
};

DWORD WINAPI RunBoxAction(void* p)
{
    static_cast<BoxAction*>(p)->action();
    return 0;
}

} // namespace

// A message box holds its thread until it is answered, so the action runs on a thread of its own
// while this one finds the box, reads it and presses OK. The action is copied, but what it
// captures by reference must outlive that thread, which may still run after a false result.
bool RunExpectingBox(const std::function<void()>& action, std::string& boxText)
{
    auto* run = new BoxAction{action};
    DWORD threadId = 0;
    HANDLE thread = ::CreateThread(nullptr, 0, RunBoxAction, run, 0, &threadId);
    if (!thread) {
        delete run;
        return false;
    }
    // The search is tied to the new thread's id, so a box of another thread with the same title is
    // not taken for this one.
    HWND box = testbed::WaitForWindow("#32770", "Corvel 2.4", threadId, 15000);
    if (box) {
        // The message text is the box's static control 0xFFFF.
        boxText = testbed::ControlText(box, 0xFFFF);
        testbed::PressButton(box, IDOK);
    }
    // Waits even when no box came up, as the action may still be running. With the box closed, the
    // action has 15 seconds to finish, and 5 more after a stuck window is asked to close.
    bool ended = ::WaitForSingleObject(thread, 15000) == WAIT_OBJECT_0;
    if (!ended) {
        // Never leave the box behind: the action's thread owns it.
        if (HWND stuck = testbed::FindTopWindow("#32770", nullptr, threadId))
            ::PostMessageA(stuck, WM_CLOSE, 0, 0);
        ended = ::WaitForSingleObject(thread, 5000) == WAIT_OBJECT_0;
    }
    // A thread that never ended may still use its action.
    if (ended)
        delete run;
    ::CloseHandle(thread);
    // Both are needed: an action that ends without showing a box counts as a failure too, and then
    // boxText is untouched.
    return box != nullptr && ended;
}

// Gives the system's message for an error without its line end: \"Access is denied.\\r\\n\"
// becomes \"Access is denied.\" An error without a message gives an empty string, since the buffer
// starts zeroed.
std::string SystemText(DWORD error)
{
    char text[512] = {};
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                     sizeof(text), nullptr);
    std::string s = text;
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

} // namespace panel
