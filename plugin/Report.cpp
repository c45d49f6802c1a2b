// Copying a service out of the panel writes its report to the local target.
#include "plugin/Report.h"

#include "platform/ErrorCode.h"
#include "platform/Handles.h"
#include "platform/Text.h"
#include "plugin/EntryNames.h"
#include "plugin/FsPluginApi.h"
#include "plugin/FleetNames.h"
#include "plugin/PathNames.h"
#include "plugin/ServicePlugin.h"
#include "service/ServiceManager.h"
#include "ui/Strings.h"

#include <shlwapi.h>

#include <cwchar>

DWORD ReadListedDefinition(const CServiceInfo& service, corvel::ServiceDefinition& definition)
{
    CManagerSession session(service, GENERIC_READ);
    if (!session)
        return corvel::LastFailureCode();
    if (DWORD rc = corvel::ReadServiceDefinition(session.Handle(), session.ComputerOrNull(), service.m_strName.c_str(),
                                                 definition))
        return rc;
    // The entry the user copied shows the state of its listing.
    definition.state = service.m_dwCurrentState;
    definition.processId = service.m_dwProcessId;
    return 0;
}

int CServicePlugin::GetFile(wchar_t* pszRemoteName, wchar_t* pszLocalName, int, FsRemoteInfo*)
{
    wchar_t name[kEntryNameSize];
    PathToEntryName(pszRemoteName, name);
    if (std::wcscmp(name, kRemoteComputerEntry) == 0 || !pszLocalName)
        return FS_FILE_OK;
    std::wstring computer, entryName;
    CServiceInfo* service = EntryOfPath(pszRemoteName, computer, entryName)
                                ? FindListedService(computer.c_str(), entryName.c_str())
                                : nullptr;
    if (!service)
        return FS_FILE_OK;

    // The host's buffer holds kEntryNameSize characters: ".txt" is added only
    // when it fits, and only when the name has no extension of its own.
    TrimEntryName(pszLocalName);
    if (std::wcslen(pszLocalName) + 4 < kEntryNameSize)
        ::PathAddExtensionW(pszLocalName, L".txt");

    corvel::ServiceDefinition definition;
    if (DWORD rc = ReadListedDefinition(*service, definition)) {
        ShowErrorBoxOn(m_hHostWnd, rc);
        return FS_FILE_READERROR;
    }
    std::wstring report = DefinitionReport(definition);
    // Who may take the service over, as the Risk column reads it: last, from
    // what the listing read; no line when nothing was found.
    const std::wstring risk = ListedRiskText(service);
    if (!risk.empty())
        report += L'\n' + FormatReportLine(L"Risk", risk) + L'\n';
    std::string text = ReportFileBytes(report);

    corvel::UniqueFile file(::CreateFileW(pszLocalName, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        ShowErrorBoxOn(m_hHostWnd, corvel::LastErrorCode());
        return FS_FILE_OK;
    }
    // A report cut short (a full disk) is shown like one that could not be
    // created, not left behind as if it were whole.
    DWORD written = 0;
    if (!::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
        ShowErrorBoxOn(m_hHostWnd, corvel::FailureFromWin32(::GetLastError()));
    else if (written != text.size())
        ShowErrorBoxOn(m_hHostWnd, corvel::ErrorFromWin32(ERROR_HANDLE_DISK_FULL));
    return FS_FILE_OK;
}
