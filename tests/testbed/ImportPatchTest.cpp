// Import patches on the real module and on the test program itself: the
// import table entry changes, calls go to the replacement, and everything is
// put back.
#include "platform/Handles.h"
#include "support/ImportPatch.h"
#include "support/Paths.h"

#include <gtest/gtest.h>

#include <cstring>

using corvel::UniqueLibrary;
using testbed::FindImportSlot;
using testbed::ImportPatch;
using testbed::ProcAddressPatch;

namespace {

using GetDefRootNameFn = void(WINAPI*)(char*, int);
using GetProcAddressFn = FARPROC(WINAPI*)(HMODULE, LPCSTR);

// Ignores its source and writes "patched", cut to `size` with its terminator, so that the text a
// caller ends up with shows which function its call reached.
LPSTR WINAPI FakeCopy(LPSTR target, LPCSTR, int size)
{
    ::lstrcpynA(target, "patched", size);
    return target;
}

UINT WINAPI FakeOemCodePage() { return 4242; }

// The tests compare its address and never call it, so neither its parameters nor its result
// matter.
BOOL WINAPI FakeQueryConfig2(SC_HANDLE, DWORD, BYTE*, DWORD, DWORD*) { return FALSE; }

// The compiler takes import entries for constants: a function that has loaded
// one keeps it, so the calls that must see a patch sit in functions of their
// own.
__attribute__((noinline)) UINT OemCodePage() { return ::GetOEMCP(); }
__attribute__((noinline)) FARPROC LookUp(HMODULE module, const char* name)
{
    return ::GetProcAddress(module, name);
}

// What an ordinary lookup gives for the function, to compare with the contents of an import slot.
// The DLL must be loaded already, since GetModuleHandleA loads nothing.
void* Address(const char* dll, const char* function)
{
    return reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA(dll), function));
}

// Loads the built module afresh for each test. A failed load ends the test in SetUp, before its
// body could use a null module.
class LoadedModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_module.reset(::LoadLibraryA(testbed::ModulePath().c_str()));
        ASSERT_TRUE(m_module) << ::GetLastError();
    }
    // Asks the module for its root name through its export. The module fills the buffer by way of
    // its lstrcpynA import, so the returned text tells whether a patch of that entry is in force.
    std::string RootName()
    {
        auto get = reinterpret_cast<GetDefRootNameFn>(::GetProcAddress(m_module.get(), "FsGetDefRootName"));
        char name[32] = {};
        get(name, sizeof(name));
        return name;
    }
    UniqueLibrary m_module;
};

} // namespace

TEST_F(LoadedModule, PatchReplacesTheImportAndPutsItBack)
{
    void** slot = FindImportSlot(m_module.get(), "kernel32.dll", "lstrcpynA");
    ASSERT_NE(slot, nullptr);
    // The slot is the address of the table entry, not of the function, so reading `*slot` again
    // later shows what the entry holds at that moment.
    void* real = *slot;
    EXPECT_EQ(real, Address("kernel32.dll", "lstrcpynA"));
    {
        ImportPatch patch(m_module.get(), "kernel32.dll", "lstrcpynA", reinterpret_cast<const void*>(&FakeCopy));
        ASSERT_TRUE(patch.active());
        EXPECT_EQ(*slot, reinterpret_cast<void*>(&FakeCopy));
        EXPECT_EQ(patch.original<void*>(), real);
        EXPECT_EQ(RootName(), "patched");
        {
            // Patches nest and end in reverse order.
            ImportPatch inner(m_module.get(), "KERNEL32.dll", "lstrcpynA", real);
            ASSERT_TRUE(inner.active());
            // The inner patch puts the real function over FakeCopy, so the module's own name comes
            // back. When it ends, the entry has to return to FakeCopy, the value it found, and not
            // to the function first imported.
            EXPECT_EQ(RootName(), "Corvel");
        }
        EXPECT_EQ(RootName(), "patched");
    }
    EXPECT_EQ(*slot, real);
    EXPECT_EQ(RootName(), "Corvel");
}

