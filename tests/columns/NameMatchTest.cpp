// Names typed for services: wildcards, case as the service manager ignores
// it, and which services a list of names designates.
#include "service/NameMatch.h"

#include <gtest/gtest.h>

using corvel::MatchesName;
using corvel::NamedService;
using corvel::SelectByNames;

TEST(NameMatch, WildcardsAndCase)
{
    struct Case {
        const wchar_t* pattern;
        const wchar_t* name;
        bool matches;
    };
    const Case cases[] = {
        {L"spooler", L"Spooler", true},
        {L"SPOOLER", L"spooler", true},
        {L"spool", L"Spooler", false},    // the whole name, not a prefix
        {L"spooler", L"spool", false},
        {L"*", L"", true},
        {L"**", L"x", true},
        {L"?", L"", false},
        {L"?", L"x", true},
        {L"s?ooler", L"Spooler", true},
        {L"s??ler", L"Spooler", false},   // ? is exactly one character
        {L"*ler", L"Spooler", true},
        {L"sp*", L"Spooler", true},
        {L"*oo*", L"Spooler", true},
        {L"*x*", L"Spooler", false},
        {L"a*b", L"aXbYb", true},         // the star has to give back what it took
        {L"a*ab", L"aaab", true},
        {L"a*b*c", L"aXcYbZ", false},
        {L"*a*a*a*b", L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {L"corveltest_*", L"CorvelTest_svc_12", true},
        // Letters beyond ASCII, upper-cased by the system's table.
        {L"служба*", L"СЛУЖБА печати", true},
        {L"ΩMEGA", L"ωmega", true},
        {L"Ölprüfung", L"ÖLPRÜFUNG", true},
        // Wildcard characters in the name are plain characters there.
        {L"a?c", L"a*c", true},
        {L"a*c", L"a?", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesName(c.pattern, c.name), c.matches)
            << "pattern \"" << testing::PrintToString(std::wstring(c.pattern)) << "\" name "
            << testing::PrintToString(std::wstring(c.name));
    }
}

TEST(NameMatch, SelectionByKeyNameDisplayNameAndPattern)
{
    // "beta" is one service's key name and, in other letters' case, another
    // one's display name.
    const std::vector<NamedService> services = {
        {L"alpha", L"Alpha Service"}, {L"beta", L"Beta Service"}, {L"gamma", L"BETA"},
        {L"delta", L"Print spooler"}, {L"alpha2", L"Second alpha"},
    };
    struct Case {
        const char* label;
        std::vector<std::wstring> patterns;
        std::vector<size_t> matched;
        std::vector<std::wstring> unmatched;
    };
    const Case cases[] = {
        {"key name", {L"ALPHA"}, {0}, {}},
        {"display name with a blank", {L"print SPOOLER"}, {3}, {}},
        {"key name before another service's display name", {L"Beta"}, {1}, {}},
        {"display name when no key name is equal", {L"beta service"}, {1}, {}},
        {"pattern over key and display names", {L"*beta*"}, {1, 2}, {}},
        {"pattern on key names", {L"alpha?"}, {4}, {}},
        {"each service once, in list order", {L"delta", L"alpha*", L"ALPHA"}, {0, 3, 4}, {}},
        {"names that match nothing, in the order typed", {L"zeta", L"alpha", L"x*"}, {0}, {L"zeta", L"x*"}},
        {"a prefix is no name", {L"alph"}, {}, {L"alph"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        corvel::NameSelection selection = SelectByNames(c.patterns, services);
        EXPECT_EQ(selection.matched, c.matched);
        EXPECT_EQ(selection.unmatched, c.unmatched);
    }
}
