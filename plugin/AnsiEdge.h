#pragma once
// The 8-bit entry points' conversions: host paths into UTF-16, and the
// plugin's entries into the host's 8-bit block.
#include <windows.h>
#include <string>

namespace corvel {

// A host path or name, null kept as null.
class CWidePath {
public:
    explicit CWidePath(const char* pszAnsi);
    wchar_t* get() noexcept { return m_bNull ? nullptr : m_strText.data(); }
    const std::wstring& text() const noexcept { return m_strText; }

private:
    std::wstring m_strText;
    bool m_bNull;
};

// Copies the entry into the host's 8-bit block: every field, the name in the
// code page (cut to the field as the listing cuts names).
void ToAnsiFindData(const WIN32_FIND_DATAW& wide, WIN32_FIND_DATAA* pAnsi) noexcept;

} // namespace corvel
