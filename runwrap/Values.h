#pragma once
// Every value the wrapper reads from a service's Parameters key, with its
// registry type, its bounds and its default: the service and the command
// line both go by this one table.
#include <windows.h>
#include <string>

namespace corvel::runwrap {

enum class ValueType {
    Text,   // REG_SZ (REG_EXPAND_SZ also read)
    Path,   // REG_SZ, or REG_EXPAND_SZ when it holds a %
    Number, // REG_DWORD
    List,   // REG_MULTI_SZ
};

struct ValueDef {
    const wchar_t* pszName;
    ValueType type;
    DWORD dwMin;
    DWORD dwMax;
    DWORD dwDefault;
    // Checks one text (one entry of a list); null: any text.
    bool (*pfnCheck)(const std::wstring& text, std::wstring& reason);
    const wchar_t* pszDefault; // as help shows it; null: none
    const wchar_t* pszHelp;
};

// Without regard to case; null for a name the wrapper does not know.
const ValueDef* FindValue(const wchar_t* name) noexcept;
// The table, ending in an entry with a null name.
const ValueDef* AllValues() noexcept;

// Checks a number against the value's bounds.
bool CheckNumber(const ValueDef& def, DWORD value, std::wstring& reason);

} // namespace corvel::runwrap
