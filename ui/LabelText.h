#pragma once
// A text put into a label whose own text carries a mnemonic ("%s &depends on
// ..."): each "&" doubled, so that a service named "AT&T" shows as itself
// and does not take the label's letter.
#include <string>

inline std::wstring LabelLiteral(const wchar_t* pszText)
{
    std::wstring text;
    for (const wchar_t* p = pszText; p && *p; ++p) {
        text += *p;
        if (*p == L'&')
            text += L'&';
    }
    return text;
}
