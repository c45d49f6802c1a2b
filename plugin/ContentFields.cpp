#include "plugin/ContentFields.h"

#include "plugin/ContentApi.h"
#include "res/StringIds.h"
#include "service/SecurityRisk.h"
#include "service/ServiceInfo.h"
#include "ui/Strings.h"

namespace {

struct FieldInfo {
    UINT uNameId;
    int nType;
};

constexpr FieldInfo kFields[kContentFieldCount] = {
    {IDS_FIELD_STATUS, ft_string},         {IDS_FIELD_STARTUP_TYPE, ft_string},
    {IDS_FIELD_LOG_ON_AS, ft_string},      {IDS_FIELD_DESCRIPTION, ft_string},
    {IDS_FIELD_SERVICE_NAME, ft_string},   {IDS_FIELD_PROCESS_ID, ft_numeric_32},
    {IDS_FIELD_EXECUTABLE, ft_string},     {IDS_FIELD_SERVICE_TYPE, ft_string},
    {IDS_FIELD_ERROR_CONTROL, ft_string},  {IDS_FIELD_DEPENDENCIES, ft_string},
    {IDS_FIELD_RISK, ft_string},
    {IDS_FIELD_COMPUTER, ft_string},
};

// The columns the panel opens with, beside the name, as the system's
// services console shows them.
constexpr int kDefaultFields[] = {kFieldStatus, kFieldStartupType, kFieldLogOnAs, kFieldDescription};
// Name, extension, then each default column, in the host's pixels.
constexpr wchar_t kDefaultWidths[] = L"160,30,80,140,110,260";
// No column adjusted to the panel's width, no horizontal scroll bar.
constexpr wchar_t kDefaultOptions[] = L"-1|0";

std::wstring Text(UINT uId) { return LoadResString(uId); }

UINT StateTextId(DWORD dwState) noexcept
{
    // The state codes run from 1 to 7 and the string ids must follow in the same order:
    // SERVICE_RUNNING, 4, gives IDS_STATE_STOPPED + 3.
    if (dwState >= SERVICE_STOPPED && dwState <= SERVICE_PAUSED)
        return IDS_STATE_STOPPED + (dwState - SERVICE_STOPPED);
    return IDS_STATE_UNKNOWN;
}

std::wstring StartupTypeText(const ServiceRow& row)
{
    switch (row.dwStartType) {
    case SERVICE_BOOT_START: return Text(IDS_START_BOOT);
    case SERVICE_SYSTEM_START: return Text(IDS_START_SYSTEM);
    case SERVICE_AUTO_START:
        if (row.bTriggerStart)
            return Text(row.bDelayedStart ? IDS_START_DELAYED_TRIGGER : IDS_START_AUTO_TRIGGER);
        return Text(row.bDelayedStart ? IDS_START_DELAYED : IDS_START_AUTO);
    case SERVICE_DEMAND_START: return Text(row.bTriggerStart ? IDS_START_DEMAND_TRIGGER : IDS_START_DEMAND);
    case SERVICE_DISABLED: return Text(IDS_START_DISABLED);
    default: return Text(IDS_STATE_UNKNOWN);
    }
}

std::wstring LogOnText(const ServiceRow& row)
{
    switch (row.nAccountKind) {
    case kAccountLocalSystem: return Text(IDS_ACCOUNT_LOCAL_SYSTEM);
    case kAccountLocalService: return Text(IDS_ACCOUNT_LOCAL_SERVICE);
    case kAccountNetworkService: return Text(IDS_ACCOUNT_NETWORK_SERVICE);
    default: return std::wstring(row.startName);
    }
}

// The type is a set of bits, so they are tested one by one: 0x110 gives the own-process text, a
// comma and the interactive text. A type with neither process bit, such as a driver's, starts with
// the unknown text.
std::wstring ServiceTypeText(DWORD dwType)
{
    std::wstring text;
    if (dwType & SERVICE_WIN32_OWN_PROCESS)
        text = Text(IDS_TYPE_OWN_PROCESS);
    else if (dwType & SERVICE_WIN32_SHARE_PROCESS)
        text = Text(IDS_TYPE_SHARED_PROCESS);
    else
        text = Text(IDS_STATE_UNKNOWN);
    if (dwType & SERVICE_INTERACTIVE_PROCESS)
        text += L", " + Text(IDS_TYPE_INTERACTIVE);
    return text;
}

std::wstring ErrorControlText(DWORD dwErrorControl)
{
    // The value is unsigned and SERVICE_ERROR_IGNORE is 0, so one upper bound is enough. The four
    // string ids must be consecutive: SERVICE_ERROR_SEVERE, 2, gives IDS_ERROR_IGNORE + 2.
    if (dwErrorControl <= SERVICE_ERROR_CRITICAL)
        return Text(IDS_ERROR_IGNORE + dwErrorControl);
    return Text(IDS_STATE_UNKNOWN);
}

// The risk words, then why a descriptor the words need was not read: no
// guess stands in for what was not seen.
std::wstring RiskText(const ServiceRow& row)
{
    if (!row.bRiskRead)
        return {};
    std::wstring text = corvel::RiskWords(row.dwRisk);
    auto unread = [&](UINT uId, DWORD dwError) {
        if (!dwError)
            return;
        if (!text.empty())
            text += L", ";
        text += FormatResString(uId, FormatErrorText(dwError).c_str());
    };
    unread(IDS_RISK_UNREAD, row.dwSecurityError);
    unread(IDS_RISK_PROGRAM_UNREAD, row.dwProgramError);
    return text;
}

ContentValue TextValue(std::wstring text)
{
    ContentValue value;
    // The type must be settled before the next line moves the text away. Texts leave here as
    // ft_stringw although kFields declares them ft_string.
    value.nType = text.empty() ? ft_fieldempty : ft_stringw;
    value.text = std::move(text);
    return value;
}

} // namespace

