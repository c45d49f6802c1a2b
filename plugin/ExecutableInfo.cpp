#include "plugin/ExecutableInfo.h"

#include "platform/Handles.h"

#include <shlwapi.h>

#include <cstring>
#include <vector>

void ClearFindData(WIN32_FIND_DATAA* pFindData)
{
    ZeroMemory(pFindData, sizeof(*pFindData));
    pFindData->ftCreationTime = {0xFFFFFFFF, 0xFFFFFFFF};
    pFindData->ftLastWriteTime = {0xFFFFFFFF, 0xFFFFFFFF};
}

void ReadExecutableInfo(const char* pszPath, WIN32_FIND_DATAA* pFindData)
{
    ClearFindData(pFindData);
    if (!pszPath || !*pszPath)
        return;
    corvel::UniqueFile file(
        ::CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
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

std::string ResolveExecutablePath(const std::string& binaryPath)
{
    if (binaryPath.empty())
        return {};
    if (binaryPath.size() < MAX_PATH && ::PathFileExistsA(binaryPath.c_str()))
        return binaryPath;

    // Arguments and quotes go first, on the whole line: the file's name may
    // fit even when the line does not.
    std::vector<char> line(binaryPath.begin(), binaryPath.end());
    line.push_back('\0');
    ::PathRemoveArgsA(line.data());
    ::PathUnquoteSpacesA(line.data());
    size_t n = std::strlen(line.data());
    if (n == 0 || n >= MAX_PATH)
        return {};

    char path[MAX_PATH];
    std::memcpy(path, line.data(), n + 1);
    if (!::PathFileExistsA(path))
        ::PathAddExtensionA(path, ".exe");
    return path;
}
