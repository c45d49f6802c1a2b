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
    static void SetUpTestSuite() { testbed::DeleteLeftoverServices(); }
    void TearDown() override;

    // Refills the service list from the local manager, as a listing does, and
    // makes `computer` current (null for the local computer).
    static void ListServices(const char* computer = nullptr);

    // Shows the sheet of the service with this display name; `drive` runs on
    // this thread with the sheet (null when none appeared). Returns what
    // the sheet call returned; the sheet is closed (Cancel) if still open.
    bool WithSheet(const std::string& displayName, const std::function<void(HWND hSheet)>& drive);
};

// The caption of a test service's sheet on the local computer.
std::string LocalCaption(const testbed::TestService& service);
