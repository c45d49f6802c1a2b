/*
 * Turns setting texts into typed values, and refuses a text that does not fit as a whole. The
 * three parsers that take a reason fill it when they return false; their results are written only
 * on success, so a caller's old value survives a bad text. An exit policy is built in two stages:
 * the text is cut at semicolons and each code parsed, then the codes are sorted and checked for
 * duplicates. ExitPolicy::For depends on that order, since it finds a code by binary search.
 */
#include "runwrap/ValueParsers.h"

#include <algorithm>
#include <cwchar>

namespace corvel::runwrap {

namespace {

std::wstring Quote(const std::wstring& text) { return L'"' + text + L'"'; }

bool ParseAction(const std::wstring& word, ExitAction& action)
{
    if (SameText(word, L"Stop"))
        action = ExitAction::Stop;
    else if (SameText(word, L"Restart"))
        action = ExitAction::Restart;
    else
        return false;
    return true;
}

// False when nothing follows `from`, so an empty text is never taken as a number.
bool AllOf(const std::wstring& text, size_t from, const wchar_t* digits)
{
    return text.size() > from && text.find_first_not_of(digits, from) == std::wstring::npos;
}

// Exit codes are 32 bits; a negative decimal is how some tools print them.
bool ParseExitCode(const std::wstring& text, DWORD& code)
{
    bool negative = !text.empty() && text[0] == L'-';
    std::wstring digits = negative ? text.substr(1) : text;
    if (!ParseNumber(digits, code))
        return false;
    // The sign is allowed on decimals only, down to -2147483648, which becomes 0x80000000;
    // -2147483649 is refused.
    if (negative) {
        if (digits.size() > 1 && (digits[1] == L'x' || digits[1] == L'X'))
            return false;
        if (code > 0x80000000u)
            return false;
        // Unsigned subtraction wraps to the two's complement: -1 arrives here as 1 and becomes
        // 0xFFFFFFFF.
        code = 0u - code;
    }
    return true;
}

} // namespace

bool SameText(const std::wstring& a, const wchar_t* b) noexcept { return ::lstrcmpiW(a.c_str(), b) == 0; }

std::wstring TrimBlanks(const std::wstring& text)
{
    size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

bool ParseNumber(const std::wstring& text, DWORD& value)
{
    // A bare "0x" is too short to count as hex, and then fails the decimal test on its x.
    bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
    // Checked before the conversion because wcstoull would skip leading blanks, take a sign and
    // stop quietly at the first wrong character.
    if (hex ? !AllOf(text, 2, L"0123456789abcdefABCDEF") : !AllOf(text, 0, L"0123456789"))
        return false;
    // Ten decimal digits cannot overflow 64 bits, so the range test below sees the true number:
    // 4294967296 is refused, not wrapped to 0. Leading zeros count towards the length.
    if (text.size() - (hex ? 2 : 0) > (hex ? 8u : 10u))
        return false;
    unsigned long long n = std::wcstoull(text.c_str() + (hex ? 2 : 0), nullptr, hex ? 16 : 10);
    if (n > 0xFFFFFFFFull)
        return false;
    value = static_cast<DWORD>(n);
    return true;
}

ExitAction ExitPolicy::For(DWORD exitCode) const noexcept
{
    auto found = std::lower_bound(codes.begin(), codes.end(), exitCode,
                                  [](const auto& entry, DWORD code) { return entry.first < code; });
    // The search stops at the first code not below exitCode, which may be a different one: with 0
    // and 5 listed, 3 lands on 5 and gets `other`.
    return found != codes.end() && found->first == exitCode ? found->second : other;
}

bool ParseExitPolicy(const std::wstring& text, ExitPolicy& policy, std::wstring& reason)
{
    ExitPolicy parsed;
    std::wstring whole = TrimBlanks(text);
    // Without an equals sign the whole text must be one action; it goes into `other` and the list
    // stays empty, so it applies to every code.
    if (whole.find(L'=') == std::wstring::npos) {
        if (!ParseAction(whole, parsed.other)) {
            reason = Quote(text) + L" is neither Stop, Restart nor a list like 0=Stop;*=Restart";
            return false;
        }
        policy = parsed;
        return true;
    }
    // The codes keep their place in the text until the duplicate check.
    std::vector<std::pair<std::pair<DWORD, ExitAction>, size_t>> codes;
    std::vector<std::wstring> keys;
    bool sawOther = false;
    for (size_t start = 0;;) {
        // A semicolon at the end leaves an empty last part, which has no equals sign and is
        // refused: "0=Stop;" is an error.
        size_t end = whole.find(L';', start);
        std::wstring part = whole.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        size_t equals = part.find(L'=');
        std::wstring key = TrimBlanks(part.substr(0, equals == std::wstring::npos ? part.size() : equals));
        std::wstring word = equals == std::wstring::npos ? std::wstring() : TrimBlanks(part.substr(equals + 1));
        ExitAction action = ExitAction::Stop;
        if (equals == std::wstring::npos || !ParseAction(word, action)) {
            reason = Quote(TrimBlanks(part)) + L" is not CODE=Stop or CODE=Restart";
            return false;
        }
        DWORD code = 0;
        if (key == L"*") {
            if (sawOther) {
                reason = L"* is given twice";
                return false;
            }
            sawOther = true;
            parsed.other = action;
        } else if (ParseExitCode(key, code)) {
            // The index leads back to the key as it was written, for the duplicate message.
            codes.push_back({{code, action}, keys.size()});
            keys.push_back(key);
        } else {
            reason = Quote(key) + L" is not an exit code or *";
            return false;
        }
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    // Stable, so equal codes stay in text order and the later one is named:
    // "-1=Stop;0xFFFFFFFF=Restart" reports 0xFFFFFFFF.
    std::stable_sort(codes.begin(), codes.end(),
                     [](const auto& a, const auto& b) { return a.first.first < b.first.first; });
    for (size_t i = 1; i < codes.size(); ++i) {
        if (codes[i].first.first == codes[i - 1].first.first) {
            reason = L"exit code " + keys[codes[i].second] + L" is given twice";
            return false;
        }
    }
    parsed.codes.reserve(codes.size());
    for (const auto& entry : codes)
        parsed.codes.push_back(entry.first);
    policy = std::move(parsed);
    return true;
}

bool ParsePriority(const std::wstring& text, DWORD& priorityClass, std::wstring& reason)
{
    static const std::pair<const wchar_t*, DWORD> kClasses[] = {
        {L"Idle", IDLE_PRIORITY_CLASS},     {L"BelowNormal", BELOW_NORMAL_PRIORITY_CLASS},
        {L"Normal", NORMAL_PRIORITY_CLASS}, {L"AboveNormal", ABOVE_NORMAL_PRIORITY_CLASS},
        {L"High", HIGH_PRIORITY_CLASS},
    };
    std::wstring word = TrimBlanks(text);
    for (const auto& [name, value] : kClasses) {
        if (SameText(word, name)) {
            priorityClass = value;
            return true;
        }
    }
    reason = Quote(text) + L" is not Idle, BelowNormal, Normal, AboveNormal or High";
    return false;
}

bool ParseEnvironmentEntry(const std::wstring& entry, std::wstring& name, std::wstring& value,
                           std::wstring& reason)
{
    // The first equals sign ends the name, so "A=b=c" gives A the value "b=c". Blanks are trimmed
    // only to test for an empty name; the stored name and value keep theirs.
    size_t equals = entry.find(L'=');
    if (equals == std::wstring::npos || equals == 0 || TrimBlanks(entry.substr(0, equals)).empty()) {
        reason = Quote(entry) + L" is not NAME=value";
        return false;
    }
    name = entry.substr(0, equals);
    value = entry.substr(equals + 1);
    return true;
}

} // namespace corvel::runwrap
