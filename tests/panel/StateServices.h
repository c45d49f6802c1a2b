#pragma once
// Test services settled in the states a panel shows: running, stopped,
// paused and start pending, registered with the real service manager.
#include "support/TestService.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace panel {

struct SettledService {
    const char* label;
    DWORD state;
    std::unique_ptr<testbed::TestService> service;
};

class PanelWithServices : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override { ASSERT_EQ(Services().size(), 4u) << "the services did not settle"; }
    static void TearDownTestSuite();
    static std::vector<SettledService>& Services();
};

} // namespace panel