TEST_F(LoadedModule, MatchesTheDllWithoutRegardToCaseOrExtension)
{
    // The DLL name may differ in case or lack its extension, but "kernel32.dl" is no match. The
    // function name has to match exactly, so "lstrcpyna" is not found, nor is lstrcpynA under
    // another DLL.
    struct Case {
        const char* dll;
        const char* function;
        bool found;
    } cases[] = {
        {"KERNEL32.dll", "lstrcpynA", true},
        {"kernel32", "lstrcpynA", true},
        {"Kernel32.DLL", "lstrcpynA", true},
        {"advapi32.dll", "OpenSCManagerW", true},
        {"kernel32.dl", "lstrcpynA", false},
        {"user32.dll", "lstrcpynA", false},
        {"kernel32.dll", "lstrcpyna", false},
        {"kernel32.dll", "NoSuchFunction", false},
        {"nosuch.dll", "lstrcpynA", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dll) + "!" + c.function);
        void** slot = FindImportSlot(m_module.get(), c.dll, c.function);
        EXPECT_EQ(slot != nullptr, c.found);
        void* before = slot ? *slot : nullptr;
        {
            // The patched entry is not called in this block, so FakeCopy can be put in place of a
            // function with another signature, such as OpenSCManagerW. Where no slot exists, the
            // patch must report itself inactive.
            ImportPatch patch(m_module.get(), c.dll, c.function, reinterpret_cast<const void*>(&FakeCopy));
            EXPECT_EQ(patch.active(), c.found);
        }
        if (slot) {
            EXPECT_EQ(*slot, before);
        }
    }
}

// The module's own GetProcAddress, as the module calls it, answers the names
// asked for and passes every other lookup on.
TEST_F(LoadedModule, ProcAddressPatchAnswersTheModulesLookups)
{
    void** slot = FindImportSlot(m_module.get(), "kernel32.dll", "GetProcAddress");
    ASSERT_NE(slot, nullptr);
    void* real = *slot;
    HMODULE advapi = ::LoadLibraryA("advapi32.dll");
    // Looked up through the test program's own import, which the patches on the module leave
    // alone.
    void* openManager = reinterpret_cast<void*>(::GetProcAddress(advapi, "OpenSCManagerA"));
    {
        ProcAddressPatch missing(m_module.get(), "QueryServiceConfig2A", nullptr);
        ASSERT_TRUE(missing.active());
        // Read from the slot once the patch is in, so this is the replacement. The same pointer is
        // used again below, and must then answer for the second patch as well.
        auto lookUp = reinterpret_cast<GetProcAddressFn>(*slot);
        ::SetLastError(0);
        // The last error was set to 0 just before, so the code checked next comes from this
        // lookup, which has to fail the way a real missing export does.
        EXPECT_EQ(lookUp(advapi, "QueryServiceConfig2A"), nullptr);
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
        EXPECT_EQ(reinterpret_cast<void*>(lookUp(advapi, "OpenSCManagerA")), openManager);
        {
            ProcAddressPatch replaced(m_module.get(), "ChangeServiceConfig2A",
                                      reinterpret_cast<const void*>(&FakeQueryConfig2));
            ASSERT_TRUE(replaced.active());
            EXPECT_EQ(reinterpret_cast<void*>(lookUp(advapi, "ChangeServiceConfig2A")),
                      reinterpret_cast<void*>(&FakeQueryConfig2));
            EXPECT_EQ(lookUp(advapi, "QueryServiceConfig2A"), nullptr);
        }
        // With the inner patch gone, its name is passed on to the real lookup again, while the
        // outer one is still in force.
        EXPECT_EQ(reinterpret_cast<void*>(lookUp(advapi, "ChangeServiceConfig2A")),
                  reinterpret_cast<void*>(::GetProcAddress(advapi, "ChangeServiceConfig2A")));
    }
    EXPECT_EQ(*slot, real);
    ::FreeLibrary(advapi);
}

// White-box tests patch the test program itself: its own calls then reach the
// replacement, and the real function is reachable for everything else.
TEST(ImportPatch, PatchesTheTestProgramItself)
{
    HMODULE self = ::GetModuleHandleA(nullptr);
    UINT real = OemCodePage();
    {
        ImportPatch patch(self, "kernel32.dll", "GetOEMCP", reinterpret_cast<const void*>(&FakeOemCodePage));
        ASSERT_TRUE(patch.active());
        EXPECT_EQ(OemCodePage(), 4242u);
        EXPECT_EQ(patch.original<UINT(WINAPI*)()>()(), real);
    }
    EXPECT_EQ(OemCodePage(), real);

    HMODULE advapi = ::LoadLibraryA("advapi32.dll");
    // Shows that the function exists here, so that the null result under the patch can only come
    // from the patch.
    ASSERT_NE(LookUp(advapi, "QueryServiceConfig2A"), nullptr);
    {
        ProcAddressPatch missing(self, "QueryServiceConfig2A", nullptr);
        ASSERT_TRUE(missing.active());
        EXPECT_EQ(LookUp(advapi, "QueryServiceConfig2A"), nullptr);
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
        // A name that differs by its last character alone is still looked up for real.
        EXPECT_NE(LookUp(advapi, "QueryServiceConfigA"), nullptr);
    }
    EXPECT_NE(LookUp(advapi, "QueryServiceConfig2A"), nullptr);
    ::FreeLibrary(advapi);
}
