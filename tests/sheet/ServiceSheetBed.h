#pragma once
// A test service listed as the panel lists it, and its property sheet shown
// on a thread of its own.
#include "SheetBed.h"

#include "support/TestService.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

class ServiceSheetTest : public ::testing::Test {
protected:
    testbed::UiThread* m_pThread = nullptr;

    static void SetUpTestSuite();
    void TearDown() override;

    // Refills the service list from the local manager, as a listing does, and
    // makes `computer` current (null for the local computer).
    static void ListServices(const char* computer = nullptr);

    // Shows the sheet of the service with this display name; `drive` runs on
    // this thread with the sheet (null when none appeared) and the sheet's
    // thread. Returns what the sheet call returned; the sheet is closed
    // (Cancel) if still open.
    using Drive = std::function<void(HWND hSheet, DWORD dwThread)>;
    bool WithSheet(const std::string& displayName, const Drive& drive);
    bool WithSheet(const std::wstring& displayName, const Drive& drive);
    // Lists the services and shows the page at `nPage` of the service's sheet;
    // `drive` gets the sheet, the page and the sheet's thread.
    using DrivePage = std::function<void(HWND hSheet, HWND hPage, DWORD dwThread)>;
    void WithPage(const std::string& displayName, int nPage, const DrivePage& drive);
    // Waits for the sheet's thread to end by itself (the sheet closed).
    bool SheetClosed(DWORD timeoutMs = 10000);
};

// A service's stored configuration, read straight from the service manager.
struct ServiceConfig {
    std::string displayName, path, description, account;
    DWORD type = 0, startType = 0, errorControl = 0;
};
ServiceConfig ReadConfig(const std::string& name);
using Config = ServiceConfig;

// The dependency confirmation (its list of services) shown on the sheet's
// thread, or null when none came within the bound.
HWND WaitForConfirmation(HWND hSheet, DWORD dwThread, DWORD timeoutMs = 10000);
// A message box of the plugin ("Corvel 2.4") shown on the thread.
HWND WaitForBox(DWORD dwThread, DWORD timeoutMs = 10000);
// Reads the box, presses `nButton` and waits until it is gone.
std::string AnswerBox(HWND hBox, int nButton);
