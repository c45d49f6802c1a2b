#include "ServiceSheetBed.h"

#include "config/PluginConfig.h"
#include "service/ServiceManager.h"
#include "ui/ServicePropertySheet.h"

#include <atomic>

void ServiceSheetTest::TearDown()
{
    g_Config.SetCurrentComputer(nullptr);
}

void ServiceSheetTest::ListServices(const char* computer)
{
    if (computer)
        g_Config.AddComputerUnique(computer);
    g_Config.SetCurrentComputer(computer);
    ASSERT_TRUE(g_ServiceManager.Open(computer, SC_MANAGER_ENUMERATE_SERVICE));
    g_ServiceManager.EnumServices();
    g_ServiceManager.Close();
}

bool ServiceSheetTest::WithSheet(const std::string& displayName, const Drive& drive)
{
    std::atomic<bool> shown{false};
    std::string caption = CServicePropertySheet::ServiceCaption(displayName.c_str());
    testbed::UiThread thread([&shown, displayName] {
        shown = CServicePropertySheet::ShowServiceSheet(displayName.c_str());
    });
    // A call that shows nothing ends at once.
    HWND hSheet = nullptr;
    testbed::WaitUntil(
        [&] {
            hSheet = sheetbed::WaitForSheet(caption.c_str(), thread.ThreadId(), 0);
            return hSheet || thread.Wait(0);
        },
        10000);
    m_pThread = &thread;
    drive(hSheet, thread.ThreadId());
    m_pThread = nullptr;
    EXPECT_TRUE(thread.Join(60000));
    return shown;
}

bool ServiceSheetTest::SheetClosed(DWORD timeoutMs) { return m_pThread && m_pThread->Wait(timeoutMs); }

HWND WaitForBox(DWORD dwThread, DWORD timeoutMs)
{
    return testbed::WaitForWindow(testbed::kDialogClass, "Corvel 2.4", dwThread, timeoutMs);
}

std::string AnswerBox(HWND hBox, int nButton)
{
    std::string text = testbed::MessageBoxText(hBox);
    testbed::PressButton(hBox, nButton);
    EXPECT_TRUE(testbed::WaitForWindowGone(hBox)) << "the box stayed: " << text;
    return text;
}
