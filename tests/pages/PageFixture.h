#pragma once
// Page tests over real services with their dependencies answered as Windows
// answers them, and the plugin object drawing its state icons from this
// program's resources (where the module's own would be).
#include "dependencies/DependencyBed.h"
#include "plugin/ServicePlugin.h"
#include "ui/Strings.h"

#include <utility>

class PageTest : public DependencyTest {
protected:
    void SetUp() override
    {
        DependencyTest::SetUp();
        m_hSavedInstance = std::exchange(g_Plugin.m_hInstance, ResourceInstance());
    }
    void TearDown() override { g_Plugin.m_hInstance = m_hSavedInstance; }

    HINSTANCE m_hSavedInstance = nullptr;
};
