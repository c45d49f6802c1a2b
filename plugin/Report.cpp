// Copying a service out of the panel writes its report to the local target.
#include "plugin/Report.h"

#include "platform/ErrorCode.h"
#include "platform/Handles.h"
#include "platform/Text.h"
#include "plugin/EntryNames.h"
#include "plugin/FleetNames.h"
#include "plugin/PathNames.h"
#include "plugin/ServicePlugin.h"
#include "service/ServiceManager.h"
#include "ui/Strings.h"

#include <shlwapi.h>

#include <cwchar>

namespace {

// Labels are padded so that every value starts in column 19.
void AppendLine(std::wstring& text, const wchar_t* label, const std::wstring& value)
{
    std::wstring padded = label;
    padded.resize(16, L' ');
    text += padded;
    text += L": ";
    text += value;
    text += L'\n';
}

} // namespace

std::wstring BuildServiceReport(const CServiceInfo& service)
{
    std::wstring text;
    AppendLine(text, L"Name", service.m_strName);
    AppendLine(text, L"Display name", service.m_strDisplayName);
    AppendLine(text, L"Executable path", service.m_strBinaryPath);
    text += L'\n';
    AppendLine(text, L"State", service.GetStateName());
    if (!service.m_strDescription.empty()) {
        text += L'\n';
        AppendLine(text, L"Description", service.m_strDescription);
    }
    return text;
}

std::string ReportFileBytes(const std::wstring& text)
{
    return "\xEF\xBB\xBF" + corvel::WideToUtf8(text);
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

    {
        CManagerSession session(*service, GENERIC_READ);
        if (session)
            service->QueryDescription(session.Handle());
    }
    std::string text = ReportFileBytes(BuildServiceReport(*service));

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