std::wstring ContentFieldName(int nField)
{
    if (nField < 0 || nField >= kContentFieldCount)
        return {};
    return Text(kFields[nField].uNameId);
}

int ContentFieldType(int nField)
{
    if (nField < 0 || nField >= kContentFieldCount)
        return ft_nomorefields;
    return kFields[nField].nType;
}

ContentValue ContentValueOf(const ServiceRow& row, int nField)
{
    switch (nField) {
    case kFieldStatus: return TextValue(Text(StateTextId(row.dwCurrentState)));
    case kFieldStartupType: return TextValue(StartupTypeText(row));
    case kFieldLogOnAs: return TextValue(LogOnText(row));
    case kFieldDescription: return TextValue(std::wstring(row.description));
    case kFieldServiceName: return TextValue(std::wstring(row.name));
    case kFieldProcessId: {
        // A service that does not run has no process, whatever id the
        // service manager last reported.
        ContentValue value;
        if (row.dwProcessId == 0 || row.dwCurrentState == SERVICE_STOPPED) {
            value.nType = ft_fieldempty;
        } else {
            value.nType = ft_numeric_32;
            value.nNumber = static_cast<int>(row.dwProcessId);
        }
        return value;
    }
    case kFieldExecutablePath: return TextValue(std::wstring(row.binaryPath));
    case kFieldServiceType: return TextValue(ServiceTypeText(row.dwServiceType));
    case kFieldErrorControl: return TextValue(ErrorControlText(row.dwErrorControl));
    case kFieldDependencies: return TextValue(std::wstring(row.dependencies));
    case kFieldRisk: return TextValue(RiskText(row));
    case kFieldComputer: return TextValue(std::wstring(row.computer));
    default: {
        ContentValue value;
        value.nType = ft_nosuchfield;
        return value;
    }
    }
}

std::wstring JoinDependencies(const wchar_t* pszList)
{
    std::wstring line;
    if (!pszList)
        return line;
    // Each step passes one name and its NUL: from "Alpha" p moves 6 characters to "Beta", then 5
    // to the empty name that ends the loop. A list without that empty name would be read past its
    // end.
    for (const wchar_t* p = pszList; *p; p += wcslen(p) + 1) {
        if (!line.empty())
            line += L", ";
        line += p;
    }
    return line;
}

ContentView DefaultContentView()
{
    // Fields are named as FsContentGetSupportedField names them; "\n" is the
    // host's separator, a backslash and an n.
    ContentView view;
    // Contents and headers get their separators together, so the items stay paired. The four
    // fields here take the last four of the six default widths; a column added to kDefaultFields
    // needs a width too.
    for (int nField : kDefaultFields) {
        std::wstring name = ContentFieldName(nField);
        if (!view.contents.empty()) {
            view.contents += L"\\n";
            view.headers += L"\\n";
        }
        view.contents += L"[=<fs>." + name + L"]";
        view.headers += name;
    }
    view.widths = kDefaultWidths;
    view.options = kDefaultOptions;
    return view;
}
