// The reasons the wrapper gives: one line with the time in the AppStderr log
// and an event of the source "runwrap". Wine keeps no event log, so the
// event calls are caught at the import boundary.
#include "RunwrapFixture.h"
#include "runwrap/Reasons.h"
#include "support/ImportPatch.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace wraptest {
namespace {

// Checks where a reported reason ends up. The first test swaps three event log imports of the
// running test program for fakes that record into g_event, reports one reason to a log file that
// already holds half a line, and compares the record and the file's bytes. The second starts a
// real service and follows the registry to the file that holds the event texts. The fakes share
// g_event, so it is cleared right before the report.
struct SeenEvent {
    std::string strSource;
    WORD wType = 0;
    DWORD dwId = 0;
    std::vector<std::string> strings; // UTF-8
    int nOpen = 0;
};
SeenEvent g_event;
// A mark that is compared and never dereferenced: the fakes know by it the handle that the open
// gave out.
const HANDLE kSource = reinterpret_cast<HANDLE>(0x5151);

HANDLE WINAPI FakeRegisterEventSource(LPCWSTR server, LPCWSTR source)
{
    g_event.strSource = source ? U8(source) : "";
    ++g_event.nOpen;
    // A call that names a server gets null, so FakeReportEvent would refuse that handle and record
    // nothing.
    return server ? nullptr : kSource;
}

BOOL WINAPI FakeReportEvent(HANDLE source, WORD type, WORD, DWORD id, PSID, WORD count, DWORD, LPCWSTR* strings,
                            LPVOID)
{
    if (source != kSource)
        return FALSE;
    g_event.wType = type;
    g_event.dwId = id;
    for (WORD i = 0; i < count; ++i)
        g_event.strings.push_back(U8(strings[i]));
    return TRUE;
}

BOOL WINAPI FakeDeregisterEventSource(HANDLE source)
{
    // The comparison adds up as 1 or 0, so closing some other handle leaves nOpen at 1 and the
    // test sees it.
    g_event.nOpen -= source == kSource;
    return TRUE;
}

TEST(RunwrapReasons, GoToTheLogWithTheTimeAndToTheEventLog)
{
    HMODULE self = ::GetModuleHandleA(nullptr);
    testbed::ImportPatch open(self, "advapi32.dll", "RegisterEventSourceW",
                              reinterpret_cast<const void*>(&FakeRegisterEventSource));
    testbed::ImportPatch report(self, "advapi32.dll", "ReportEventW", reinterpret_cast<const void*>(&FakeReportEvent));
    testbed::ImportPatch close(self, "advapi32.dll", "DeregisterEventSource",
                               reinterpret_cast<const void*>(&FakeDeregisterEventSource));
    ASSERT_TRUE(open.active() && report.active() && close.active());
    testbed::TempFolder folder;
    std::string path = folder.File("err.log");
    {
        corvel::runwrap::LogFile log(W(path), {});
        ASSERT_EQ(log.Open(), 0u);
        // 11 characters with no line end, so the report has to break the line itself before its
        // time.
        log.Write("half a line", 11);
        corvel::runwrap::ReasonLog reasons(L"MySvc");
        reasons.SetLog(&log);
        g_event = {};
        reasons.Report(corvel::runwrap::Reason::ForcedStop, EVENTLOG_WARNING_TYPE, L"the application was ended");
    }
    EXPECT_EQ(g_event.strSource, "runwrap");
    EXPECT_EQ(g_event.wType, EVENTLOG_WARNING_TYPE);
    EXPECT_EQ(g_event.dwId, static_cast<DWORD>(corvel::runwrap::Reason::ForcedStop));
    EXPECT_EQ(g_event.strings, std::vector<std::string>{"Service MySvc: the application was ended"});
    EXPECT_EQ(g_event.nOpen, 0) << "the event source is left open";

    // The line starts on a line of its own, after the application's half.
    std::string text = testbed::ReadFileBytes(path);
    // 11 for the half line, 2 for its line end, 19 for the time and 37 for the text make 69 bytes;
    // the time thus starts at 13 and the text at 32.
    ASSERT_EQ(text.size(), 11 + 2 + 19 + std::string(" runwrap: the application was ended\r\n").size()) << text;
    EXPECT_EQ(text.substr(0, 13), "half a line\r\n");
    EXPECT_EQ(text.substr(32), " runwrap: the application was ended\r\n");
    const std::string stamp = text.substr(13, 19);
    for (size_t i = 0; i < stamp.size(); ++i) {
        // The time changes from run to run, so its shape is compared: 0000-00-00 00:00:00, where 0
        // stands for a digit.
        char expected = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
        if (expected == '0')
            EXPECT_TRUE(stamp[i] >= '0' && stamp[i] <= '9') << stamp;
        else
            EXPECT_EQ(stamp[i], expected) << stamp;
    }
}

// The service names runwrap.exe as the source's message file, and each
// event's text in that file is its one string.
TEST_F(Runwrap, EventsHaveTheirTextInTheWrappersMessageTable)
{
    WrappedService service(AppValues(""));
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false));
    corvel::UniqueKey key;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, corvel::runwrap::kEventSourceKey, 0, KEY_QUERY_VALUE, key.put()),
              ERROR_SUCCESS);
    char file[MAX_PATH] = {};
    DWORD size = sizeof(file), type = 0;
    ASSERT_EQ(::RegQueryValueExA(key.get(), "EventMessageFile", nullptr, &type, reinterpret_cast<BYTE*>(file), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_TRUE(SamePath(file, WrapperPath())) << file;

    corvel::UniqueLibrary messages(::LoadLibraryExA(file, nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(messages) << ::GetLastError();
    for (auto reason : {corvel::runwrap::Reason::StartFailed, corvel::runwrap::Reason::Exited,
                        corvel::runwrap::Reason::Restarting, corvel::runwrap::Reason::ForcedStop}) {
        DWORD_PTR strings[] = {reinterpret_cast<DWORD_PTR>("Service X: what happened")};
        char text[256] = {};
        // The array flag makes the call read the last argument as an array of values, not as a
        // va_list. On failure n is 0, the text is empty and the comparison below fails.
        DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, messages.get(),
                                   static_cast<DWORD>(reason), 0x409, text, sizeof(text),
                                   reinterpret_cast<va_list*>(strings));
        // The expected text has 24 characters; what the table puts after it, such as a line end,
        // is cut off.
        EXPECT_EQ(std::string(text, n).substr(0, 24), "Service X: what happened") << static_cast<int>(reason);
    }
}

} // namespace
} // namespace wraptest
