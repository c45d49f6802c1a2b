#include "plugin/FsPluginApi.h"
#include "support/Paths.h"
#include "support/TestService.h"
#include "support/Ui.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The host's entry points in ordinal order.
const char* const kEntryPoints[] = {"FsGetDefRootName", "FsInit",     "FsFindFirst",   "FsFindNext",
                                    "FsFindClose",      "FsGetFile",  "FsPutFile",     "FsDeleteFile",
                                    "FsRemoveDir",      "FsExecuteFile", "FsExtractCustomIcon"};
// Their decorated names in ordinal order, from 12.
const char* const kDecorated[] = {"_FsDeleteFile@4",     "_FsExecuteFile@12", "_FsExtractCustomIcon@12",
                                  "_FsFindClose@4",      "_FsFindFirst@8",    "_FsFindNext@8",
                                  "_FsGetDefRootName@8", "_FsGetFile@16",     "_FsInit@16",
                                  "_FsPutFile@12",       "_FsRemoveDir@4"};

// The module is loaded by the member initializer, before SetUp, which merely checks the result. A
// failed check there skips the test body but TearDown still runs, hence its null test.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(m_module, nullptr) << ::GetLastError(); }
    void TearDown() override
    {
        if (m_module)
            ::FreeLibrary(m_module);
    }

    // The cast is unchecked: F must match the real signature, including __stdcall, or a 32-bit
    // call would unbalance the stack. An absent name gives null, so callers assert before calling.
    template <class F>
    F Export(const char* name) const
    {
        return reinterpret_cast<F>(::GetProcAddress(m_module, name));
    }

    HMODULE m_module = ::LoadLibraryA(testbed::ModulePath().c_str());
};

// Plain function pointers carry no context, so the three callbacks count into one global. A test
// that uses it must reset it first.
int g_nCallbackCalls = 0;
int __stdcall CountProgress(int, char*, char*, int) { return ++g_nCallbackCalls, 0; }
void __stdcall CountLog(int, int, char*) { ++g_nCallbackCalls; }
BOOL __stdcall CountRequest(int, int, char*, char*, char*, int) { return ++g_nCallbackCalls, FALSE; }

} // namespace

TEST(Module, LoadsAndNamesItsRoot)
{
    HMODULE module = ::LoadLibraryA(testbed::ModulePath().c_str());
    ASSERT_NE(module, nullptr) << ::GetLastError();
    auto getRoot = reinterpret_cast<void(__stdcall*)(char*, int)>(::GetProcAddress(module, "FsGetDefRootName"));
    ASSERT_NE(getRoot, nullptr);
    // Filled beforehand so that a call which writes nothing is noticed.
    char name[32] = "untouched";
    getRoot(name, sizeof(name));
    EXPECT_STREQ(name, "Corvel");
    ::FreeLibrary(module);
}

TEST_F(ModuleTest, ExportsEveryEntryPointAtItsOrdinal)
{
    for (size_t i = 0; i < std::size(kEntryPoints); ++i) {
        FARPROC plain = ::GetProcAddress(m_module, kEntryPoints[i]);
        // Without this stop, a missing name and a missing ordinal would both give null and compare
        // equal below.
        ASSERT_NE(plain, nullptr) << kEntryPoints[i];
        // MAKEINTRESOURCEA makes GetProcAddress look up a number instead of a name. FsFindFirst,
        // at index 2, must be ordinal 3.
        EXPECT_EQ(::GetProcAddress(m_module, MAKEINTRESOURCEA(i + 1)), plain) << kEntryPoints[i];
    }
}

// The UTF-16 entry points a current host calls, after the 8-bit ones.
TEST_F(ModuleTest, ExportsTheWideEntryPointsBesideTheEightBitOnes)
{
    const char* const wide[] = {"FsInitW",        "FsFindFirstW",       "FsFindNextW",        "FsGetFileW",
                                "FsPutFileW",     "FsDeleteFileW",      "FsRemoveDirW",       "FsExecuteFileW",
                                "FsExtractCustomIconW", "FsSetDefaultParams"};
    // The eleven plain names take ordinals 1 to 11. In 32-bit code the eleven decorated names
    // follow as 12 to 22, so the wide ones start at 23; 64-bit code has no decorated names and
    // they start at 12.
    const UINT first = sizeof(void*) == 8 ? 12 : 23;
    for (size_t i = 0; i < std::size(wide); ++i) {
        FARPROC function = ::GetProcAddress(m_module, wide[i]);
        ASSERT_NE(function, nullptr) << wide[i];
        EXPECT_EQ(::GetProcAddress(m_module, MAKEINTRESOURCEA(first + i)), function) << wide[i];
        // Dropping the last letter turns FsInitW into FsInit, which must be a different function.
        // FsSetDefaultParams has no W to drop; if the shortened name is not exported, the lookup
        // gives null and the check holds.
        EXPECT_NE(function, ::GetProcAddress(m_module, std::string(wide[i]).substr(0, std::strlen(wide[i]) - 1).c_str()))
            << wide[i] << " is the 8-bit function";
    }
}

