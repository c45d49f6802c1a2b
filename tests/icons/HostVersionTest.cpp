// FsInit decides by the host's file version: a host that takes icons from
// the plugin gets them; an older one gets the state extensions registered as
// file types. Each case runs a real host process whose executable carries
// that version.
#include "support/Paths.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <shlwapi.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kStates[] = {"Running", "Paused", "Stopped"};

// A version resource holding only its fixed block.
std::vector<BYTE> VersionResource(DWORD dwMS, DWORD dwLS)
{
    // The block is three words (total length, value length, type), the UTF-16 key and the fixed
    // info on a 32-bit boundary. That is 6 bytes plus 32 for the key with its terminator, 38 in
    // all, padded to 40; the 52 bytes of VS_FIXEDFILEINFO bring it to 92.
    std::vector<BYTE> data;
    auto word = [&](WORD w) {
        data.push_back(LOBYTE(w));
        data.push_back(HIBYTE(w));
    };
    word(0); // total length, set below
    word(sizeof(VS_FIXEDFILEINFO));
    word(0); // binary
    for (const char* p = "VS_VERSION_INFO";; ++p) {
        word(static_cast<WORD>(*p));
        if (!*p)
            break;
    }
    while (data.size() % 4)
        data.push_back(0);
    VS_FIXEDFILEINFO info = {};
    info.dwSignature = VS_FFI_SIGNATURE;
    info.dwStrucVersion = VS_FFI_STRUCVERSION;
    info.dwFileVersionMS = info.dwProductVersionMS = dwMS;
    info.dwFileVersionLS = info.dwProductVersionLS = dwLS;
    info.dwFileOS = VOS_NT_WINDOWS32;
    info.dwFileType = VFT_APP;
    const BYTE* raw = reinterpret_cast<const BYTE*>(&info);
    data.insert(data.end(), raw, raw + sizeof(info));
    // The length is known only now, so it replaces the zero word written first.
    const WORD length = static_cast<WORD>(data.size());
    std::memcpy(data.data(), &length, sizeof(length));
    return data;
}

std::string RegDefault(const std::string& key)
{
    char value[MAX_PATH * 2] = {};
    DWORD size = sizeof(value) - 1;
    DWORD type = 0;
    if (::SHGetValueA(HKEY_CLASSES_ROOT, key.c_str(), nullptr, &type, value, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return "<none>";
    return value;
}

// Clears both halves of each state's registration, ".Running" and "Running.file" with its subkeys.
// Results are ignored, because a key that is already gone is no failure here.
void DeleteStateFileTypes()
{
    for (const char* state : kStates) {
        ::SHDeleteKeyA(HKEY_CLASSES_ROOT, (std::string(".") + state).c_str());
        ::SHDeleteKeyA(HKEY_CLASSES_ROOT, (std::string(state) + ".file").c_str());
    }
}

// The module copy is private to each test, but the state keys in the registry are not, so they are
// cleared before and after each one. Two of these tests running at once would disturb each other.
class HostVersion : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Folder.valid());
        // A module of its own: its settings file and its path in the
        // registry are this test's.
        m_strModule = m_Folder.File("Corvel.wfx");
        ASSERT_TRUE(::CopyFileA(testbed::ModulePath().c_str(), m_strModule.c_str(), FALSE));
        DeleteStateFileTypes();
    }
    void TearDown() override { DeleteStateFileTypes(); }

    // Runs a copy of iconhost stamped with the version (none when
    // `bStamp` is false); its exit code, or -1.
    int RunHost(bool bStamp, DWORD dwMS = 0, DWORD dwLS = 0)
    {
        // The counter gives each run a fresh name (host1.exe, host2.exe), so no run has to
        // overwrite an executable that ran before.
        std::string host = m_Folder.File("host" + std::to_string(++m_nHosts) + ".exe");
        if (!::CopyFileA(testbed::ProgramPath("iconhost").c_str(), host.c_str(), FALSE))
            return -1;
        if (bStamp) {
            std::vector<BYTE> version = VersionResource(dwMS, dwLS);
            // FALSE keeps the program's other resources. The update has to end before the process
            // starts, since only EndUpdateResource writes it to the file.
            HANDLE update = ::BeginUpdateResourceA(host.c_str(), FALSE);
            if (!update || !::UpdateResourceA(update, MAKEINTRESOURCEA(16), MAKEINTRESOURCEA(1), // RT_VERSION
                                              MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), version.data(),
                                              static_cast<DWORD>(version.size())) ||
                !::EndUpdateResourceA(update, FALSE))
                return -1;
        }
        std::string command = "\"" + host + "\" \"" + m_strModule + "\"";
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        if (!::CreateProcessA(host.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              m_Folder.Path().c_str(), &si, &pi))
            return -1;
        // Stays -1 on a timeout: the host is then killed and its exit code is not read.
        DWORD code = static_cast<DWORD>(-1);
        if (::WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0)
            ::GetExitCodeProcess(pi.hProcess, &code);
        else
            ::TerminateProcess(pi.hProcess, 3);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
        return static_cast<int>(code);
    }

    bool AnyStateFileType() const
    {
        // One key of one state is enough for true, so false means that no state has either half
        // registered.
        for (const char* state : kStates)
            if (RegDefault(std::string(".") + state) != "<none>" ||
                RegDefault(std::string(state) + ".file\\DefaultIcon") != "<none>")
                return true;
        return false;
    }

    testbed::TempFolder m_Folder;
    std::string m_strModule;
    int m_nHosts = 0;
};

