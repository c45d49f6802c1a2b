// The system's own services, listed by the module of this tree: their sizes
// and times are those of the executables the service manager runs, also when
// a 32-bit module runs on 64-bit Windows, where system32 is redirected to the
// 32-bit copies.
#include "PanelHarness.h"

#include <gtest/gtest.h>

#include <map>

using namespace panel;

namespace {

struct NativeFile {
    bool exists = false;
    ULONGLONG size = 0;
    FILETIME written{};
};

bool IsWow64()
{
    BOOL wow64 = FALSE;
    return ::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64;
}

NativeFile Attributes(const std::string& path)
{
    NativeFile file;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        file.exists = true;
        file.size = (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        file.written = data.ftLastWriteTime;
    }
    return file;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The executable's name under the system folder from a service's command
// line, or empty when it runs something else.
std::string SystemFileOf(const std::string& commandLine, const std::string& systemFolder)
{
    std::string line = Lower(commandLine);
    if (!line.empty() && line.front() == '"')
        line.erase(0, 1);
    size_t exe = line.find(".exe");
    if (line.rfind(Lower(systemFolder), 0) != 0 || exe == std::string::npos)
        return {};
    std::string unquoted = commandLine.substr(commandLine.front() == '"' ? 1 : 0);
    return unquoted.substr(systemFolder.size(), exe + 4 - systemFolder.size());
}

std::string CommandLineOf(SC_HANDLE manager, const char* name)
{
    std::string line;
    SC_HANDLE service = ::OpenServiceA(manager, name, SERVICE_QUERY_CONFIG);
    if (!service)
        return line;
    std::vector<char> block(8192);
    DWORD needed = 0;
    if (::QueryServiceConfigA(service, reinterpret_cast<QUERY_SERVICE_CONFIGA*>(block.data()),
                              static_cast<DWORD>(block.size()), &needed))
        line = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(block.data())->lpBinaryPathName;
    ::CloseServiceHandle(service);
    return line;
}

std::string DisplayNameOf(const WIN32_FIND_DATAA& fd)
{
    std::string name = fd.cFileName;
    while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        name.pop_back();
    return name;
}

} // namespace

TEST(SystemServices, SizesAndTimesAreThoseOfTheNativeExecutables)
{
    char system[MAX_PATH] = {};
    char windows[MAX_PATH] = {};
    ASSERT_GT(::GetSystemDirectoryA(system, MAX_PATH), 0u);
    ASSERT_GT(::GetWindowsDirectoryA(windows, MAX_PATH), 0u);
    const std::string systemFolder = std::string(system) + "\\";
    // The native system folder as a 32-bit process on 64-bit Windows names
    // it without switching the redirection off.
    const bool wow64 = IsWow64();
    const std::string nativeFolder = wow64 ? std::string(windows) + "\\Sysnative\\" : systemFolder;

    std::map<std::string, std::string> fileByDisplay;
    std::vector<char> storage;
    SC_HANDLE manager = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    ASSERT_NE(manager, nullptr);
    for (const ENUM_SERVICE_STATUSA& e : EnumerateServices(storage)) {
        std::string file = SystemFileOf(CommandLineOf(manager, e.lpServiceName), systemFolder);
        if (!file.empty())
            fileByDisplay[e.lpDisplayName] = file;
    }
    ::CloseServiceHandle(manager);
    ASSERT_FALSE(fileByDisplay.empty()) << "no service runs from " << systemFolder;

    PluginCopy plugin;
    Listing listing = plugin.List("\\");
    ASSERT_TRUE(listing.Listed()) << listing.error;
    size_t checked = 0;
    size_t redirectedWouldDiffer = 0;
    for (const WIN32_FIND_DATAA& fd : listing.entries) {
        auto found = fileByDisplay.find(DisplayNameOf(fd));
        if (!IsServiceEntry(fd) || found == fileByDisplay.end())
            continue;
        SCOPED_TRACE(found->first + ": " + found->second);
        NativeFile native = Attributes(nativeFolder + found->second);
        ASSERT_TRUE(native.exists) << "the service manager runs a file that is not there";
        NativeFile seen = Attributes(systemFolder + found->second);
        if (!seen.exists || seen.size != native.size)
            ++redirectedWouldDiffer;
        EXPECT_EQ((ULONGLONG(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow, native.size);
        EXPECT_EQ(fd.ftLastWriteTime.dwLowDateTime, native.written.dwLowDateTime);
        EXPECT_EQ(fd.ftLastWriteTime.dwHighDateTime, native.written.dwHighDateTime);
        ++checked;
    }
    EXPECT_EQ(checked, fileByDisplay.size());
    // Only where the redirection makes a difference does this test tell.
    if (wow64)
        EXPECT_GT(redirectedWouldDiffer, 0u);
    else
        EXPECT_EQ(redirectedWouldDiffer, 0u);
}