TEST_F(ModuleTest, DecoratedNamesLeadToTheSameFunctions)
{
    if (sizeof(void*) == 8)
        GTEST_SKIP() << "64-bit code has no stdcall decoration";
    for (size_t i = 0; i < std::size(kDecorated); ++i) {
        std::string decorated = kDecorated[i];
        // In "_FsInit@16" the @ is at index 7, so six characters are taken from index 1: "FsInit".
        std::string plain = decorated.substr(1, decorated.find('@') - 1);
        FARPROC function = ::GetProcAddress(m_module, kDecorated[i]);
        ASSERT_NE(function, nullptr) << decorated;
        EXPECT_EQ(function, ::GetProcAddress(m_module, plain.c_str())) << decorated;
        // This table is alphabetical, unlike the plain one: FsInit is at index 8 and so has
        // ordinal 20 here, besides its plain ordinal 2.
        EXPECT_EQ(function, ::GetProcAddress(m_module, MAKEINTRESOURCEA(i + 12))) << decorated;
    }
}

TEST_F(ModuleTest, RootNameIsCutToTheBuffer)
{
    auto getRoot = Export<void(__stdcall*)(char*, int)>("FsGetDefRootName");
    ASSERT_NE(getRoot, nullptr);
    struct Case {
        int size;
        // The size counts the terminator: 7 just holds the six letters, 6 loses one, 1 leaves room
        // for the terminator alone, and 0 must leave the buffer as it was.
        const char* expected;
    } cases[] = {{260, "Corvel"}, {7, "Corvel"}, {6, "Corve"}, {4, "Cor"}, {1, ""}, {0, "untouched"}};
    for (const Case& c : cases) {
        char name[32] = "untouched";
        getRoot(name, c.size);
        EXPECT_STREQ(name, c.expected) << c.size;
    }
}

TEST_F(ModuleTest, InitReturnsZeroAndNeverCallsTheHost)
{
    auto init = Export<int(__stdcall*)(int, FsProgressProc, FsLogProc, FsRequestProc)>("FsInit");
    ASSERT_NE(init, nullptr);
    g_nCallbackCalls = 0;
    EXPECT_EQ(init(3, CountProgress, CountLog, CountRequest), 0);
    // A second call on the same loaded module, this time without callbacks, must succeed too.
    EXPECT_EQ(init(0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(g_nCallbackCalls, 0);
}

namespace {

struct Put {
    int(__stdcall* call)(char*, char*, int);
    std::string local, remote;
    int result = 0;
};

DWORD WINAPI RunPut(void* p)
{
    auto* put = static_cast<Put*>(p);
    put->result = put->call(put->local.data(), put->remote.data(), 0);
    return 0;
}

} // namespace

TEST_F(ModuleTest, FindCloseDoesNothingAndPutFileOfAProgramIsRefused)
{
    auto findClose = Export<int(__stdcall*)(HANDLE)>("FsFindClose");
    auto putFile = Export<int(__stdcall*)(char*, char*, int)>("FsPutFile");
    ASSERT_NE(findClose, nullptr);
    ASSERT_NE(putFile, nullptr);
    for (HANDLE handle : {HANDLE(nullptr), INVALID_HANDLE_VALUE, HANDLE(0x1234)})
        EXPECT_EQ(findClose(handle), 0);

    // A program is no service's definition: refused with a message and an
    // error result, never success for nothing.
    const std::string name = testbed::UniqueServiceName("put");
    Put put{putFile, testbed::ProgramPath("testsvc"), "\\"};
    put.remote += name;
    DWORD threadId = 0;
    HANDLE thread = ::CreateThread(nullptr, 0, RunPut, &put, 0, &threadId);
    ASSERT_NE(thread, nullptr);
    HWND box = testbed::WaitForWindow("#32770", "Corvel 2.4", threadId, 15000);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(testbed::ControlText(box, 0xFFFF).find("testsvc.exe"), std::string::npos);
    testbed::PressButton(box, IDOK);
    ASSERT_EQ(::WaitForSingleObject(thread, 15000), WAIT_OBJECT_0);
    ::CloseHandle(thread);
    EXPECT_EQ(put.result, FS_FILE_NOTSUPPORTED);
    SC_HANDLE manager = ::OpenSCManagerA(nullptr, nullptr, GENERIC_READ);
    ASSERT_NE(manager, nullptr);
    SC_HANDLE service = ::OpenServiceA(manager, name.c_str(), SERVICE_QUERY_STATUS);
    EXPECT_EQ(service, nullptr) << "no service was created";
    if (service)
        ::CloseServiceHandle(service);
    ::CloseServiceHandle(manager);
}

TEST_F(ModuleTest, DeleteFileReportsSuccessAndDeletesNothing)
{
    auto deleteFile = Export<BOOL(__stdcall*)(char*)>("FsDeleteFile");
    ASSERT_NE(deleteFile, nullptr);
    testbed::TestService service;
    ASSERT_TRUE(service.valid());
    // Tries the display name, the service name and the bare root.
    for (const std::string& path : {"\\" + service.DisplayName(), "\\" + service.Name(), std::string("\\")}) {
        // The function takes a non-const char*, so each path is passed as a writable copy.
        std::string text = path;
        EXPECT_EQ(deleteFile(text.data()), TRUE) << path;
    }
    EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_STOPPED)) << "the service is still registered";
}
