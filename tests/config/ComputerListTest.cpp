#include "config/PluginConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

CPluginConfig WithComputers(const Names& names)
{
    CPluginConfig config;
    for (const std::string& name : names)
        config.AddComputer(name.c_str());
    return config;
}

Names Iterated(CPluginConfig& config)
{
    Names names;
    config.RestartComputerIteration();
    while (const char* name = config.NextComputer())
        names.push_back(name);
    return names;
}

} // namespace

TEST(ConfigComputers, NamesDifferingOnlyInCaseAreDifferentComputers)
{
    CPluginConfig config = WithComputers({"SRV1"});
    config.AddComputerUnique("srv1");
    config.AddComputerUnique("SRV1");
    EXPECT_EQ(config.m_Computers, (Names{"SRV1", "srv1"}));
    EXPECT_TRUE(config.HasComputer("srv1"));
    EXPECT_FALSE(config.HasComputer("Srv1"));

    config.SetCurrentComputer("srv1");
    EXPECT_STREQ(config.GetCurrentComputer(), "srv1");
    config.SetCurrentComputer("Srv1");
    EXPECT_EQ(config.GetCurrentComputer(), nullptr);
}

TEST(ConfigComputers, AddAppendsEvenAnEqualName)
{
    CPluginConfig config = WithComputers({"SRV1"});
    EXPECT_EQ(config.AddComputer("SRV1"), 1);
    EXPECT_EQ(Iterated(config), (Names{"SRV1", "SRV1"}));
}

struct RemoveCase {
    Names before;
    const char* current;
    const char* removed;
    Names after;
    LONG currentAfter;
};

class ConfigRemoveTest : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(ConfigRemoveTest, RemovesTheFirstEqualNameAndKeepsTheCurrentComputer)
{
    const RemoveCase& c = GetParam();
    CPluginConfig config = WithComputers(c.before);
    config.SetCurrentComputer(c.current);
    config.RemoveComputer(c.removed);
    EXPECT_EQ(config.m_Computers, c.after);
    EXPECT_EQ(config.m_nCurrent, c.currentAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigRemoveTest,
    ::testing::Values(RemoveCase{{"A", "B", "A"}, "B", "A", {"B", "A"}, 0},
                      RemoveCase{{"A", "B", "C"}, "C", "B", {"A", "C"}, 1},
                      RemoveCase{{"A", "B", "C"}, "A", "C", {"A", "B"}, 0},
                      RemoveCase{{"A", "B"}, "B", "B", {"A"}, -1},
                      RemoveCase{{"A", "B"}, nullptr, "a", {"A", "B"}, -1},
                      RemoveCase{{"A", "B"}, "B", "X", {"A", "B"}, 1}));

TEST(ConfigComputers, CurrentComputerIsTheFirstEqualNameOrTheLocalOne)
{
    CPluginConfig config = WithComputers({"A", "B", "B"});
    EXPECT_EQ(config.GetCurrentComputer(), nullptr);
    config.SetCurrentComputer("B");
    EXPECT_EQ(config.m_nCurrent, 1);
    config.SetCurrentComputer(nullptr);
    EXPECT_EQ(config.m_nCurrent, -1);
    EXPECT_EQ(config.GetCurrentComputer(), nullptr);
}

TEST(ConfigComputers, IterationRestartsAndEndsWithNone)
{
    CPluginConfig config = WithComputers({"A", "B"});
    EXPECT_EQ(Iterated(config), (Names{"A", "B"}));
    EXPECT_EQ(config.NextComputer(), nullptr);
    EXPECT_EQ(Iterated(config), (Names{"A", "B"}));
}
