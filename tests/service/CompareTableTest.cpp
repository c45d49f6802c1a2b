// The compare command's table: the settings that differ, one row each, a
// column per computer; nothing when the configurations are the same.
#include "plugin/CompareCommand.h"

#include <gtest/gtest.h>

namespace {

CompareColumn Column(const wchar_t* computer, std::vector<std::pair<std::wstring, std::wstring>> lines)
{
    return {computer, L"svc", L"", std::move(lines)};
}

const std::vector<std::pair<std::wstring, std::wstring>> kBase = {
    {L"Display name", L"Service"},
    {L"Startup type", L"manual"},
    {L"Account", L"LocalSystem"},
    {L"Dependencies", L""},
};

} // namespace

TEST(CompareTable, RowsForWhatDiffersOnly)
{
    auto changed = [](std::initializer_list<std::pair<std::wstring, std::wstring>> edits) {
        auto lines = kBase;
        for (const auto& edit : edits)
            for (auto& line : lines)
                if (line.first == edit.first)
                    line.second = edit.second;
        return lines;
    };
    const struct {
        const char* label;
        std::vector<CompareColumn> columns;
        std::wstring table;
    } cases[] = {
        {"the same", {Column(L"A", kBase), Column(L"B", kBase), Column(L"C", kBase)}, L""},
        {"one difference",
         {Column(L"A", kBase), Column(L"B", changed({{L"Startup type", L"automatic"}}))},
         L"Setting\tA\tB\nStartup type\tmanual\tautomatic\n"},
        {"several, on one computer of three",
         {Column(L"A", kBase), Column(L"B", kBase),
          Column(L"C", changed({{L"Account", L".\\svc"}, {L"Dependencies", L"Tcpip"}}))},
         L"Setting\tA\tB\tC\nAccount\tLocalSystem\tLocalSystem\t.\\svc\nDependencies\t\t\tTcpip\n"},
        {"a line only one computer has",
         {Column(L"A", kBase), Column(L"B", [] {
              auto lines = kBase;
              lines.push_back({L"Wrapper AppStopMs", L"9000"});
              return lines;
          }())},
         L"Setting\tA\tB\nWrapper AppStopMs\t\t9000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CompareTable(c.columns, L"Setting"), c.table);
    }
}

TEST(CompareTable, AComputerWithoutTheServiceSaysSoAndTheOthersAreCompared)
{
    std::vector<CompareColumn> columns = {Column(L"A", kBase), {L"B", L"svc", L"(no such service)", {}},
                                          Column(L"C", kBase)};
    EXPECT_EQ(CompareTable(columns, L"Setting"), L"Setting\tA\tB\tC\nName\tsvc\t(no such service)\tsvc\n");
}
