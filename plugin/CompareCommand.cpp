// Comparing one service across computers: each computer's definition read
// afresh, the name and volatile lines left out, the rest side by side.
#include "plugin/CompareCommand.h"

#include "config/PluginConfig.h"
#include "platform/ErrorCode.h"
#include "plugin/DefinitionText.h"
#include "plugin/PathNames.h"
#include "res/StringIds.h"
#include "service/NameMatch.h"
#include "service/ServiceManager.h"
#include "ui/Strings.h"

#include <algorithm>

namespace {

void ShowNote(const std::wstring& text) { ShowMessageBox(text, MB_ICONINFORMATION); }

std::wstring ComputerLabel(const std::wstring& computer)
{
    return computer.empty() ? LoadResString(IDS_LOCAL_COMPUTER) : computer;
}

// The value as the report shows it after its separator.
std::wstring ShownValue(const std::wstring& written)
{
    if (written.rfind(L":% ", 0) == 0)
        return written.substr(3);
    return written.size() >= 2 ? written.substr(2) : std::wstring();
}

CompareColumn ReadColumn(const std::wstring& computer, const std::wstring& service)
{
    CompareColumn column;
    column.computer = ComputerLabel(computer);
    column.service = service;
    CManagerSession session(computer.empty() ? nullptr : computer.c_str(), GENERIC_READ);
    corvel::ServiceDefinition definition;
    DWORD rc = session ? corvel::ReadServiceDefinition(session.Handle(), session.ComputerOrNull(), service.c_str(),
                                                      definition)
                       : corvel::LastFailureCode();
    if (rc == corvel::ErrorFromWin32(ERROR_SERVICE_DOES_NOT_EXIST)) {
        column.absent = LoadResString(IDS_COMPARE_ABSENT);
        return column;
    }
    if (rc) {
        column.absent = FormatResString(IDS_COMPARE_UNREAD, FormatErrorText(rc));
        return column;
    }
    for (const ReportLine& line : DefinitionLines(definition)) {
        if (!line.bName && !line.bVolatile)
            column.lines.emplace_back(line.label, ShownValue(line.value));
    }
    return column;
}

// The service name NAME designates on the panel's computer; empty (shown)
// when it designates none.
std::wstring ServiceNameOf(const std::wstring& computer, const std::wstring& typed)
{
    CServiceManager manager;
    CManagerSession session(computer.empty() ? nullptr : computer.c_str(),
                            GENERIC_READ | SC_MANAGER_ENUMERATE_SERVICE);
    if (!session || !manager.EnumServices(session)) {
        ShowErrorBox(corvel::LastFailureCode());
        return {};
    }
    CServiceList& list = manager.ListOf(session.ComputerOrNull());
    std::vector<corvel::NamedService> named;
    for (const CServiceInfo& service : list.m_Services)
        named.push_back({service.m_strName, service.m_strDisplayName});
    corvel::NameSelection selection = corvel::SelectByNames({typed}, named);
    if (selection.matched.empty()) {
        ShowNote(FormatResString(IDS_CMD_NO_MATCH, typed));
        return {};
    }
    return list.m_Services[selection.matched.front()].m_strName;
}

} // namespace

std::wstring CompareTable(const std::vector<CompareColumn>& columns, const std::wstring& settingHeader)
{
    // Every label in the order its first column gives it.
    std::vector<std::wstring> labels;
    for (const CompareColumn& column : columns)
        for (const auto& line : column.lines)
            if (std::find(labels.begin(), labels.end(), line.first) == labels.end())
                labels.push_back(line.first);

    std::wstring rows;
    const bool anyAbsent = std::any_of(columns.begin(), columns.end(),
                                       [](const CompareColumn& column) { return !column.absent.empty(); });
    if (anyAbsent) {
        rows += L"Name";
        for (const CompareColumn& column : columns)
            rows += L'\t' + (column.absent.empty() ? column.service : column.absent);
        rows += L'\n';
    }
    for (const std::wstring& label : labels) {
        std::vector<std::wstring> cells;
        for (const CompareColumn& column : columns) {
            if (!column.absent.empty())
                continue;
            auto it = std::find_if(column.lines.begin(), column.lines.end(),
                                   [&](const auto& line) { return line.first == label; });
            cells.push_back(it == column.lines.end() ? std::wstring() : it->second);
        }
        if (std::all_of(cells.begin(), cells.end(), [&](const std::wstring& c) { return c == cells.front(); }))
            continue;
        rows += label;
        size_t next = 0;
        for (const CompareColumn& column : columns)
            rows += L'\t' + (column.absent.empty() ? cells[next++] : std::wstring());
        rows += L'\n';
    }
    if (rows.empty())
        return {};
    std::wstring table = settingHeader;
    for (const CompareColumn& column : columns)
        table += L'\t' + column.computer;
    return table + L'\n' + rows;
}

void RunCompareCommand(const wchar_t* pszPanelPath, const std::vector<std::wstring>& args)
{
    wchar_t szName[kEntryNameSize] = {};
    PathToEntryName(pszPanelPath ? pszPanelPath : L"", szName);
    const std::wstring panel = szName;
    if (!panel.empty() && !g_Config.HasComputer(panel.c_str())) {
        ShowNote(FormatResString(IDS_CMD_NO_COMPUTER, panel));
        return;
    }
    std::vector<std::wstring> computers;
    for (size_t i = 1; i < args.size(); ++i) {
        size_t start = args[i].find_first_not_of(L'\\');
        computers.push_back(start == std::wstring::npos ? std::wstring() : args[i].substr(start));
    }
    if (computers.empty()) {
        // Every other computer of the list, and this one from a remote folder.
        if (!panel.empty())
            computers.push_back(L"");
        g_Config.RestartComputerIteration();
        while (const wchar_t* pszComputer = g_Config.NextComputer()) {
            if (::lstrcmpiW(pszComputer, panel.c_str()) != 0)
                computers.push_back(pszComputer);
        }
    }
    if (computers.empty()) {
        ShowNote(LoadResString(IDS_COMPARE_NO_COMPUTERS));
        return;
    }
    const std::wstring service = ServiceNameOf(panel, args.front());
    if (service.empty())
        return;

    std::vector<CompareColumn> columns{ReadColumn(panel, service)};
    std::wstring others;
    for (const std::wstring& computer : computers) {
        columns.push_back(ReadColumn(computer, service));
        others += (others.empty() ? L"" : L", ") + ComputerLabel(computer);
    }
    const std::wstring table = CompareTable(columns, LoadResString(IDS_COMPARE_SETTING));
    if (table.empty())
        ShowNote(FormatResString(IDS_COMPARE_SAME, service, ComputerLabel(panel) + L", " + others));
    else
        ShowNote(table);
}
