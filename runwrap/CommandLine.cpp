#include "runwrap/CommandLine.h"

#include "runwrap/ValueParsers.h"

#include <vector>

namespace corvel::runwrap {

namespace {

// A path without the enclosing quotes it may be stored with.
std::string StripQuotes(const std::string& text)
{
    std::string path = TrimBlanks(text);
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
        path = TrimBlanks(path.substr(1, path.size() - 2));
    return path;
}

// A quote left inside the path cannot be part of a file name.
DWORD Unquote(const std::string& application, std::string& path)
{
    path = StripQuotes(application);
    if (path.find('"') != std::string::npos)
        return ERROR_INVALID_NAME;
    return path.empty() ? ERROR_FILE_NOT_FOUND : 0;
}

DWORD FindProgram(const std::string& path, std::string& fullPath)
{
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        char* filePart = nullptr;
        DWORD n = ::SearchPathA(nullptr, path.c_str(), ".exe", static_cast<DWORD>(buffer.size()), buffer.data(),
                                &filePart);
        if (n == 0)
            return ::GetLastError() ? ::GetLastError() : ERROR_FILE_NOT_FOUND;
        if (n < buffer.size()) {
            fullPath.assign(buffer.data(), n);
            return 0;
        }
        buffer.resize(n + 1);
    }
}

std::string FolderOf(const std::string& fullPath)
{
    size_t slash = fullPath.find_last_of("\\/");
    if (slash == std::string::npos)
        return {};
    // Keep the backslash of a drive's root ("C:\").
    return fullPath.substr(0, slash == 2 && fullPath[1] == ':' ? slash + 1 : slash);
}

} // namespace

DWORD BuildLaunchLine(const std::string& application, const std::string& parameters,
                      const std::string& directory, LaunchLine& line)
{
    std::string path;
    if (DWORD e = Unquote(application, path))
        return e;
    if (DWORD e = FindProgram(path, line.strProgram))
        return e;
    line.strCommandLine = '"' + line.strProgram + '"';
    if (!TrimBlanks(parameters).empty())
        line.strCommandLine += ' ' + parameters;
    line.strDirectory = StripQuotes(directory);
    if (line.strDirectory.empty())
        line.strDirectory = FolderOf(line.strProgram);
    return 0;
}

} // namespace corvel::runwrap
