/*
 * Turns a configured program text into a full path and a command line that can be started.
 * BuildLaunchLine uses the system's own search order and returns only an error code, while
 * ResolveProgram searches the current folder and a given path list and also words the reason. Both
 * strip quotes first, then locate the file through the helpers, and finally make sure that the
 * result is not a folder.
 */
#include "runwrap/CommandLine.h"

#include "runwrap/Redirection.h"
#include "runwrap/ValueParsers.h"

#include <vector>

namespace corvel::runwrap {

namespace {

// A quote left inside the path cannot be part of a file name.
DWORD Unquote(const std::wstring& application, std::wstring& path)
{
    path = StripQuotes(application);
    if (path.find(L'"') != std::wstring::npos)
        return ERROR_INVALID_NAME;
    return path.empty() ? ERROR_FILE_NOT_FOUND : 0;
}

// 0 for a file, ERROR_BAD_EXE_FORMAT for a folder, else the error.
DWORD CheckProgramFile(const std::wstring& path)
{
    // Held here and in Search as AppJob::Start holds it around CreateProcessW, so that lookup and
    // start treat the path alike.
    RedirectionOff off;
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD e = ::GetLastError();
        // Folding these into one code leaves callers a single "not there" case to test, and a
        // failure can never come back as 0.
        return e == ERROR_PATH_NOT_FOUND || e == 0 ? ERROR_FILE_NOT_FOUND : e;
    }
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? ERROR_BAD_EXE_FORMAT : 0;
}

// A null `where` means the system's search order, otherwise it is a list separated by semicolons.
// The .exe is only tried for a name without an extension.
DWORD Search(const wchar_t* where, const std::wstring& path, std::wstring& fullPath)
{
    RedirectionOff off;
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        wchar_t* filePart = nullptr;
        ::SetLastError(0);
        DWORD n = ::SearchPathW(where, path.c_str(), L".exe", static_cast<DWORD>(buffer.size()), buffer.data(),
                                &filePart);
        if (n == 0)
            return ::GetLastError() ? ::GetLastError() : ERROR_FILE_NOT_FOUND;
        // On success n leaves out the NUL; when the buffer is too small, n is the size needed. So
        // 300 against 260 means another round with 301.
        if (n < buffer.size()) {
            fullPath.assign(buffer.data(), n);
            return 0;
        }
        buffer.resize(n + 1);
    }
}

std::wstring FolderOf(const std::wstring& fullPath)
{
    // C:\tools\app.exe gives C:\tools, but C:\app.exe gives C:\, because C: alone would mean the
    // current folder of that drive.
    size_t slash = fullPath.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return {};
    // Keep the backslash of a drive's root ("C:\").
    return fullPath.substr(0, slash == 2 && fullPath[1] == L':' ? slash + 1 : slash);
}

// The colon counts too, so C:app.exe is resolved as a path instead of being searched for.
bool HasFolder(const std::wstring& path) { return path.find_first_of(L"\\/:") != std::wstring::npos; }

bool HasExtension(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/:");
    size_t dot = path.find_last_of(L'.');
    // The dot must lie in the last part and not begin it: C:\v1.2\tool and C:\.tool have no
    // extension.
    return dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash + 1);
}

DWORD FullPathOf(const std::wstring& path, std::wstring& full)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (n == 0)
            return ::GetLastError() ? ::GetLastError() : ERROR_INVALID_NAME;
        if (n < buffer.size()) {
            full.assign(buffer.data(), n);
            return 0;
        }
        buffer.resize(n + 1);
    }
}

} // namespace

std::wstring StripQuotes(const std::wstring& text)
{
    std::wstring path = TrimBlanks(text);
    // The size test keeps a lone quote from being taken for a pair. Blanks inside the quotes are
    // trimmed as well.
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
        path = TrimBlanks(path.substr(1, path.size() - 2));
    return path;
}

DWORD BuildLaunchLine(const std::wstring& application, const std::wstring& parameters,
                      const std::wstring& directory, LaunchLine& line)
{
    std::wstring path;
    if (DWORD e = Unquote(application, path))
        return e;
    if (DWORD e = Search(nullptr, path, line.strProgram))
        return e == ERROR_ACCESS_DENIED ? CheckProgramFile(path) : e;
    if (DWORD e = CheckProgramFile(line.strProgram))
        return e;
    // The program is always quoted, so a path with blanks stays one argument. The parameters
    // follow exactly as given, since their quoting is the user's.
    line.strCommandLine = L'"' + line.strProgram + L'"';
    if (!TrimBlanks(parameters).empty())
        line.strCommandLine += L' ' + parameters;
    line.strDirectory = StripQuotes(directory);
    if (line.strDirectory.empty())
        line.strDirectory = FolderOf(line.strProgram);
    return 0;
}

DWORD ResolveProgram(const std::wstring& application, const std::wstring& searchPath, std::wstring& fullPath,
                     std::wstring& reason)
{
    std::wstring path = StripQuotes(application);
    if (path.empty()) {
        reason = L"the program's path is empty";
        return ERROR_INVALID_PARAMETER;
    }
    if (path.find(L'"') != std::wstring::npos || path.find_first_of(L"<>|*?") != std::wstring::npos) {
        reason = L"\"" + application + L"\" is not a path: a quote or a wildcard is left in it";
        return ERROR_INVALID_PARAMETER;
    }
    DWORD e = 0;
    if (HasFolder(path)) {
        std::wstring full;
        e = FullPathOf(path, full);
        // fullPath is set before the check because the message about a folder names it; it can
        // therefore hold a path even when an error is returned.
        if (!e) {
            fullPath = full;
            e = CheckProgramFile(full);
            if (e == ERROR_FILE_NOT_FOUND && !HasExtension(full) && CheckProgramFile(full + L".exe") == 0) {
                fullPath = full + L".exe";
                e = 0;
            }
        }
    } else {
        wchar_t current[MAX_PATH + 1] = {};
        DWORD n = ::GetCurrentDirectoryW(MAX_PATH + 1, current);
        // The current folder comes first in the list. If it cannot be read or exceeds MAX_PATH,
        // "." stands in for it.
        std::wstring where = (n > 0 && n <= MAX_PATH ? std::wstring(current, n) : std::wstring(L".")) + L";" +
                             searchPath;
        e = Search(where.c_str(), path, fullPath);
        if (!e)
            e = CheckProgramFile(fullPath);
    }
    if (e == ERROR_BAD_EXE_FORMAT)
        reason = fullPath + L" is a folder, not a program";
    else if (e)
        reason = L"there is no program " + path + (HasFolder(path) ? L"" : L" in the current folder or the PATH");
    return e == ERROR_PATH_NOT_FOUND || e == ERROR_INVALID_NAME ? ERROR_FILE_NOT_FOUND : e;
}

} // namespace corvel::runwrap
