#include "plugin/ExecutableInfo.h"

#include "platform/Handles.h"

#include <shlwapi.h>

#include <cwchar>
#include <vector>

namespace {

using Wow64DisableFn = BOOL(WINAPI*)(PVOID*);
using Wow64RevertFn = BOOL(WINAPI*)(PVOID);

} // namespace

void ClearFindData(WIN32_FIND_DATAW* pFindData)
{
    ZeroMemory(pFindData, sizeof(*pFindData));
    pFindData->ftCreationTime = {0xFFFFFFFF, 0xFFFFFFFF};
    pFindData->ftLastWriteTime = {0xFFFFFFFF, 0xFFFFFFFF};
}

void ReadExecutableInfo(const wchar_t* pszPath, WIN32_FIND_DATAW* pFindData)
{
    ClearFindData(pFindData);
    if (!pszPath || !*pszPath)
        return;
    corvel::UniqueFile file(
        ::CreateFileW(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file)
        return;
    ::GetFileTime(file.get(), &pFindData->ftCreationTime, &pFindData->ftLastAccessTime,
                  &pFindData->ftLastWriteTime);
    DWORD high = 0;
    ::SetLastError(NO_ERROR);
    DWORD low = ::GetFileSize(file.get(), &high);
    if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR)
        return;
    pFindData->nFileSizeLow = low;
    pFindData->nFileSizeHigh = high;
}

std::wstring PathOnComputer(const std::wstring& path, const wchar_t* pszComputer)
{
    if (!pszComputer)
        return path.size() < MAX_PATH ? path : std::wstring();
    // "C:\..." only: a relative path or a share name means something else
    // on the remote computer than here.
    const wchar_t drive = static_cast<wchar_t>(path.empty() ? 0 : path[0] | 0x20);
    if (path.size() < 3 || drive < L'a' || drive > L'z' || path[1] != L':' || path[2] != L'\\')
        return {};
    while (*pszComputer == L'\\')
        ++pszComputer;
    if (!*pszComputer || std::wcspbrk(pszComputer, L"\\/"))
        return {};
    std::wstring share = L"\\\\";
    share += pszComputer;
    share += L'\\';
    share += path[0];
    share += L'$';
    share.append(path, 2, std::string::npos);
    return share.size() < MAX_PATH ? share : std::wstring();
}

std::wstring ResolveExecutablePath(const std::wstring& binaryPath, const wchar_t* pszComputer)
{
    if (binaryPath.empty())
        return {};
    std::wstring whole = PathOnComputer(binaryPath, pszComputer);
    if (!whole.empty() && ::PathFileExistsW(whole.c_str()))
        return whole;

    // Arguments and quotes go first, on the whole line: the file's name may
    // fit even when the line does not.
    std::vector<wchar_t> line(binaryPath.begin(), binaryPath.end());
    line.push_back(L'\0');
    ::PathRemoveArgsW(line.data());
    ::PathUnquoteSpacesW(line.data());
    std::wstring file = PathOnComputer(line.data(), pszComputer);
    if (file.empty())
        return {};

    wchar_t path[MAX_PATH];
    std::wmemcpy(path, file.c_str(), file.size() + 1);
    if (!::PathFileExistsW(path))
        ::PathAddExtensionW(path, L".exe");
    return path;
}

void ReadServiceExecutable(const std::wstring& binaryPath, const wchar_t* pszComputer, WIN32_FIND_DATAW* pFindData)
{
    // Services run as native processes: a 32-bit process on 64-bit Windows
    // would otherwise see the 32-bit copy under system32, or nothing where
    // there is none. The switch is per thread and absent from 32-bit systems
    // (and from those before XP x64), where nothing is redirected. No DLL
    // may be loaded while it is off: it would come from the 64-bit folder.
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    auto disable = kernel ? reinterpret_cast<Wow64DisableFn>(
                                ::GetProcAddress(kernel, "Wow64DisableWow64FsRedirection"))
                          : nullptr;
    auto revert = kernel ? reinterpret_cast<Wow64RevertFn>(::GetProcAddress(kernel, "Wow64RevertWow64FsRedirection"))
                         : nullptr;
    PVOID previous = nullptr;
    const bool off = disable && revert && disable(&previous);
    try {
        ReadExecutableInfo(ResolveExecutablePath(binaryPath, pszComputer).c_str(), pFindData);
    } catch (...) {
        ClearFindData(pFindData);
    }
    if (off)
        revert(previous);
}

ExecutableFields FieldsOf(const WIN32_FIND_DATAW& findData) noexcept
{
    return {findData.ftCreationTime, findData.ftLastAccessTime, findData.ftLastWriteTime, findData.nFileSizeHigh,
            findData.nFileSizeLow};
}

void ApplyFields(const ExecutableFields& fields, WIN32_FIND_DATAW* pFindData) noexcept
{
    ClearFindData(pFindData);
    pFindData->ftCreationTime = fields.ftCreationTime;
    pFindData->ftLastAccessTime = fields.ftLastAccessTime;
    pFindData->ftLastWriteTime = fields.ftLastWriteTime;
    pFindData->nFileSizeHigh = fields.nFileSizeHigh;
    pFindData->nFileSizeLow = fields.nFileSizeLow;
}
