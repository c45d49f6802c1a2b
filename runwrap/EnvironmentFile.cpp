/*
 * Reads the whole file into memory, turns it from UTF-8 into UTF-16 and splits it into lines, each
 * parsed by ParseEnvironmentEntry. The first failure ends the work with a reason that names the
 * file, and the line where one is at fault. Entries of earlier lines are then still in the list,
 * so the result must be checked before the list is used.
 */
#include "runwrap/EnvironmentFile.h"

#include "platform/Handles.h"
#include "runwrap/ErrorText.h"
#include "runwrap/Redirection.h"
#include "runwrap/ValueParsers.h"

namespace corvel::runwrap {

namespace {

// A file of exactly this size is still read. The limit also keeps the byte count well within the
// int that MultiByteToWideChar takes.
constexpr DWORD kLargestFile = 1024 * 1024;

} // namespace

DWORD ReadEnvironmentFile(const std::wstring& path, std::vector<std::pair<std::wstring, std::wstring>>& entries,
                          std::wstring& reason)
{
    entries.clear();
    std::string bytes;
    {
        // Lives as long as this block: the file is closed first, then this object ends, both
        // before any parsing.
        RedirectionOff off;
        // Shares everything, so a file another program holds open for writing can be read if that
        // program shares reading.
        UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            DWORD e = ::GetLastError();
            reason = L"AppEnvironmentFile " + path + L" cannot be opened: " + ErrorText(e);
            return e;
        }
        DWORD high = 0;
        const DWORD size = ::GetFileSize(file.get(), &high);
        // The high half counts too: a file of 4 GiB and 10 bytes has a low half of just 10.
        if (high || size > kLargestFile) {
            reason = L"AppEnvironmentFile " + path + L" is larger than 1 MiB";
            return ERROR_INVALID_DATA;
        }
        bytes.resize(size);
        DWORD read = 0;
        if (size && (!::ReadFile(file.get(), bytes.data(), size, &read, nullptr) || read != size)) {
            DWORD e = read != size && ::GetLastError() == 0 ? ERROR_READ_FAULT : ::GetLastError();
            reason = L"AppEnvironmentFile " + path + L" cannot be read: " + ErrorText(e);
            return e;
        }
    }
    // Left in place, the mark would become part of the first variable's name.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
        bytes.erase(0, 3);
    std::wstring text;
    // MultiByteToWideChar fails for a length of 0, but an empty file is valid and gives no
    // entries.
    if (!bytes.empty()) {
        // This call checks the text and measures it; the one below converts.
        const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                            nullptr, 0);
        if (n <= 0) {
            reason = L"AppEnvironmentFile " + path + L" is not UTF-8 text";
            return ERROR_INVALID_DATA;
        }
        text.resize(static_cast<size_t>(n));
        ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
    }
    size_t number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(start, end - start);
        // May pass the end of the text, which ends the loop; a final line break thus adds no empty
        // line.
        start = end + 1;
        // Skipped lines count as well, so the number matches what an editor shows.
        ++number;
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        // Used for this test only; the parser gets the line with its blanks.
        const std::wstring bare = TrimBlanks(line);
        if (bare.empty() || bare[0] == L'#')
            continue;
        std::wstring name, value, why;
        if (!ParseEnvironmentEntry(line, name, value, why)) {
            reason = L"AppEnvironmentFile " + path + L", line " + std::to_wstring(number) + L": " + why;
            return ERROR_INVALID_DATA;
        }
        entries.emplace_back(std::move(name), std::move(value));
    }
    return 0;
}

} // namespace corvel::runwrap
