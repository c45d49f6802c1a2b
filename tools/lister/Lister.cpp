// Loads the plugin module as the file manager does and prints one folder of
// it the way a panel shows it: size, date, name, then the plugin's default
// columns (the panel's Status, Startup type, ...). Through the UTF-16 entry
// points where the module has them (--ansi: the 8-bit ones); printed in
// UTF-8. A listing that fails prints the system's text and code, and exits 1.
// --add COMPUTER adds a computer to the plugin's list first, as the command
// "add COMPUTER" typed in the panel does (only one that answers).
//   lister [--ansi] [--add COMPUTER]... [folder] [module]
#include "hostapp/ContentColumns.h"
#include "platform/Text.h"
#include "plugin/FsPluginApi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using FindFirstFn = HANDLE(__stdcall*)(char*, WIN32_FIND_DATAA*);
using FindNextFn = BOOL(__stdcall*)(HANDLE, WIN32_FIND_DATAA*);
using FindFirstWFn = HANDLE(__stdcall*)(WCHAR*, WIN32_FIND_DATAW*);
using FindNextWFn = BOOL(__stdcall*)(HANDLE, WIN32_FIND_DATAW*);
using FindCloseFn = int(__stdcall*)(HANDLE);
using InitFn = int(__stdcall*)(int, FsProgressProc, FsLogProc, FsRequestProc);
using ExecuteWFn = int(__stdcall*)(HWND, WCHAR*, WCHAR*);

// Names the module beside this executable, with the 64-bit name in a 64-bit build since a process
// loads only modules of its own bitness.
std::string DefaultModulePath()
{
    char path[MAX_PATH] = {};
    DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut off. The bare name then leaves the search to
    // LoadLibraryA.
    if (n == 0 || n >= MAX_PATH)
        return sizeof(void*) == 8 ? "Corvel.wfx64" : "Corvel.wfx";
    char* slash = std::strrchr(path, '\\');
    // The + 1 keeps the backslash: for C:\bin\lister.exe the slash is at index 6 and the folder is
    // the 7 characters C:\bin\.
    std::string folder(path, slash ? static_cast<size_t>(slash - path + 1) : 0);
    return folder + (sizeof(void*) == 8 ? "Corvel.wfx64" : "Corvel.wfx");
}

std::string FormatTime(const FILETIME& ft)
{
    // All bits set marks an entry without a date. The blanks are as wide as a printed date, so the
    // names stay in line.
    if (ft.dwHighDateTime == 0xFFFFFFFF && ft.dwLowDateTime == 0xFFFFFFFF)
        return "                ";
    FILETIME local{};
    SYSTEMTIME st{};
    if (!::FileTimeToLocalFileTime(&ft, &local) || !::FileTimeToSystemTime(&local, &st))
        return "                ";
    char text[32];
    std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute);
    return text;
}

// One line of the listing: size, date, name, and the plugin's cells.
std::vector<std::string> RowOf(const WIN32_FIND_DATAW& fd, const std::wstring& folder, const CContentColumns& view)
{
    bool dir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    unsigned long long size = (static_cast<unsigned long long>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
    char sizeText[32];
    if (dir)
        std::snprintf(sizeText, sizeof(sizeText), "%12s", "<DIR>");
    else
        std::snprintf(sizeText, sizeof(sizeText), "%12llu", size);
    std::vector<std::string> row{sizeText, FormatTime(fd.ftLastWriteTime), corvel::WideToUtf8(fd.cFileName)};
    const std::wstring remote = (folder.empty() || folder.back() != L'\\' ? folder + L"\\" : folder) + fd.cFileName;
    for (const ContentColumn& column : view.Columns())
        row.push_back(corvel::WideToUtf8(view.Cell(remote, column)));
    return row;
}

// Characters, not bytes, for the padding of UTF-8 cells.
size_t Width(const std::string& text)
{
    size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Every column as wide as its widest cell; the last one as it stands.
void PrintTable(const std::vector<std::vector<std::string>>& rows)
{
    std::vector<size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], Width(row[i]));
    }
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size())
                line += std::string(widths[i] - Width(row[i]) + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        std::printf("%s\n", line.c_str());
    }
}

// The system's text of an error code, on one line.
std::string ErrorText(DWORD dwError)
{
    wchar_t* pszText = nullptr;
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, dwError, 0, reinterpret_cast<wchar_t*>(&pszText), 0, nullptr);
    std::wstring text = n && pszText ? std::wstring(pszText, n) : L"unknown error";
    if (pszText)
        ::LocalFree(pszText);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    return corvel::WideToUtf8(text);
}

