// A service as a file the host copies: a definition file copied in, a
// service copied to another computer's folder, renamed within its folder.
// A move never crosses computers: a service is not deleted as a side effect
// of a copy.
#include "config/PluginConfig.h"
#include "platform/ErrorCode.h"
#include "platform/Handles.h"
#include "plugin/EntryNames.h"
#include "plugin/FleetNames.h"
#include "plugin/PathNames.h"
#include "plugin/Report.h"
#include "plugin/ServiceCopy.h"
#include "plugin/ServicePlugin.h"
#include "res/StringIds.h"
#include "service/ServiceManager.h"
#include "ui/Strings.h"

#include <string>

namespace {

// No definition is near this size: a larger file is not read.
constexpr DWORD kMaxDefinitionBytes = 1u << 20;

// 0, or the error reading the file gave.
DWORD ReadDefinitionFile(const wchar_t* pszPath, std::string& bytes)
{
    corvel::UniqueFile file(::CreateFileW(pszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return corvel::LastFailureCode();
    DWORD high = 0;
    const DWORD size = ::GetFileSize(file.get(), &high);
    if (size == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR)
        return corvel::LastFailureCode();
    if (high || size > kMaxDefinitionBytes)
        return corvel::ErrorFromWin32(ERROR_FILE_TOO_LARGE);
    bytes.resize(size);
    DWORD read = 0;
    if (!bytes.empty() && !::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
        return corvel::LastFailureCode();
    bytes.resize(read);
    return 0;
}

std::wstring FileNameOf(const wchar_t* pszPath)
{
    std::wstring path = pszPath ? pszPath : L"";
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The computer of a path in the plugin, when it is the local one or one of
// the list.
bool KnownComputer(const std::wstring& computer)
{
    return computer.empty() || g_Config.HasComputer(computer.c_str());
}

const wchar_t* OrNull(const std::wstring& computer) { return computer.empty() ? nullptr : computer.c_str(); }

} // namespace

int CServicePlugin::PutFile(wchar_t* pszLocalName, wchar_t* pszRemoteName, int nCopyFlags)
{
    const std::wstring computer = PathToComputer(pszRemoteName ? pszRemoteName : L"");
    if (!pszLocalName || !KnownComputer(computer))
        return FS_FILE_NOTSUPPORTED;
    int result = FS_FILE_OK;
    std::string bytes;
    std::wstring text;
    corvel::ServiceDefinition definition;
    size_t badLine = 0;
    if (DWORD rc = ReadDefinitionFile(pszLocalName, bytes)) {
        ShowErrorBoxOn(m_hHostWnd, rc);
        result = FS_FILE_READERROR;
    } else if (!ReportFileText(bytes, text) || !ParseDefinition(text, definition, badLine)) {
        const std::wstring file = FileNameOf(pszLocalName);
        ShowMessageBox(badLine ? FormatResString(IDS_PUT_NOT_DEFINITION, file, std::to_wstring(badLine))
                               : FormatResString(IDS_PUT_MISSING_LINE, file),
                       MB_ICONEXCLAMATION);
        result = FS_FILE_NOTSUPPORTED;
    } else {
        result = CopyDefinitionTo(std::move(definition), OrNull(computer),
                                  (nCopyFlags & FS_COPYFLAGS_OVERWRITE) != 0, m_hHostWnd, m_CopyBatch);
    }
    m_CopyBatch.EndOfCall();
    return result;
}

int CServicePlugin::RenMovFile(wchar_t* pszOldName, wchar_t* pszNewName, BOOL bMove, BOOL bOverWrite, FsRemoteInfo*)
{
    if (!pszOldName || !pszNewName)
        return FS_FILE_NOTFOUND;
    // The source may be an entry of the folder of every computer's services:
    // it is then its own computer's service.
    std::wstring from, oldName;
    if (!EntryOfPath(pszOldName, from, oldName))
        return FS_FILE_NOTFOUND;
    const std::wstring to = PathToComputer(pszNewName);
    wchar_t szNew[kEntryNameSize] = {};
    PathToEntryName(pszNewName, szNew);
    CServiceInfo* service = FindListedService(OrNull(from), oldName.c_str());
    if (!service)
        return FS_FILE_NOTFOUND;
    if (!KnownComputer(to))
        return FS_FILE_NOTSUPPORTED;

    if (::lstrcmpiW(from.c_str(), to.c_str()) == 0) {
        // Within one folder only a rename means anything: a second service
        // of the same name cannot exist there.
        if (!bMove)
            return FS_FILE_NOTSUPPORTED;
        if (service->m_strDisplayName == szNew)
            return FS_FILE_OK;
        CManagerSession session(*service, GENERIC_READ);
        DWORD rc = session ? service->SetDisplayNameAndPath(session.Handle(), szNew, nullptr)
                           : corvel::LastFailureCode();
        if (rc) {
            ShowErrorBoxOn(m_hHostWnd, rc);
            return FS_FILE_WRITEERROR;
        }
        return FS_FILE_OK;
    }
    if (bMove) {
        ShowMessageBox(LoadResString(IDS_MOVE_REFUSED), MB_ICONEXCLAMATION);
        return FS_FILE_NOTSUPPORTED;
    }
    corvel::ServiceDefinition definition;
    if (DWORD rc = ReadListedDefinition(*service, definition)) {
        ShowErrorBoxOn(m_hHostWnd, rc);
        return FS_FILE_READERROR;
    }
    int result = CopyDefinitionTo(std::move(definition), OrNull(to), bOverWrite != FALSE, m_hHostWnd, m_CopyBatch);
    m_CopyBatch.EndOfCall();
    return result;
}

void CServicePlugin::StatusInfo(wchar_t*, int nInfoStartEnd, int)
{
    if (nInfoStartEnd == FS_STATUS_START)
        m_CopyBatch.Begin();
    else if (nInfoStartEnd == FS_STATUS_END)
        m_CopyBatch.End();
}
