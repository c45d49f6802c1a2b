#pragma once
// Small graphs of real test services, named by one letter each, with their
// dependencies answered as Windows answers them (the dependency layer).
#include "support/DependencyLayer.h"
#include "support/TestService.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// One service and the letters (or "+group" entries) it depends on, e.g.
// {"A", {"B", "+Group"}}.
struct Requires {
    const char* service;
    std::vector<const char*> dependsOn;
};

using Graph = std::vector<Requires>;

class ServiceGraph {
public:
    // Creates every service named in the graph (with the testsvc options
    // given for its letter), then sets the dependencies.
    explicit ServiceGraph(const Graph& graph, const std::map<std::string, std::string>& args = {});

    bool valid() const noexcept { return m_bValid; }
    testbed::TestService& operator[](const std::string& letter);
    const std::string& Name(const std::string& letter) { return (*this)[letter].Name(); }
    const std::string& DisplayName(const std::string& letter) { return (*this)[letter].DisplayName(); }

    // Each letter of `letters` is a service: started until it runs.
    void StartAll(const std::string& letters);
    // Every service of `letters` is in the state.
    void ExpectAll(const std::string& letters, DWORD state);

    // "C,B" for the names of C and B; a name of no service ("+group") stays.
    std::string LettersOf(const std::vector<std::string>& names) const;

private:
    std::map<std::string, std::unique_ptr<testbed::TestService>> m_Services;
    bool m_bValid = true;
};

class DependencyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testbed::DeleteLeftoverServices(); }
    void SetUp() override { ASSERT_TRUE(m_Layer.active()); }

    testbed::DependencyLayer m_Layer{::GetModuleHandleA(nullptr)};
};

// A group no service belongs to.
constexpr char kGroup[] = "+CorvelTestGroup";
