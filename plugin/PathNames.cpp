// Entry names from host paths. The text is walked character by character
// (CharNextA), so a trail byte of a double-byte character is never taken for
// a backslash, a blank or a letter of a state name.
#include "plugin/PathNames.h"

#include "config/PluginConfig.h"

#include <cstring>
#include <initializer_list>

namespace {

bool IsTrimmed(char c) noexcept { return c == ' ' || c == '.' || c == '\\'; }

// Calls f(offset, length) for each character of the text.
template <class F>
void ForEachChar(const char* text, F f)
{
    for (const char* p = text; *p;) {
        const char* next = ::CharNextA(p);
        if (next <= p)
            next = p + 1;
        f(static_cast<size_t>(p - text), static_cast<size_t>(next - p));
        p = next;
    }
}

// The length the text keeps once its trailing blanks, dots and backslashes
// are gone.
size_t TrimmedLength(const char* text)
{
    size_t keep = 0;
    ForEachChar(text, [&](size_t at, size_t len) {
        if (len != 1 || !IsTrimmed(text[at]))
            keep = at + len;
    });
    return keep;
}

// Offset of the first occurrence of `needle` that starts on a character
// boundary, or npos.
size_t FindAtBoundary(const std::string& text, const char* needle)
{
    size_t found = std::string::npos;
    size_t n = std::strlen(needle);
    ForEachChar(text.c_str(), [&](size_t at, size_t) {
        if (found == std::string::npos && text.compare(at, n, needle) == 0)
            found = at;
    });
    return found;
}

size_t LastCharStart(const std::string& text)
{
    size_t last = std::string::npos;
    ForEachChar(text.c_str(), [&](size_t at, size_t) { last = at; });
    return last;
}

size_t LastBackslash(const std::string& text)
{
    size_t last = std::string::npos;
    ForEachChar(text.c_str(), [&](size_t at, size_t len) {
        if (len == 1 && text[at] == '\\')
            last = at;
    });
    return last;
}

} // namespace

void TrimEntryName(char* pszText)
{
    if (pszText)
        pszText[TrimmedLength(pszText)] = '\0';
}

void CopyEntryName(char* pszField, const std::string& name)
{
    if (!pszField)
        return;
    size_t n = std::strlen(name.c_str());
    if (n >= kEntryNameSize) {
        // Room for the mark: the longest whole-character prefix of at most
        // kEntryNameSize - 2 bytes.
        size_t cut = 0;
        ForEachChar(name.c_str(), [&](size_t at, size_t len) {
            if (at + len <= kEntryNameSize - 2)
                cut = at + len;
        });
        std::memcpy(pszField, name.data(), cut);
        pszField[cut] = '~';
        pszField[cut + 1] = '\0';
        return;
    }
    std::memcpy(pszField, name.c_str(), n + 1);
}

std::string PathToComputer(const char* pszPath)
{
    std::string path = pszPath ? pszPath : "";
    if (!path.empty() && path.front() == '\\')
        path.erase(0, 1);
    // The first backslash of the rest, on a character boundary, ends the
    // computer's folder; one at the very end belongs to the folder itself.
    size_t slash = std::string::npos;
    ForEachChar(path.c_str(), [&](size_t at, size_t len) {
        if (slash == std::string::npos && len == 1 && path[at] == '\\')
            slash = at;
    });
    if (slash == std::string::npos || slash + 1 == path.size())
        return {};
    return path.substr(0, slash);
}

void PathToEntryName(const char* pszPath, char* pszName)
{
    if (!pszName)
        return;
    std::string name = pszPath ? pszPath : "";
    if (!name.empty() && name.front() == '\\')
        name.erase(0, 1);
    size_t last = LastCharStart(name);
    if (last != std::string::npos && last + 1 == name.size() && name[last] == '\\')
        name.pop_back();
    if (g_Config.m_bAddExtension) {
        for (const char* state : {"Running", "Stopped", "Paused"}) {
            size_t at = FindAtBoundary(name, state);
            if (at != std::string::npos)
                name.resize(at);
        }
    }
    size_t slash = LastBackslash(name);
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    // Trimmed before any cut: a cut name never trims back to a real one.
    name.resize(TrimmedLength(name.c_str()));
    CopyEntryName(pszName, name);
}