TEST_F(HostVersion, DecidesBetweenIconsAndRegisteredFileTypes)
{
    const struct {
        const char* version;
        DWORD dwMS;
        DWORD dwLS;
        bool bIcons;
    } cases[] = {
        {"4.0.0.0", 0x00040000, 0x00000000, false},  {"5.5.0.0", 0x00050005, 0x00000000, false},
        {"5.5.0.1", 0x00050005, 0x00000001, true},   {"5.5.1.0", 0x00050005, 0x00010000, true},
        {"5.6.0.0", 0x00050006, 0x00000000, false},  {"5.65535.65535.65535", 0x0005FFFF, 0xFFFFFFFF, false},
        {"6.0.0.0", 0x00060000, 0x00000000, true},   {"7.5.0.0", 0x00070005, 0x00000000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // Keys left by the previous case would fail a case that expects icons.
        DeleteStateFileTypes();
        EXPECT_EQ(RunHost(true, c.dwMS, c.dwLS), c.bIcons ? 0 : 1);
        EXPECT_EQ(AnyStateFileType(), !c.bIcons);
    }
}

TEST_F(HostVersion, HostWithoutVersionResourceGetsIconsAndNoRegistryWrites)
{
    EXPECT_EQ(RunHost(false), 0);
    EXPECT_FALSE(AnyStateFileType());
}

TEST_F(HostVersion, OldHostGetsEveryStateAsFileTypeWithTheServiceIcon)
{
    // An earlier registration is overwritten.
    ::SHSetValueA(HKEY_CLASSES_ROOT, ".Paused", nullptr, REG_SZ, "stale", 6);
    ::SHSetValueA(HKEY_CLASSES_ROOT, "Paused.file\\DefaultIcon", nullptr, REG_SZ, "stale", 6);

    ASSERT_EQ(RunHost(true, 0x00050005, 0), 1);
    for (const char* state : kStates) {
        SCOPED_TRACE(state);
        EXPECT_EQ(RegDefault(std::string(".") + state), std::string(state) + ".file");
        std::string icon = RegDefault(std::string(state) + ".file\\DefaultIcon");
        // Compared without regard to case, as Windows paths are. The value is the path of this
        // test's module copy followed by icon index 1.
        EXPECT_EQ(::lstrcmpiA(icon.c_str(), (m_strModule + ",1").c_str()), 0) << icon;
    }
}

} // namespace
