// Entry names from host paths.
#include "plugin/PathNames.h"

#include "config/PluginConfig.h"

#include <cstring>
#include <initializer_list>

namespace {

bool IsTrimmed(wchar_t c) noexcept { return c == L' ' || c == L'.' || c == L'\\'; }

bool IsHighSurrogate(wchar_t c) noexcept { return c >= 0xD800 && c <= 0xDBFF; }

// The length the text keeps once its trailing blanks, dots and backslashes
// are gone.
size_t TrimmedLength(const std::wstring& text) noexcept
{
    size_t keep = text.size();
    while (keep > 0 && IsTrimmed(text[keep - 1]))
        --keep;
    return keep;
}

} // namespace

void TrimEntryName(wchar_t* pszText)
{
    if (pszText)
        pszText[TrimmedLength(pszText)] = L'\0';
}

void CopyEntryName(wchar_t* pszField, const std::wstring& name)
{
    if (!pszField)
        return;
    size_t n = std::wcslen(name.c_str());
    if (n >= kEntryNameSize) {
        // Room for the mark, never half a surrogate pair before it.
        size_t cut = kEntryNameSize - 2;
        if (IsHighSurrogate(name[cut - 1]))
            --cut;
        std::wmemcpy(pszField, name.data(), cut);
        pszField[cut] = L'~';
        pszField[cut + 1] = L'\0';
        return;
    }
    std::wmemcpy(pszField, name.c_str(), n + 1);
}

void CopyEntryName(char* pszField, const std::string& name)
{
    if (!pszField)
        return;
    size_t n = std::strlen(name.c_str());
    if (n >= kEntryNameSize) {
        // Room for the mark: the longest whole-character prefix of at most
        // kEntryNameSize - 2 bytes, walked with CharNextA so that a trail
        // byte of a double-byte character is never cut off its lead.
        size_t cut = 0;
        for (const char* p = name.c_str(); *p;) {
            const char* next = ::CharNextA(p);
            if (next <= p)
                next = p + 1;
            size_t end = static_cast<size_t>(next - name.c_str());
            if (end > kEntryNameSize - 2)
                break;
            cut = end;
            p = next;
        }
        std::memcpy(pszField, name.data(), cut);
        pszField[cut] = '~';
        pszField[cut + 1] = '\0';
        return;
    }
    std::memcpy(pszField, name.c_str(), n + 1);
}

void PathToEntryName(const wchar_t* pszPath, wchar_t* pszName)
{
    if (!pszName)
        return;
    std::wstring name = pszPath ? pszPath : L"";
    if (!name.empty() && name.front() == L'\\')
        name.erase(0, 1);
    if (!name.empty() && name.back() == L'\\')
        name.pop_back();
    if (g_Config.m_bAddExtension) {
        for (const wchar_t* state : {L"Running", L"Stopped", L"Paused"}) {
            size_t at = name.find(state);
            if (at != std::wstring::npos)
                name.resize(at);
        }
    }
    size_t slash = name.rfind(L'\\');
    if (slash != std::wstring::npos)
        name.erase(0, slash + 1);
    // Trimmed before any cut: a cut name never trims back to a real one.
    name.resize(TrimmedLength(name));
    CopyEntryName(pszName, name);
}
