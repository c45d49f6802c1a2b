// Copying a service out of the panel writes its report to the local target.
#include "plugin/Report.h"

#include "platform/ErrorCode.h"
#include "platform/Handles.h"
#include "plugin/PathNames.h"
#include "plugin/ServicePlugin.h"
#include "service/ServiceManager.h"
#include "ui/Strings.h"

#include <shlwapi.h>

#include <cstring>

namespace {

// Labels are padded so that every value starts in column 19.
void AppendLine(std::string& text, const char* label, const std::string& value)
{
    std::string padded = label;
    padded.resize(16, ' ');
    text += padded;
    text += ": ";
    text += value;
    text += '\n';
}

} // namespace

std::string BuildServiceReport(const CServiceInfo& service)
{
    std::string text;
    AppendLine(text, "Name", service.m_strName);
    AppendLine(text, "Display name", service.m_strDisplayName);
    AppendLine(text, "Executable path", service.m_strBinaryPath);
    text += '\n';
    AppendLine(text, "State", service.GetStateName());
    if (!service.m_strDescription.empty()) {
        text += '\n';
        AppendLine(text, "Description", service.m_strDescription);
    }
    return text;
}

int CServicePlugin::GetFile(char* pszRemoteName, char* pszLocalName, int, FsRemoteInfo*)
{
    char name[kEntryNameSize];
    PathToEntryName(pszRemoteName, name);
    if (std::strcmp(name, kRemoteComputerEntry) == 0 || !pszLocalName)
        return FS_FILE_OK;
    CServiceInfo* service = g_ServiceManager.FindByDisplayName(PathToComputer(pszRemoteName).c_str(), name);
    if (!service)
        return FS_FILE_OK;

    // The host's buffer holds kEntryNameSize characters: ".txt" is added only
    // when it fits, and only when the name has no extension of its own.
    TrimEntryName(pszLocalName);
    if (std::strlen(pszLocalName) + 4 < kEntryNameSize)
        ::PathAddExtensionA(pszLocalName, ".txt");

    {
        CManagerSession session(*service, GENERIC_READ);
        if (session)
            service->QueryDescription(session.Handle());
    }
    std::string text = BuildServiceReport(*service);

    corvel::UniqueFile file(::CreateFileA(pszLocalName, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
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
