/*
 * Runs a service's property sheet on a second thread while the test's own thread finds the window,
 * hands it to a callback and then collects what the sheet call returned. The service list has to
 * be filled by ListServices first; WithPage does this itself, WithSheet leaves it to the caller.
 * The free functions serve such callbacks and the checks after them: they find and answer the
 * dialogs that the sheet's thread opens, and read a service's configuration back from the service
 * manager without going through the sheet.
 */
#include "ServiceSheetBed.h"

#include "config/PluginConfig.h"
#include "platform/Handles.h"
#include "plugin/Globals.h"
#include "plugin/ServicePlugin.h"
#include "service/ServiceManager.h"
#include "support/WideText.h"
#include "ui/DependencyDlg.h"
#include "ui/ServicePropertySheet.h"

#include <objbase.h>

#include <atomic>
#include <vector>

void ServiceSheetTest::SetUpTestSuite()
{
    testbed::DeleteLeftoverServices();
    // What the module records when it is loaded.
    g_OsVersion = {};
    g_OsVersion.dwOSVersionInfoSize = sizeof(g_OsVersion);
    ::GetVersionExA(&g_OsVersion);
}

void ServiceSheetTest::TearDown()
{
    // g_Config outlives the test, so a computer selected here would still be current in the next
    // one.
    g_Config.SetCurrentComputer(nullptr);
}

void ServiceSheetTest::ListServices(const char* computer)
{
    if (computer)
        g_Config.AddComputerUnique(testbed::W(computer).c_str());
    g_Config.SetCurrentComputer(computer ? testbed::W(computer).c_str() : nullptr);
    CManagerSession session(computer ? testbed::W(computer).c_str() : nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    ASSERT_TRUE(session);
    g_ServiceManager.EnumServices(session);
}

bool ServiceSheetTest::WithSheet(const std::string& displayName, const Drive& drive)
{
    return WithSheet(testbed::W(displayName), drive);
}

bool ServiceSheetTest::WithSheet(const std::wstring& displayName, const Drive& drive)
{
    // Written on the sheet's thread and read here. The lambda holds it by reference, while it
    // copies the two strings.
    std::atomic<bool> shown{false};
    // The computer listed last, as the panel would show it.
    const wchar_t* pszComputer = g_Config.GetCurrentComputer();
    std::wstring computer = pszComputer ? pszComputer : L"";
    // Built from the same pair of strings as the sheet call gets, so the search below looks for
    // the caption of this very service and computer.
    std::wstring caption = CServicePropertySheet::ServiceCaption(computer.c_str(), displayName.c_str());
    testbed::UiThread thread([&shown, displayName, computer] {
        // The host's thread has COM (the account picker needs it).
        HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        shown = CServicePropertySheet::ShowServiceSheet(computer.c_str(), displayName.c_str(), g_Plugin);
        // Only a successful initialization may be balanced; S_FALSE (already initialized) counts
        // as one too.
        if (SUCCEEDED(hr))
            ::CoUninitialize();
    });
    // A call that shows nothing ends at once.
    HWND hSheet = nullptr;
    // The inner wait has a bound of zero, so each round looks for the sheet and then asks whether
    // the thread has ended. If it ended without a sheet, `drive` still runs, with null.
    testbed::WaitUntil(
        [&] {
            hSheet = sheetbed::WaitForSheet(caption.c_str(), thread.ThreadId(), 0);
            return hSheet || thread.Wait(0);
        },
        10000);
    m_pThread = &thread;
    drive(hSheet, thread.ThreadId());
    // The pointer refers to a local object, so it is valid only while `drive` runs.
    m_pThread = nullptr;
    EXPECT_TRUE(thread.Join(60000));
    return shown;
}

void ServiceSheetTest::WithPage(const std::string& displayName, int nPage, const DrivePage& drive)
{
    ListServices();
    // A failed ASSERT leaves only this lambda; WithSheet still joins the thread afterwards.
    WithSheet(displayName, [&](HWND hSheet, DWORD dwThread) {
        ASSERT_TRUE(hSheet);
        HWND hPage = sheetbed::ShowPage(hSheet, nPage);
        ASSERT_TRUE(hPage);
        drive(hSheet, hPage, dwThread);
    });
}

// Outside a `drive` callback there is no thread, and the answer is false at once.
bool ServiceSheetTest::SheetClosed(DWORD timeoutMs) { return m_pThread && m_pThread->Wait(timeoutMs); }

ServiceConfig ReadConfig(const std::string& name)
{
    // Whatever can't be read keeps its default, so a service that can't be opened gives empty
    // strings and zeros.
    ServiceConfig config;
    corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, GENERIC_READ));
    corvel::UniqueScHandle service(::OpenServiceA(manager.get(), name.c_str(), SERVICE_QUERY_CONFIG));
    std::vector<BYTE> block(8192);
    DWORD needed = 0;
    // The strings lie in the same block as the structure that points to them, so they are copied
    // out before the block is used again.
    auto* raw = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(block.data());
    if (service && ::QueryServiceConfigA(service.get(), raw, static_cast<DWORD>(block.size()), &needed)) {
        config.displayName = raw->lpDisplayName ? raw->lpDisplayName : "";
        config.path = raw->lpBinaryPathName ? raw->lpBinaryPathName : "";
        config.account = raw->lpServiceStartName ? raw->lpServiceStartName : "";
        config.type = raw->dwServiceType;
        config.startType = raw->dwStartType;
        config.errorControl = raw->dwErrorControl;
    }
    auto* description = reinterpret_cast<SERVICE_DESCRIPTIONA*>(block.data());
    if (service &&
        ::QueryServiceConfig2A(service.get(), SERVICE_CONFIG_DESCRIPTION, block.data(),
                               static_cast<DWORD>(block.size()), &needed) &&
        description->lpDescription)
        config.description = description->lpDescription;
    return config;
}

HWND WaitForConfirmation(HWND hSheet, DWORD dwThread, DWORD timeoutMs)
{
    HWND hAsk = nullptr;
    testbed::WaitUntil(
        [&] {
            hAsk = testbed::FindTopWindow(testbed::kDialogClass, nullptr, dwThread);
            // The sheet has the same window class, so the confirmation is told apart by its list
            // control.
            return hAsk && hAsk != hSheet && ::GetDlgItem(hAsk, CDependencyDlg::kIdList);
        },
        timeoutMs);
    // Checked again because after a timeout hAsk may hold the sheet or another dialog of the
    // thread.
    return hAsk && hAsk != hSheet && ::GetDlgItem(hAsk, CDependencyDlg::kIdList) ? hAsk : nullptr;
}

HWND WaitForBox(DWORD dwThread, DWORD timeoutMs)
{
    return testbed::WaitForWindow(testbed::kDialogClass, "Corvel 2.4", dwThread, timeoutMs);
}

std::string AnswerBox(HWND hBox, int nButton)
{
    // The text has to be read before the press, which destroys the box.
    std::string text = testbed::MessageBoxText(hBox);
    testbed::PressButton(hBox, nButton);
    EXPECT_TRUE(testbed::WaitForWindowGone(hBox)) << "the box stayed: " << text;
    return text;
}
