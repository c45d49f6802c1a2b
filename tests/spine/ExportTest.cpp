#include "plugin/FsPluginApi.h"
#include "support/Paths.h"

#include <gtest/gtest.h>

TEST(Module, LoadsAndNamesItsRoot)
{
    HMODULE module = ::LoadLibraryA(testbed::ModulePath().c_str());
    ASSERT_NE(module, nullptr) << ::GetLastError();
    auto getRoot = reinterpret_cast<void(__stdcall*)(char*, int)>(::GetProcAddress(module, "FsGetDefRootName"));
    ASSERT_NE(getRoot, nullptr);
    char name[32] = "untouched";
    getRoot(name, sizeof(name));
    EXPECT_STREQ(name, "Corvel");
    ::FreeLibrary(module);
}
