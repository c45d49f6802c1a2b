/*
 * Reads UTF-16 texts straight from the string table, fills in their placeholders and shows message
 * boxes. FormatWideString gets its pattern from LoadWideString, so an id without text gives an
 * empty pattern and an empty result.
 */
#include "ui/WideStrings.h"

#include "platform/Text.h"
#include "ui/Strings.h"

std::wstring LoadWideString(UINT uId)
{
    const wchar_t* pText = nullptr;
    // A size of 0 hands out the resource's own text, which is not ended by a
    // NUL.
    int n = ::LoadStringW(ResourceInstance(), uId, reinterpret_cast<LPWSTR>(&pText), 0);
    if (n <= 0 || !pText)
        return {};
    return std::wstring(pText, static_cast<size_t>(n));
}

std::wstring FormatWideString(UINT uId, std::initializer_list<std::wstring_view> inserts)
{
    const std::wstring pattern = LoadWideString(uId);
    std::wstring text;
    auto next = inserts.begin();
    for (size_t at = 0; at < pattern.size(); ++at) {
        // A "%s" with no insert left stays as written: "%s of %s" with the single insert "3" gives
        // "3 of %s".
        if (pattern[at] == L'%' && at + 1 < pattern.size() && pattern[at + 1] == L's' && next != inserts.end()) {
            text += *next++;
            ++at;
        } else {
            text += pattern[at];
        }
    }
    return text;
}

int ShowWideMessage(const std::wstring& text, UINT uType)
{
    const std::wstring caption = corvel::AnsiToWide(kCaption);
    int nAnswer = ::MessageBoxW(::GetForegroundWindow(), text.c_str(), caption.c_str(), uType);
    // MessageBoxW returns 0 on failure, which counts as No here.
    if ((uType & MB_TYPEMASK) == MB_YESNO && nAnswer != IDYES)
        return IDNO;
    return nAnswer;
}
