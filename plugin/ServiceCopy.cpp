// Copying a service's definition onto a computer. Everything that can be
// checked is checked before the service manager is asked to create it: the
// program (or, for a wrapped service, the wrapper that computer runs) must
// be there, as that computer holds it.
#include "plugin/ServiceCopy.h"

#include "platform/AdminShare.h"
#include "platform/ErrorCode.h"
#include "plugin/FsPluginApi.h"
#include "plugin/ImagePath.h"
#include "plugin/SystemEnvironment.h"
#include "res/StringIds.h"
#include "service/DefinitionApply.h"
#include "service/ServiceManager.h"
#include "service/WrapperOnComputer.h"
#include "ui/AskTextDlg.h"
#include "ui/Strings.h"

#include <algorithm>

namespace {

std::wstring ComputerLabel(const wchar_t* pszComputer)
{
    return pszComputer && *pszComputer ? std::wstring(pszComputer) : LoadResString(IDS_LOCAL_COMPUTER);
}

int Refuse(HWND hOwner, UINT uId, const std::wstring& a, const std::wstring& b, const std::wstring& c)
{
    (void)hOwner;
    ShowMessageBox(FormatResString(uId, a, b, c), MB_ICONEXCLAMATION);
    return FS_FILE_WRITEERROR;
}

// The program the command line runs there, checked where that computer
// holds it: 0, or the error that kept it from being found. `missing` tells
// a file that is not there from one that cannot be looked for.
DWORD CheckProgram(const std::wstring& commandLine, const wchar_t* pszComputer, bool& missing)
{
    missing = false;
    const bool local = corvel::IsThisComputer(pszComputer);
    corvel::ComputerEnvironment environment;
    if (DWORD rc = corvel::ReadSystemEnvironment(local ? nullptr : pszComputer, environment))
        return rc;
    DWORD unreachable = 0;
    auto exists = [&](const std::wstring& path) {
        const std::wstring name = local ? path : corvel::PathOnComputer(path, pszComputer);
        if (name.empty())
            return false;
        DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES)
            return !(attributes & FILE_ATTRIBUTE_DIRECTORY);
        DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_INVALID_NAME)
            unreachable = error;
        return false;
    };
    if (!corvel::ResolveImagePath(commandLine, environment, exists).empty())
        return 0;
    if (unreachable)
        return corvel::ErrorFromWin32(unreachable);
    missing = true;
    return corvel::ErrorFromWin32(ERROR_FILE_NOT_FOUND);
}

} // namespace

void SplitProgram(const std::wstring& commandLine, std::wstring& program, std::wstring& rest)
{
    size_t end = 0;
    if (!commandLine.empty() && commandLine[0] == L'"') {
        size_t close = commandLine.find(L'"', 1);
        program = commandLine.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
        end = close == std::wstring::npos ? commandLine.size() : close + 1;
    } else {
        end = std::min(commandLine.find(L' '), commandLine.size());
        program = commandLine.substr(0, end);
    }
    rest = commandLine.substr(end);
}

int CopyDefinitionTo(corvel::ServiceDefinition d, const wchar_t* pszComputer, bool bOverwrite, HWND hOwner,
                     CCopyBatch& batch)
{
    const std::wstring where = ComputerLabel(pszComputer);
    CManagerSession session(pszComputer, GENERIC_READ | SC_MANAGER_CREATE_SERVICE);
    if (!session)
        return Refuse(hOwner, IDS_COPY_FAILED, d.name, where, FormatErrorText(corvel::LastFailureCode()));

    corvel::ServiceDefinition existing;
    DWORD rc = corvel::ReadServiceDefinition(session.Handle(), session.ComputerOrNull(), d.name.c_str(), existing);
    const bool exists = rc == 0;
    if (rc && rc != corvel::ErrorFromWin32(ERROR_SERVICE_DOES_NOT_EXIST))
        return Refuse(hOwner, IDS_COPY_FAILED, d.name, where, FormatErrorText(rc));
    if (exists && !bOverwrite)
        return FS_FILE_EXISTS;

    if (d.wrapped) {
        // The wrapper from the same folder, as the target holds it and for
        // its bitness.
        std::wstring program, rest, wrapper;
        SplitProgram(d.binaryPath, program, rest);
        const std::wstring folder = program.substr(0, program.find_last_of(L"\\/") + 1);
        rc = corvel::WrapperPathOnComputer(session.ComputerOrNull(), folder, wrapper);
        if (rc == corvel::ErrorFromWin32(ERROR_FILE_NOT_FOUND))
            return Refuse(hOwner, IDS_COPY_NO_WRAPPER, d.name, where, folder);
        if (rc)
            return Refuse(hOwner, IDS_COPY_UNCHECKED, d.name, where, FormatErrorText(rc));
        d.binaryPath = L'"' + wrapper + L'"' + rest;
    } else {
        bool missing = false;
        rc = CheckProgram(d.binaryPath, session.ComputerOrNull(), missing);
        if (missing)
            return Refuse(hOwner, IDS_COPY_NO_PROGRAM, d.name, where, d.binaryPath);
        if (rc)
            return Refuse(hOwner, IDS_COPY_UNCHECKED, d.name, where, FormatErrorText(rc));
    }

    std::optional<std::wstring> password;
    const bool newAccount = !exists || !corvel::SameAccount(existing.account, d.account);
    if (newAccount && corvel::AccountNeedsPassword(d.account)) {
        password = batch.Password(hOwner, d.account);
        if (!password)
            return FS_FILE_USERABORT;
    }
    const wchar_t* pszPassword = password ? password->c_str() : nullptr;
    rc = exists ? corvel::UpdateToDefinition(session.Handle(), session.ComputerOrNull(), existing, d, pszPassword)
                : corvel::CreateFromDefinition(session.Handle(), session.ComputerOrNull(), d, pszPassword);
    if (password)
        WipeText(*password);
    if (rc)
        return Refuse(hOwner, IDS_COPY_FAILED, d.name, where, FormatErrorText(rc));
    return FS_FILE_OK;
}
