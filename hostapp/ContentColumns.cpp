/*
 * Asks a plugin module for its default list view and turns the answer into columns, then produces
 * the text of single cells on request. Read finds the exported functions, matches the view's
 * fields against those the module declares, and stores a number, header and width for the matches.
 * Cell hands such a field number back to the module, and ValueText formats the returned bytes
 * according to the type code. Cell depends on the function pointers Read has stored; without them
 * it returns empty text.
 */
#include "hostapp/ContentColumns.h"

#include "platform/Text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

// The content interface's field types and empty results, as the host knows
// them.
constexpr int kNoMoreFields = 0;
constexpr int kNumeric32 = 1;
constexpr int kNumeric64 = 2;
constexpr int kFloating = 3;
constexpr int kDate = 4;
constexpr int kTime = 5;
constexpr int kBoolean = 6;
constexpr int kMultipleChoice = 7;
constexpr int kString = 8;
constexpr int kDateTime = 10;
constexpr int kStringW = 11;

using GetDefaultViewFn = BOOL(__stdcall*)(char*, char*, char*, char*, int);
using GetSupportedFieldFn = int(__stdcall*)(int, char*, char*, int);

constexpr int kViewSize = 2048;
// Counted in bytes, so wide text has room for half as many characters: 1024.
constexpr int kValueSize = 2048;

// `pValue` has no type of its own: `nType` alone decides how its bytes are read, so the two must
// come from the same call. A type not listed gives empty text.
std::wstring ValueText(int nType, const void* pValue)
{
    wchar_t text[64] = {};
    switch (nType) {
    case kNumeric32:
        std::swprintf(text, 64, L"%d", *static_cast<const int*>(pValue));
        return text;
    case kNumeric64:
        std::swprintf(text, 64, L"%lld", *static_cast<const long long*>(pValue));
        return text;
    case kFloating:
        std::swprintf(text, 64, L"%g", *static_cast<const double*>(pValue));
        return text;
    case kBoolean:
        return *static_cast<const int*>(pValue) ? L"Yes" : L"No";
    case kDateTime:
        return DateTimeText(*static_cast<const FILETIME*>(pValue));
    // Three 16-bit numbers in the order year, month, day, printed in reverse: 2026, 12, 28 becomes
    // "28.12.2026".
    case kDate: {
        const auto* d = static_cast<const WORD*>(pValue);
        std::swprintf(text, 64, L"%02u.%02u.%04u", d[2], d[1], d[0]);
        return text;
    }
    case kTime: {
        const auto* t = static_cast<const WORD*>(pValue);
        std::swprintf(text, 64, L"%02u:%02u:%02u", t[0], t[1], t[2]);
        return text;
    }
    case kString:
    case kMultipleChoice: {
        const char* p = static_cast<const char*>(pValue);
        // The bounded length keeps the read inside the buffer when the text has no terminator.
        return corvel::AnsiToWide(std::string(p, ::strnlen(p, kValueSize)));
    }
    case kStringW: {
        const wchar_t* p = static_cast<const wchar_t*>(pValue);
        return std::wstring(p, ::wcsnlen(p, kValueSize / sizeof(wchar_t)));
    }
    default:
        return {};
    }
}

} // namespace

// Shifts the time to the local zone before splitting it into parts; if either conversion fails the
// text is empty. The format gives 16 characters for a four-digit year, well within the 32.
std::wstring DateTimeText(const FILETIME& ft)
{
    FILETIME local{};
    SYSTEMTIME st{};
    if (!::FileTimeToLocalFileTime(&ft, &local) || !::FileTimeToSystemTime(&local, &st))
        return {};
    wchar_t text[32];
    std::swprintf(text, 32, L"%02u.%02u.%04u %02u:%02u", st.wDay, st.wMonth, st.wYear, st.wHour, st.wMinute);
    return text;
}

// Empty parts are kept, because Read pairs fields, titles and widths by position: "a,,b" gives
// three parts and "a," gives two. Empty text gives no parts at all.
std::vector<std::wstring> SplitViewList(const std::wstring& text, wchar_t chSeparator)
{
    std::vector<std::wstring> parts;
    std::wstring part;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool bBreak = chSeparator ? text[i] == chSeparator
                                        : text[i] == L'\\' && i + 1 < text.size() && text[i + 1] == L'n';
        if (bBreak) {
            parts.push_back(part);
            part.clear();
            // The loop's own step passes the backslash; this extra one passes the "n".
            if (!chSeparator)
                ++i;
        } else {
            part += text[i];
        }
    }
    if (!part.empty() || !parts.empty())
        parts.push_back(part);
    return parts;
}

