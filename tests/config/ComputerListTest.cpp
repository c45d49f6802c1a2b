/*
 * Checks the list of computer names in CPluginConfig and the index of the current one. Each test
 * fills a fresh configuration through a helper, changes it by name, and compares the list, the
 * index or the iterated names. Names match by exact case, and the first equal entry wins. An index
 * of -1 goes with a null current name, so removals have to keep the index on the same computer as
 * entries shift.
 */
#include "config/PluginConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::wstring>;

CPluginConfig WithComputers(const Names& names)
{
    // Filled with the plain add, which keeps duplicates, so the list has exactly the given names
    // in the given order.
    CPluginConfig config;
    for (const std::wstring& name : names)
        config.AddComputer(name.c_str());
    return config;
}

// Takes the configuration by non-const reference because the iteration position lives in it. The
// restart makes the result independent of any earlier, finished or partial, iteration.
Names Iterated(CPluginConfig& config)
{
    Names names;
    config.RestartComputerIteration();
    while (const wchar_t* name = config.NextComputer())
        names.push_back(name);
    return names;
}

} // namespace

TEST(ConfigComputers, NamesDifferingOnlyInCaseAreDifferentComputers)
{
    CPluginConfig config = WithComputers({L"SRV1"});
    config.AddComputerUnique(L"srv1");
    config.AddComputerUnique(L"SRV1");
    // "srv1" was added because it differs in case from "SRV1"; the second "SRV1" was already there
    // and was dropped.
    EXPECT_EQ(config.m_Computers, (Names{L"SRV1", L"srv1"}));
    EXPECT_TRUE(config.HasComputer(L"srv1"));
    EXPECT_FALSE(config.HasComputer(L"Srv1"));

    config.SetCurrentComputer(L"srv1");
    EXPECT_STREQ(config.GetCurrentComputer(), L"srv1");
    // Selecting a name that is not in the list clears the earlier choice rather than keeping it.
    config.SetCurrentComputer(L"Srv1");
    EXPECT_EQ(config.GetCurrentComputer(), nullptr);
}

TEST(ConfigComputers, AddAppendsEvenAnEqualName)
{
    CPluginConfig config = WithComputers({L"SRV1"});
    EXPECT_EQ(config.AddComputer(L"SRV1"), 1);
    EXPECT_EQ(Iterated(config), (Names{L"SRV1", L"SRV1"}));
}

// currentAfter is an index into the list after the removal, or -1 when no listed computer is
// current.
struct RemoveCase {
    Names before;
    const wchar_t* current;
    const wchar_t* removed;
    Names after;
    LONG currentAfter;
};

class ConfigRemoveTest : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(ConfigRemoveTest, RemovesTheFirstEqualNameAndKeepsTheCurrentComputer)
{
    const RemoveCase& c = GetParam();
    CPluginConfig config = WithComputers(c.before);
    // The current computer is chosen by name, so the list must be filled before this call.
    config.SetCurrentComputer(c.current);
    config.RemoveComputer(c.removed);
    EXPECT_EQ(config.m_Computers, c.after);
    EXPECT_EQ(config.m_nCurrent, c.currentAfter);
}

// In the first case B is at 1 and the A at 0 goes, so B slides to 0 and the later A stays.
// Removing behind the current entry leaves its index alone, removing the current entry gives -1,
// and a name that differs in case or is absent changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigRemoveTest,
    ::testing::Values(RemoveCase{{L"A", L"B", L"A"}, L"B", L"A", {L"B", L"A"}, 0},
                      RemoveCase{{L"A", L"B", L"C"}, L"C", L"B", {L"A", L"C"}, 1},
                      RemoveCase{{L"A", L"B", L"C"}, L"A", L"C", {L"A", L"B"}, 0},
                      RemoveCase{{L"A", L"B"}, L"B", L"B", {L"A"}, -1},
                      RemoveCase{{L"A", L"B"}, nullptr, L"a", {L"A", L"B"}, -1},
                      RemoveCase{{L"A", L"B"}, L"B", L"X", {L"A", L"B"}, 1}));

TEST(ConfigComputers, CurrentComputerIsTheFirstEqualNameOrTheLocalOne)
{
    CPluginConfig config = WithComputers({L"A", L"B", L"B"});
    EXPECT_EQ(config.GetCurrentComputer(), nullptr);
    config.SetCurrentComputer(L"B");
    EXPECT_EQ(config.m_nCurrent, 1);
    config.SetCurrentComputer(nullptr);
    EXPECT_EQ(config.m_nCurrent, -1);
    EXPECT_EQ(config.GetCurrentComputer(), nullptr);
}

TEST(ConfigComputers, IterationRestartsAndEndsWithNone)
{
    CPluginConfig config = WithComputers({L"A", L"B"});
    EXPECT_EQ(Iterated(config), (Names{L"A", L"B"}));
    // Once the end is reached, a further call gives null again instead of wrapping round; only a
    // restart begins anew.
    EXPECT_EQ(config.NextComputer(), nullptr);
    EXPECT_EQ(Iterated(config), (Names{L"A", L"B"}));
}
