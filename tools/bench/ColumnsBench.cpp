/*
 * Measures how much longer a panel listing takes when the plugin must also supply the default
 * view's column values. CompareColumns looks up the plugin's exports in the loaded module, has
 * DefaultViewFields turn the view's text into field numbers, then times List twice a round, with
 * those fields and with none. The lowest time of each kind is kept, and their ratio is printed.
 */
#include "ColumnsBench.h"

#include "plugin/ContentApi.h"
#include "plugin/FsPluginApi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using FindFirstFn = HANDLE(__stdcall*)(char*, WIN32_FIND_DATAA*);
using FindNextFn = BOOL(__stdcall*)(HANDLE, WIN32_FIND_DATAA*);
using ExtractFn = int(__stdcall*)(char*, int, HICON*);
using GetFieldFn = int(__stdcall*)(int, char*, char*, int);
using GetViewFn = BOOL(__stdcall*)(char*, char*, char*, char*, int);
using GetValueWFn = int(__stdcall*)(WCHAR*, int, int, void*, int, int);

// The host's block for one cell.
constexpr int kCellBytes = 1024;

double Now()
{
    LARGE_INTEGER f, t;
    ::QueryPerformanceFrequency(&f);
    ::QueryPerformanceCounter(&t);
    // Dividing as doubles keeps fractions of a millisecond: 25,000 ticks at 10,000,000 per second
    // give 2.5.
    return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

struct Module {
    FindFirstFn findFirst;
    FindNextFn findNext;
    ExtractFn extract;
    GetValueWFn getValueW;
};

// The fields of the default view, found by name as the host finds them.
std::vector<int> DefaultViewFields(HMODULE module)
{
    auto getField = reinterpret_cast<GetFieldFn>(::GetProcAddress(module, "FsContentGetSupportedField"));
    auto getView = reinterpret_cast<GetViewFn>(::GetProcAddress(module, "FsContentGetDefaultView"));
    std::vector<int> fields;
    char contents[2048] = {}, headers[2048] = {}, widths[256] = {}, options[64] = {};
    if (!getField || !getView || !getView(contents, headers, widths, options, sizeof(contents)))
        return fields;
    std::vector<std::string> names;
    for (int i = 0;; ++i) {
        char name[256] = {}, units[256] = {};
        if (getField(i, name, units, sizeof(name)) == ft_nomorefields)
            break;
        // Names are stored in index order from 0, so a name's position here is its field number.
        names.push_back(name);
    }
    const std::string view = contents;
    for (size_t at = 0; (at = view.find("[=<fs>.", at)) != std::string::npos;) {
        // Skips the 7 characters of the prefix: in "[=<fs>.Size]" the name runs from 7 up to the
        // bracket at 11. Without a closing bracket the rest of the text is taken and the loop
        // ends.
        at += 7;
        size_t end = view.find(']', at);
        const std::string name = view.substr(at, end - at);
        auto it = std::find(names.begin(), names.end(), name);
        // Names the plugin does not list are dropped, so the result can be shorter than the view.
        if (it != names.end())
            fields.push_back(static_cast<int>(it - names.begin()));
        at = end;
    }
    return fields;
}

// One listing as the host makes it, with the cells of `fields` for every
// entry when there are any; the number of cells read.
int List(const Module& m, const char* folder, const std::vector<int>& fields)
{
    // The plugin takes a non-const char*, so it gets a writable copy, terminator included.
    std::vector<char> path(folder, folder + std::strlen(folder) + 1);
    WIN32_FIND_DATAA fd = {};
    HANDLE search = m.findFirst(path.data(), &fd);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    std::vector<WIN32_FIND_DATAA> entries;
    do {
        entries.push_back(fd);
    } while (m.findNext(search, &fd));
    int cells = 0;
    char entry[2 * MAX_PATH + 2];
    WCHAR wideEntry[2 * MAX_PATH + 2];
    alignas(8) unsigned char block[kCellBytes];
    for (const WIN32_FIND_DATAA& e : entries) {
        // A one-character folder, the root "\", is left out, giving "\name" instead of "\\\name".
        std::snprintf(entry, sizeof(entry), "%s\\%s", folder[1] ? folder : "", e.cFileName);
        HICON icon = nullptr;
        m.extract(entry, FS_ICONFLAG_SMALL, &icon);
        // Icons are fetched in both kinds of listing, so only the cell reads and the path
        // conversion they need set the two apart.
        if (fields.empty())
            continue;
        ::MultiByteToWideChar(CP_ACP, 0, entry, -1, wideEntry, 2 * MAX_PATH + 2);
        for (int field : fields) {
            m.getValueW(wideEntry, field, 0, block, sizeof(block), CONTENT_DELAYIFSLOW);
            // Counts requests whatever the plugin answers, as the result of the call is not looked
            // at.
            ++cells;
        }
    }
    return cells;
}

} // namespace

bool CompareColumns(HMODULE module, int rounds, const char* folder)
{
    Module m{reinterpret_cast<FindFirstFn>(::GetProcAddress(module, "FsFindFirst")),
             reinterpret_cast<FindNextFn>(::GetProcAddress(module, "FsFindNext")),
             reinterpret_cast<ExtractFn>(::GetProcAddress(module, "FsExtractCustomIcon")),
             reinterpret_cast<GetValueWFn>(::GetProcAddress(module, "FsContentGetValueW"))};
    const std::vector<int> fields = DefaultViewFields(module);
    // With no fields both listings would do the same work and the ratio would mean nothing.
    if (!m.findFirst || !m.findNext || !m.extract || !m.getValueW || fields.empty())
        return false;
    double bestColumns = 1e300, bestPlain = 1e300;
    int cells = 0;
    for (int round = 0; round < rounds; ++round) {
        double start = Now();
        cells = List(m, folder, fields);
        bestColumns = std::min(bestColumns, Now() - start);
        start = Now();
        List(m, folder, {});
        bestPlain = std::min(bestPlain, Now() - start);
    }
    std::printf("columns: panel with the default view's %zu columns, %d cells read, %.1f ms; plain listing %.1f ms, "
                "best of %d\n",
                fields.size(), cells, bestColumns, bestPlain, rounds);
    std::printf("ratio: %.2f (goal: at most 1.1)\n", bestColumns / bestPlain);
    // True means the comparison ran, not that the goal was met.
    return true;
}
