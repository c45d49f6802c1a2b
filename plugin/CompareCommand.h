#pragma once
// The typed command "compare NAME [COMPUTER...]": the settings of a service
// that differ between the panel's computer and others, as one table.
#include <string>
#include <utility>
#include <vector>

// `pszPanelPath`: the folder the command was typed in; `args`: NAME, then
// the computers (none: every other listed computer).
void RunCompareCommand(const wchar_t* pszPanelPath, const std::vector<std::wstring>& args);

// One computer's column: its label, and the report's lines of the service
// there (empty `lines` with `absent` set where it has no such service or
// could not be read, with `absent` the text shown).
struct CompareColumn {
    std::wstring computer;
    std::wstring service;
    std::wstring absent;
    std::vector<std::pair<std::wstring, std::wstring>> lines; // label, value
};

// The table's text: a header line (the setting, then each computer) and
// one line per setting whose values differ, cells separated by tabs; empty
// when every column holds the same settings.
std::wstring CompareTable(const std::vector<CompareColumn>& columns, const std::wstring& settingHeader);