void CContentColumns::Read(HMODULE hModule, bool bAnsi)
{
    // Cleared before the first early return, so a module without a usable view leaves no columns
    // of the previous one.
    m_Columns.clear();
    m_pGetValue = nullptr;
    m_pGetValueW = nullptr;
    if (!hModule)
        return;
    auto getView = reinterpret_cast<GetDefaultViewFn>(::GetProcAddress(hModule, "FsContentGetDefaultView"));
    auto getField = reinterpret_cast<GetSupportedFieldFn>(::GetProcAddress(hModule, "FsContentGetSupportedField"));
    m_pGetValue = reinterpret_cast<GetValueFn>(::GetProcAddress(hModule, "FsContentGetValue"));
    // With `bAnsi` the wide pointer stays null, which is what makes Cell take the 8-bit call.
    if (!bAnsi)
        m_pGetValueW = reinterpret_cast<GetValueWFn>(::GetProcAddress(hModule, "FsContentGetValueW"));
    if (!getView || !getField || (!m_pGetValue && !m_pGetValueW))
        return;
    std::vector<char> contents(kViewSize), headers(kViewSize), widths(kViewSize), options(kViewSize);
    if (!getView(contents.data(), headers.data(), widths.data(), options.data(), kViewSize))
        return;
    // Forces an end on each buffer, so the conversions below stop inside it even if the module
    // filled it completely.
    for (auto* buffer : {&contents, &headers, &widths, &options})
        buffer->back() = '\0';

    // The fields the module declares, by name.
    std::vector<std::wstring> fieldNames;
    // A name's position in `fieldNames` is its field number, so no index may be skipped here. The
    // limit of 1000 ends the loop for a module that keeps reporting fields.
    for (int i = 0; i < 1000; ++i) {
        char name[256] = {}, units[256] = {};
        if (getField(i, name, units, sizeof(name)) == kNoMoreFields)
            break;
        name[sizeof(name) - 1] = '\0';
        fieldNames.push_back(corvel::AnsiToWide(name));
    }

    const std::vector<std::wstring> fields = SplitViewList(corvel::AnsiToWide(contents.data()));
    const std::vector<std::wstring> titles = SplitViewList(corvel::AnsiToWide(headers.data()));
    // Name and extension come first in the widths, then one per field.
    const std::vector<std::wstring> sizes = SplitViewList(corvel::AnsiToWide(widths.data()), L',');
    // The name takes the extension's width too, the extension being part of
    // the name here.
    m_cxName = 250;
    if (sizes.size() >= 2) {
        // Signs are dropped before adding: "150" and "-30" make 180. A sum of 0, or of 2000 and
        // more, leaves the 250.
        const int cx = std::abs(_wtoi(sizes[0].c_str())) + std::abs(_wtoi(sizes[1].c_str()));
        if (cx > 0 && cx < 2000)
            m_cxName = cx;
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        // "[=<fs>.Name]": a field of the file-system plugin itself.
        const std::wstring& field = fields[i];
        constexpr wchar_t kPrefix[] = L"[=<fs>.";
        const size_t cchPrefix = std::wcslen(kPrefix);
        if (field.size() <= cchPrefix + 1 || field.compare(0, cchPrefix, kPrefix) != 0 || field.back() != L']')
            continue;
        // The prefix has 7 characters, so "[=<fs>.size]" with its 12 yields the 4 from position 7:
        // "size".
        const std::wstring name = field.substr(cchPrefix, field.size() - cchPrefix - 1);
        ContentColumn column;
        for (size_t n = 0; n < fieldNames.size(); ++n) {
            if (fieldNames[n] == name)
                column.nField = static_cast<int>(n);
        }
        if (column.nField < 0)
            continue;
        column.header = i < titles.size() && !titles[i].empty() ? titles[i] : name;
        // Skipping the name and extension widths, field 0 reads `sizes[2]`. `i` counts the skipped
        // fields too, which keeps titles and widths in step.
        if (i + 2 < sizes.size()) {
            const int cx = std::abs(_wtoi(sizes[i + 2].c_str()));
            if (cx > 0 && cx < 2000)
                column.cxWidth = cx;
        }
        m_Columns.push_back(column);
    }
}

std::wstring CContentColumns::Cell(const std::wstring& strRemote, const ContentColumn& column) const
{
    // Aligned for the 64-bit and floating values.
    alignas(8) char value[kValueSize + sizeof(wchar_t)] = {};
    int nType = kNoMoreFields;
    if (m_pGetValueW) {
        // The entry points take a writable path, so they get a copy and the caller's string stays
        // untouched.
        std::wstring path = strRemote;
        nType = m_pGetValueW(path.data(), column.nField, 0, value, kValueSize, 0);
    } else if (m_pGetValue) {
        std::string path = corvel::WideToAnsi(strRemote);
        nType = m_pGetValue(path.data(), column.nField, 0, value, kValueSize, 0);
    }
    // Zero and negative results carry no value to format, so the cell stays empty.
    return nType > 0 ? ValueText(nType, value) : std::wstring();
}
