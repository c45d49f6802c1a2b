// Loads the plugin module as the file manager does and prints one folder of
// it the way a panel shows it: name, directory flag, size, date. Through the
// UTF-16 entry points where the module has them (--ansi: the 8-bit ones);
// the names are printed in UTF-8.
//   lister [--ansi] [folder] [module]
#include "platform/Text.h"
#include "plugin/FsPluginApi.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using FindFirstFn = HANDLE(__stdcall*)(char*, WIN32_FIND_DATAA*);
using FindNextFn = BOOL(__stdcall*)(HANDLE, WIN32_FIND_DATAA*);
using FindFirstWFn = HANDLE(__stdcall*)(WCHAR*, WIN32_FIND_DATAW*);
using FindNextWFn = BOOL(__stdcall*)(HANDLE, WIN32_FIND_DATAW*);
using FindCloseFn = int(__stdcall*)(HANDLE);
using InitFn = int(__stdcall*)(int, FsProgressProc, FsLogProc, FsRequestProc);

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

void Print(const WIN32_FIND_DATAW& fd)
{
    bool dir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 0 give 4294967296.
    unsigned long long size = (static_cast<unsigned long long>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
    char sizeText[32];
    if (dir)
        std::snprintf(sizeText, sizeof(sizeText), "%12s", "<DIR>");
    else
        std::snprintf(sizeText, sizeof(sizeText), "%12llu", size);
    std::printf("%s  %s  %s\n", sizeText, FormatTime(fd.ftLastWriteTime).c_str(),
                corvel::WideToUtf8(fd.cFileName).c_str());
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
    // Index of the folder argument. With --ansi, which counts only as the first argument, it is 2
    // and the module path is argument 3.
    int first = 1;
    const bool ansi = argc > 1 && std::strcmp(argv[1], "--ansi") == 0;
    if (ansi)
        ++first;
    std::string folder = argc > first ? argv[first] : "\\";
    std::string modulePath = argc > first + 1 ? argv[first + 1] : DefaultModulePath();

    HMODULE module = ::LoadLibraryA(modulePath.c_str());
    if (!module) {
        std::fprintf(stderr, "cannot load %s (error %lu)\n", modulePath.c_str(), ::GetLastError());
        return 2;
    }
    auto init = reinterpret_cast<InitFn>(::GetProcAddress(module, "FsInit"));
    auto findFirst = reinterpret_cast<FindFirstFn>(::GetProcAddress(module, "FsFindFirst"));
    auto findNext = reinterpret_cast<FindNextFn>(::GetProcAddress(module, "FsFindNext"));
    auto findClose = reinterpret_cast<FindCloseFn>(::GetProcAddress(module, "FsFindClose"));
    if (!init || !findFirst || !findNext || !findClose) {
        std::fprintf(stderr, "%s lacks the plugin entry points\n", modulePath.c_str());
        return 2;
    }
    // These two are optional, unlike the four above: a module without them is listed through the
    // 8-bit functions.
    auto findFirstW = reinterpret_cast<FindFirstWFn>(::GetProcAddress(module, "FsFindFirstW"));
    auto findNextW = reinterpret_cast<FindNextWFn>(::GetProcAddress(module, "FsFindNextW"));
    // Decided once for the whole listing, so that a search is continued by the same family of
    // functions that began it. A module with just one of the pair counts as having neither.
    const bool wide = !ansi && findFirstW && findNextW;
    init(1, nullptr, nullptr, nullptr);

    std::printf("%s%s\n", "Corvel:", folder.c_str());
    // The argument arrives in the 8-bit code page, so even the UTF-16 search can name only folders
    // which that code page can express.
    std::wstring widePath = corvel::AnsiToWide(folder);
    WIN32_FIND_DATAW fdw{};
    WIN32_FIND_DATAA fd{};
    HANDLE search = wide ? findFirstW(widePath.data(), &fdw) : findFirst(folder.data(), &fd);
    int count = 0;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            Print(wide ? fdw : Widened(fd));
            ++count;
            // Both records are cleared before the next call, so a field the module leaves unset
            // does not show the previous entry's value.
            fdw = WIN32_FIND_DATAW{};
            fd = WIN32_FIND_DATAA{};
        } while (wide ? findNextW(search, &fdw) : findNext(search, &fd));
        findClose(search);
    }
    std::printf("%d entries\n", count);
    // The listing is written out before the module's unload code runs, so trouble there cannot
    // lose buffered lines.
    std::fflush(stdout);
    ::FreeLibrary(module);
    return search == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_NO_MORE_FILES ? 1 : 0;
}