// The 8-bit entry as the UTF-16 one, for the one printer.
WIN32_FIND_DATAW Widened(const WIN32_FIND_DATAA& ansi)
{
    // Only the fields that Print reads are carried over; the others stay zero.
    WIN32_FIND_DATAW wide{};
    wide.dwFileAttributes = ansi.dwFileAttributes;
    wide.ftLastWriteTime = ansi.ftLastWriteTime;
    wide.nFileSizeHigh = ansi.nFileSizeHigh;
    wide.nFileSizeLow = ansi.nFileSizeLow;
    corvel::CopyToField(wide.cFileName, MAX_PATH, corvel::AnsiToWide(ansi.cFileName).c_str());
    return wide;
}

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    bool ansi = false;
    std::vector<std::string> adds;
    while (argc > first) {
        if (std::strcmp(argv[first], "--ansi") == 0) {
            ansi = true;
            ++first;
        } else if (std::strcmp(argv[first], "--add") == 0 && argc > first + 1) {
            adds.emplace_back(argv[first + 1]);
            first += 2;
        } else {
            break;
        }
    }
    std::string folder = argc > first ? argv[first] : "\\";
    std::string modulePath = argc > first + 1 ? argv[first + 1] : DefaultModulePath();

    HMODULE module = ::LoadLibraryA(modulePath.c_str());
    if (!module) {
        const DWORD dwError = ::GetLastError();
        std::fprintf(stderr, "cannot load %s: %s (error %lu)\n", modulePath.c_str(), ErrorText(dwError).c_str(), dwError);
        return 2;
    }
    auto init = reinterpret_cast<InitFn>(::GetProcAddress(module, "FsInit"));
    auto findFirst = reinterpret_cast<FindFirstFn>(::GetProcAddress(module, "FsFindFirst"));
    auto findNext = reinterpret_cast<FindNextFn>(::GetProcAddress(module, "FsFindNext"));
    auto findClose = reinterpret_cast<FindCloseFn>(::GetProcAddress(module, "FsFindClose"));
    auto executeW = reinterpret_cast<ExecuteWFn>(::GetProcAddress(module, "FsExecuteFileW"));
    if (!init || !findFirst || !findNext || !findClose) {
        std::fprintf(stderr, "%s lacks the plugin entry points\n", modulePath.c_str());
        ::FreeLibrary(module);
        return 2;
    }
    auto findFirstW = reinterpret_cast<FindFirstWFn>(::GetProcAddress(module, "FsFindFirstW"));
    auto findNextW = reinterpret_cast<FindNextWFn>(::GetProcAddress(module, "FsFindNextW"));
    const bool wide = !ansi && findFirstW && findNextW;
    init(1, nullptr, nullptr, nullptr);

    int status = 0;
    for (const std::string& add : adds) {
        // The plugin adds only a computer that answers, and shows why not in
        // a box: asked here first, so that the reason is printed instead.
        std::wstring computer = corvel::AnsiToWide(add);
        computer.erase(0, computer.find_first_not_of(L'\\'));
        SC_HANDLE hManager = computer.empty() ? nullptr
                                              : ::OpenSCManagerW(computer.c_str(), nullptr, GENERIC_READ);
        if (!hManager) {
            const DWORD dwError = computer.empty() ? ERROR_INVALID_COMPUTERNAME : ::GetLastError();
            std::fprintf(stderr, "cannot add computer %s: %s (error %lu)\n", add.c_str(), ErrorText(dwError).c_str(),
                         dwError);
            status = 1;
            continue;
        }
        ::CloseServiceHandle(hManager);
        std::wstring root = L"\\";
        std::wstring verb = L"quote add " + computer;
        if (!executeW) {
            std::fprintf(stderr, "%s cannot add computers\n", modulePath.c_str());
            status = 1;
            continue;
        }
        executeW(nullptr, root.data(), verb.data());
        // Added when the root shows its folder.
        bool added = false;
        if (findFirstW && findNextW) {
            WIN32_FIND_DATAW entry{};
            HANDLE search = findFirstW(root.data(), &entry);
            if (search != INVALID_HANDLE_VALUE) {
                do {
                    added = added || ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                                      ::lstrcmpiW(entry.cFileName, computer.c_str()) == 0);
                    entry = WIN32_FIND_DATAW{};
                } while (findNextW(search, &entry));
                findClose(search);
            }
        }
        if (!added) {
            std::fprintf(stderr, "cannot add computer %s: the plugin did not take the name\n", add.c_str());
            status = 1;
            continue;
        }
        std::printf("added computer %s\n", corvel::WideToUtf8(computer).c_str());
    }

    CContentColumns view;
    view.Read(module, !wide);
    std::printf("%s%s\n", "Corvel:", folder.c_str());
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> header{"Size", "Date", "Name"};
    header[0].insert(0, 12 - header[0].size(), ' ');
    for (const ContentColumn& column : view.Columns())
        header.push_back(corvel::WideToUtf8(column.header));
    rows.push_back(header);

    std::wstring widePath = corvel::AnsiToWide(folder);
    WIN32_FIND_DATAW fdw{};
    WIN32_FIND_DATAA fd{};
    HANDLE search = wide ? findFirstW(widePath.data(), &fdw) : findFirst(folder.data(), &fd);
    // Read at once: what runs later (the cells, the settings saved as the
    // module unloads) may set another code.
    const DWORD dwFindError = search == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            rows.push_back(RowOf(wide ? fdw : Widened(fd), widePath, view));
            fdw = WIN32_FIND_DATAW{};
            fd = WIN32_FIND_DATAA{};
        } while (wide ? findNextW(search, &fdw) : findNext(search, &fd));
        findClose(search);
    }
    PrintTable(rows);
    std::printf("%d entries\n", static_cast<int>(rows.size() - 1));
    std::fflush(stdout);
    view.Clear();
    ::FreeLibrary(module);
    if (search == INVALID_HANDLE_VALUE && dwFindError != ERROR_NO_MORE_FILES) {
        std::fprintf(stderr, "cannot list %s: %s (error %lu)\n", folder.c_str(), ErrorText(dwFindError).c_str(),
                     dwFindError);
        return 1;
    }
    return status;
}
