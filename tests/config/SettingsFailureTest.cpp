// Saves that cannot complete, saves without a temporary file, and a thread
// without COM. What Wine cannot bring about (no temporary file, a failing
// replace, an uninitialised apartment) is injected at the import boundary.
#include "SettingsFixture.h"
#include "support/ImportPatch.h"

#include <objbase.h>

#include <functional>
#include <memory>
#include <thread>

namespace {

using Names = std::vector<std::string>;
using Guard = std::shared_ptr<void>;

// Has line ends but neither settings nor hot keys, so a comparison of the bytes shows whether a
// save touched it.
const char kOldFile[] = "<?xml version=\"1.0\"?>\n<corvel><machines><item>OLD</item></machines></corvel>\n";

// Where UnwritableTempFile gets its answer, since a replaced import cannot be given an extra
// argument. Set it before the patch goes in.
std::string g_strTempTarget;

// GetTempFileNameW reports failure by returning 0, so the save learns at once that it gets no
// temporary file.
UINT WINAPI NoTempFile(LPCWSTR, LPCWSTR, UINT, LPWSTR)
{
    ::SetLastError(ERROR_ACCESS_DENIED);
    return 0;
}

// A temporary name in a folder that does not exist: the document cannot be
// written there.
UINT WINAPI UnwritableTempFile(LPCWSTR, LPCWSTR, UINT, LPWSTR pszTempFile)
{
    std::wstring path = corvel::AnsiToWide(g_strTempTarget);
    ::lstrcpynW(pszTempFile, path.c_str(), MAX_PATH);
    // Any value but 0 means success, so the save goes on with this name and fails only when it
    // writes the document.
    return 1;
}

BOOL WINAPI MoveFails(LPCWSTR, LPCWSTR, DWORD)
{
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// Touches neither file, so the temporary file still exists afterwards and the save has to remove
// it.
BOOL WINAPI ReplaceFails(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID)
{
    ::SetLastError(ERROR_UNABLE_TO_REMOVE_REPLACED);
    return FALSE;
}

HRESULT WINAPI NoXmlEngine(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID* ppv)
{
    *ppv = nullptr;
    return REGDB_E_CLASSNOTREG;
}

// Installs a replacement for one import of this program and keeps it until the last copy of the
// guard is gone. The shared pointer remembers the real type, so destroying it as a Guard still
// removes the patch. The cast hides the signature from the compiler: a replacement must match its
// import exactly, calling convention included.
template <class F>
Guard Patch(const char* dll, const char* function, F replacement)
{
    auto patch = std::make_shared<testbed::ImportPatch>(::GetModuleHandleA(nullptr), dll, function,
                                                        reinterpret_cast<const void*>(replacement));
    EXPECT_TRUE(patch->active()) << function;
    return patch;
}

// The arrange function sets up one fault and returns the guard that holds it in place. A fault
// that lives in the file itself, such as an attribute, returns an empty guard.
struct SaveFault {
    const char* name;
    std::function<Guard(const std::string& file, const std::string& folder)> arrange;
};

class SettingsSaveFaultTest : public SettingsFileTest, public ::testing::WithParamInterface<SaveFault> {};

TEST_P(SettingsSaveFaultTest, LeavesThePreviousFileAsItWas)
{
    Write(kOldFile);
    CPluginConfig config;
    // Nothing was loaded, so memory holds NEW alone and a save that got through would visibly
    // replace OLD.
    config.AddComputer(L"NEW");
    {
        // The inner scope ends the fault before the file is read back; a locked target could not
        // be opened while the guard lives.
        Guard guard = GetParam().arrange(m_strFile, m_folder.Path());
        EXPECT_FALSE(config.SaveTo(Path()));
    }
    ::SetFileAttributesA(m_strFile.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(testbed::ReadFileBytes(m_strFile), kOldFile);
    EXPECT_EQ(m_folder.Names(), Names{"corvel.cfg"}) << "no temporary file is left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SettingsSaveFaultTest,
    ::testing::Values(
        SaveFault{"TargetLocked",
                  [](const std::string& file, const std::string&) {
                      // A share mode of 0 keeps everyone else from opening the file, even for
                      // reading, until this handle is closed by the guard.
                      HANDLE locked = ::CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                      EXPECT_NE(locked, INVALID_HANDLE_VALUE);
                      return Guard(locked, ::CloseHandle);
                  }},
        SaveFault{"TargetReadOnly",
                  [](const std::string& file, const std::string&) {
                      EXPECT_TRUE(::SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
                      return Guard();
                  }},
        SaveFault{"NoTemporaryFileAndTargetLocked",
                  [](const std::string& file, const std::string&) {
                      HANDLE locked = ::CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                      EXPECT_NE(locked, INVALID_HANDLE_VALUE);
                      auto patch = Patch("kernel32.dll", "GetTempFileNameW", NoTempFile);
                      // The deleter captures the patch, so the lock and the missing temporary file
                      // last equally long. Without the capture the patch would end when this
                      // function returns.
                      return Guard(locked, [patch](HANDLE h) { ::CloseHandle(h); });
                  }},
        SaveFault{"ReplaceFails",
                  [](const std::string&, const std::string&) {
                      auto replace = std::make_shared<testbed::ProcAddressPatch>(
                          ::GetModuleHandleA(nullptr), "ReplaceFileW", reinterpret_cast<const void*>(ReplaceFails));
                      EXPECT_TRUE(replace->active());
                      // The move has to fail along with the replace: a save that fell back from
                      // one to the other would otherwise still succeed.
                      auto move = Patch("kernel32.dll", "MoveFileExW", MoveFails);
                      // The deleter frees nothing itself. Its captures own both patches, and they
                      // go when the guard does.
                      return Guard(replace.get(), [replace, move](void*) {});
                  }},
        SaveFault{"NoXmlEngine",
                  [](const std::string&, const std::string&) {
                      return Patch("ole32.dll", "CoCreateInstance", NoXmlEngine);
                  }}),
    [](const ::testing::TestParamInfo<SaveFault>& info) { return std::string(info.param.name); });

// Where the folder lets only the settings file itself be written, no file
// can be made beside it: the old file is written in place and keeps its
// attributes.
struct NoTempCase {
    const char* name;
    std::function<Guard(const std::string& folder)> arrange;
};

class SettingsInPlaceTest : public SettingsFileTest, public ::testing::WithParamInterface<NoTempCase> {};

TEST_P(SettingsInPlaceTest, WritesTheOldFileInPlace)
{
    Write(kOldFile);
    // Hidden is the demanding attribute: opening a hidden file with CREATE_ALWAYS is refused
    // unless the same attribute is passed, so writing in place has to respect what is there.
    const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(::SetFileAttributesA(m_strFile.c_str(), attributes));
    CPluginConfig config;
    // The load brings OLD into memory, so the expected list shows both the old entry and the new
    // one.
    ASSERT_TRUE(config.LoadFrom(Path()));
    config.AddComputer(L"NEW");
    {
        Guard guard = GetParam().arrange(m_folder.Path());
        EXPECT_TRUE(config.SaveTo(Path()));
    }
    EXPECT_EQ(Saved(), DefaultsFile("<machines><item>OLD</item><item>NEW</item></machines>"));
    EXPECT_EQ(::GetFileAttributesA(m_strFile.c_str()), attributes);
    EXPECT_EQ(m_folder.Names(), Names{"corvel.cfg"}) << "no temporary file is left behind";
}

INSTANTIATE_TEST_SUITE_P(NoTemporaryFile, SettingsInPlaceTest,
                         ::testing::Values(NoTempCase{"NotCreated",
                                                      [](const std::string&) {
                                                          return Patch("kernel32.dll", "GetTempFileNameW", NoTempFile);
                                                      }},
                                           NoTempCase{"NotWritable",
                                                      [](const std::string& folder) {
                                                          // The folder path already ends in a separator. No
                                                          // folder of that name is made, so opening a file in
                                                          // it fails.
                                                          g_strTempTarget = folder + "missing\\cfg1.tmp";
                                                          return Patch("kernel32.dll", "GetTempFileNameW",
                                                                       UnwritableTempFile);
                                                      }}),
                         [](const ::testing::TestParamInfo<NoTempCase>& info) { return std::string(info.param.name); });

// The replace keeps what the user gave the old file.
TEST_F(SettingsFileTest, TheReplacedFileKeepsItsAttributes)
{
    Write(kOldFile);
    const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(::SetFileAttributesA(m_strFile.c_str(), attributes));
    CPluginConfig config;
    // No patch is in place, so this takes the ordinary way through a temporary file. Without a
    // load the saved list holds NEW alone.
    config.AddComputer(L"NEW");
    ASSERT_TRUE(config.SaveTo(Path()));
    EXPECT_EQ(Saved(), DefaultsFile("<machines><item>NEW</item></machines>"));
    EXPECT_EQ(::GetFileAttributesA(m_strFile.c_str()), attributes);
}

TEST_F(SettingsFileTest, WithoutAnXmlEngineTheDefaultsStay)
{
    Write(kOldFile);
    Guard guard = Patch("ole32.dll", "CoCreateInstance", NoXmlEngine);
    CPluginConfig config;
    // The file is well formed, yet without the engine it cannot be read: the load reports failure
    // and OLD does not reach the list.
    EXPECT_FALSE(config.LoadFrom(Path()));
    EXPECT_TRUE(config.m_Computers.empty());
}

// COM as a thread that never initialised it sees it: the document cannot be
// created until the thread initialises COM, which the fakes count.
struct ComCounts {
    // A running balance that goes up and down, while the two fields below only rise. Plain
    // integers are enough because the main thread just waits in join while the worker uses COM.
    int apartments = 0;
    int initialised = 0;
    int uninitialised = 0;
};
ComCounts g_Com;
testbed::ImportPatch* g_pCreatePatch = nullptr;
testbed::ImportPatch* g_pInitPatch = nullptr;
testbed::ImportPatch* g_pUninitPatch = nullptr;

HRESULT WINAPI CountingCreate(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* ppv)
{
    // The balance stands in for the state of the thread: until a CoInitializeEx has succeeded,
    // creation fails as it does on a thread without COM. Only one thread per test uses COM, so one
    // shared count is enough.
    if (g_Com.apartments == 0) {
        *ppv = nullptr;
        return CO_E_NOTINITIALIZED;
    }
    return g_pCreatePatch->original<decltype(&::CoCreateInstance)>()(clsid, outer, context, iid, ppv);
}

HRESULT WINAPI CountingInit(LPVOID reserved, DWORD model)
{
    HRESULT hr = g_pInitPatch->original<decltype(&::CoInitializeEx)>()(reserved, model);
    // S_FALSE, the answer when COM was already there, counts as success too and needs its own
    // CoUninitialize. A refused change of the threading model does not, so it is left out.
    if (SUCCEEDED(hr)) {
        ++g_Com.apartments;
        ++g_Com.initialised;
    }
    return hr;
}

void WINAPI CountingUninit()
{
    --g_Com.apartments;
    ++g_Com.uninitialised;
    g_pUninitPatch->original<decltype(&::CoUninitialize)>()();
}

// Runs `work` on a thread of its own, with COM initialised first or not, and
// says whether COM was still initialised on that thread afterwards.
bool RunOnThread(bool initialiseFirst, const std::function<void()>& work)
{
    bool stillInitialised = false;
    std::thread thread([&] {
        if (initialiseFirst)
            ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        work();
        // S_FALSE: the thread already had COM.
        HRESULT probe = g_pInitPatch->original<decltype(&::CoInitializeEx)>()(nullptr, COINIT_APARTMENTTHREADED);
        // The probe bypasses the counters, so they show only what the work and the test did. S_OK
        // here would mean that the probe itself was the first to initialise COM.
        stillInitialised = probe == S_FALSE;
        // Even S_FALSE took a reference, which is given back here so the probe leaves the balance
        // as it was.
        if (SUCCEEDED(probe))
            g_pUninitPatch->original<decltype(&::CoUninitialize)>()();
        if (initialiseFirst)
            ::CoUninitialize();
    });
    // After the join the result, the counters and whatever the work stored can be read without a
    // lock.
    thread.join();
    return stillInitialised;
}

class SettingsComTest : public SettingsFileTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        SettingsFileTest::SetUp();
        // The counts are global and outlive a test, so each test starts them at zero. The pointers
        // must be set before the worker starts, because the replacements call the real functions
        // through them.
        g_Com = {};
        g_pCreatePatch = &m_create;
        g_pInitPatch = &m_init;
        g_pUninitPatch = &m_uninit;
        ASSERT_TRUE(m_create.active() && m_init.active() && m_uninit.active());
    }

    // Declared ahead of the patches because members are initialised in order of declaration and
    // each patch uses it.
    HMODULE self = ::GetModuleHandleA(nullptr);
    testbed::ImportPatch m_create{self, "ole32.dll", "CoCreateInstance", reinterpret_cast<const void*>(CountingCreate)};
    testbed::ImportPatch m_init{self, "ole32.dll", "CoInitializeEx", reinterpret_cast<const void*>(CountingInit)};
    testbed::ImportPatch m_uninit{self, "ole32.dll", "CoUninitialize", reinterpret_cast<const void*>(CountingUninit)};
};

TEST_P(SettingsComTest, LoadAndSaveWorkAndLeaveTheThreadsComAsTheyFoundIt)
{
    const bool threadHasCom = GetParam();
    Write(kOldFile);
    CPluginConfig config;
    // Results are stored by the worker and checked on the main thread after the join.
    bool loaded = false;
    bool saved = false;
    bool comAfter = RunOnThread(threadHasCom, [&] {
        loaded = config.LoadFrom(Path());
        config.AddComputer(L"NEW");
        saved = config.SaveTo(Path());
    });

    EXPECT_TRUE(loaded);
    EXPECT_TRUE(saved);
    EXPECT_EQ(config.m_Computers, (Computers{L"OLD", L"NEW"}));
    EXPECT_EQ(Saved(), DefaultsFile("<machines><item>OLD</item><item>NEW</item></machines>"));
    EXPECT_EQ(comAfter, threadHasCom);
    // The test's own initialisation is counted too.
    int own = threadHasCom ? 1 : 0;
    // On a thread without COM both operations initialise it themselves, 2 - 0 = 2. On a thread
    // that has it the count is the test's own, 1 - 1 = 0, so neither took a further reference.
    EXPECT_EQ(g_Com.initialised - own, threadHasCom ? 0 : 2) << "once for the load, once for the save";
    // Every successful initialisation needs its counterpart: 2 and 2 without COM, 1 and 1 with it.
    EXPECT_EQ(g_Com.uninitialised, g_Com.initialised);
}

INSTANTIATE_TEST_SUITE_P(Threads, SettingsComTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ComInitialised" : "ComNotInitialised");
                         });

} // namespace
