// The description and the delayed start that the columns read beside the
// listing, against the real service manager; the delay, which Wine does not
// keep, is answered at the import boundary as Windows would answer it.
#include "platform/Handles.h"
#include "service/ServiceExtras.h"
#include "support/ImportPatch.h"
#include "support/TestService.h"

#include <gtest/gtest.h>

namespace {

using corvel::UniqueScHandle;

UniqueScHandle OpenForQuery(const std::string& name)
{
    UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    return UniqueScHandle(::OpenServiceA(manager.get(), name.c_str(), SERVICE_QUERY_CONFIG));
}

void SetDescription(const std::string& name, const wchar_t* text)
{
    UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    UniqueScHandle service(::OpenServiceA(manager.get(), name.c_str(), SERVICE_CHANGE_CONFIG));
    SERVICE_DESCRIPTIONW description{const_cast<wchar_t*>(text)};
    ASSERT_TRUE(::ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &description));
}

// Windows' answer to the delayed-start level for a service configured with
// the delay: too small a block first, then the flag. Every other level goes
// to the system.
int g_delayedAsked = 0;
BOOL WINAPI DelayedQuery(SC_HANDLE service, DWORD level, BYTE* buffer, DWORD size, DWORD* needed)
{
    if (level != 3)
        return ::QueryServiceConfig2W(service, level, buffer, size, needed);
    ++g_delayedAsked;
    *needed = sizeof(BOOL);
    if (size < sizeof(BOOL)) {
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    *reinterpret_cast<BOOL*>(buffer) = TRUE;
    return TRUE;
}

} // namespace

TEST(ServiceExtras, DescriptionAsTheServiceManagerKeepsIt)
{
    testbed::TestService service;
    ASSERT_TRUE(service.valid());
    const wchar_t* const texts[] = {L"Keeps the Ω and the ß apart; печатает.", L""};
    corvel::HeapBuffer scratch;
    CServiceExtrasReader reader;
    for (const wchar_t* text : texts) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(text)));
        SetDescription(service.Name(), text);
        UniqueScHandle handle = OpenForQuery(service.Name());
        ASSERT_TRUE(handle);
        ServiceExtras extras;
        extras.description = L"left from before";
        extras.bDelayedStart = true;
        reader.Read(handle.get(), extras, scratch);
        EXPECT_EQ(extras.description, text);
        // Wine keeps no delay: the system refuses the level.
        EXPECT_FALSE(extras.bDelayedStart);
    }
}

TEST(ServiceExtras, DelayedStartWhereTheSystemReportsIt)
{
    testbed::TestService service("", "delayed", SERVICE_AUTO_START);
    ASSERT_TRUE(service.valid());
    SetDescription(service.Name(), L"delayed one");
    testbed::ProcAddressPatch patch(::GetModuleHandleA(nullptr), "QueryServiceConfig2W",
                                    reinterpret_cast<const void*>(&DelayedQuery));
    ASSERT_TRUE(patch.active());
    g_delayedAsked = 0;
    CServiceExtrasReader reader;
    corvel::HeapBuffer scratch;
    ServiceExtras extras;
    reader.Read(OpenForQuery(service.Name()).get(), extras, scratch);
    EXPECT_TRUE(extras.bDelayedStart);
    EXPECT_EQ(extras.description, L"delayed one");
    EXPECT_GE(g_delayedAsked, 1);
}

TEST(ServiceExtras, NothingWithoutTheFunctionOrTheService)
{
    testbed::TestService service;
    ASSERT_TRUE(service.valid());
    SetDescription(service.Name(), L"there");
    corvel::HeapBuffer scratch;
    ServiceExtras extras;
    {
        // Windows NT 4.0.
        testbed::ProcAddressPatch missing(::GetModuleHandleA(nullptr), "QueryServiceConfig2W", nullptr);
        CServiceExtrasReader reader;
        extras.description = L"old";
        reader.Read(OpenForQuery(service.Name()).get(), extras, scratch);
        EXPECT_EQ(extras.description, L"");
        EXPECT_FALSE(extras.bDelayedStart);
    }
    CServiceExtrasReader reader;
    extras.description = L"old";
    reader.Read(nullptr, extras, scratch);
    EXPECT_EQ(extras.description, L"");
}
