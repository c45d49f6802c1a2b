// A typed command asks the host to reread the panel once it has acted, and
// not when it only answered with help or a note.
#include "pages/PageBed.h"
#include "plugin/ServicePlugin.h"
#include "support/TestService.h"
#include "support/Ui.h"

#include <objbase.h>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The command on a thread of its own (the host's, with COM); every box it
// shows is answered OK. The number of rereads asked for.
int RereadsOf(const std::wstring& line, int& boxes)
{
    pagebed::HostRecorder host;
    std::wstring path = L"\\";
    std::wstring verb = L"quote " + line;
    testbed::UiThread thread([&] {
        HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        g_Plugin.ExecuteFile(nullptr, path.data(), verb.data());
        if (SUCCEEDED(hr))
            ::CoUninitialize();
    });
    boxes = 0;
    while (!thread.Wait(50)) {
        if (HWND box = testbed::FindTopWindow(testbed::kDialogClass, "Corvel 2.4", thread.ThreadId())) {
            ++boxes;
            testbed::PressButton(box, IDOK);
            testbed::WaitForWindowGone(box);
        }
    }
    thread.Join();
    return host.Rereads();
}

} // namespace

TEST(CommandReread, AfterEveryCommandThatActed)
{
    testbed::TestService service;
    ASSERT_TRUE(service.valid());
    struct Case {
        std::wstring line;
        int rereads;
        int boxes;
    };
    const Case cases[] = {
        {L"type disabled " + service.WName(), 1, 0},
        // A name that matches nothing is reported; the others are still done
        // and the panel reread.
        {L"type manual " + service.WName() + L" nothing_of_that_name", 1, 1},
        {L"add CORVELREREAD", 1, 0},
        {L"remove CORVELREREAD", 1, 0},
        {L"help", 0, 1},
        {L"frobnicate", 0, 1},
        {L"type", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.line));
        int boxes = 0;
        EXPECT_EQ(RereadsOf(c.line, boxes), c.rereads);
        EXPECT_EQ(boxes, c.boxes);
    }
}
