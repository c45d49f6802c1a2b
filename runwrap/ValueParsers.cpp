#include "runwrap/ValueParsers.h"

#include <cstdlib>

namespace corvel::runwrap {

namespace {

// Built by appending: GCC 12 warns falsely about "..." + std::string here.
std::string Quote(const std::string& text)
{
    std::string quoted(1, '"');
    quoted.append(text);
    quoted.push_back('"');
    return quoted;
}

bool SameWord(const std::string& a, const char* b) { return ::lstrcmpiA(a.c_str(), b) == 0; }

bool ParseAction(const std::string& word, ExitAction& action)
{
    if (SameWord(word, "Stop"))
        action = ExitAction::Stop;
    else if (SameWord(word, "Restart"))
        action = ExitAction::Restart;
    else
        return false;
    return true;
}

bool AllOf(const std::string& text, size_t from, const char* digits)
{
    return text.size() > from && text.find_first_not_of(digits, from) == std::string::npos;
}

// Exit codes are 32 bits; a negative decimal is how some tools print them.
bool ParseExitCode(const std::string& text, DWORD& code)
{
    bool negative = !text.empty() && text[0] == '-';
    std::string digits = negative ? text.substr(1) : text;
    if (!ParseNumber(digits, code))
        return false;
    if (negative) {
        if (digits.size() > 1 && digits[1] == 'x')
            return false;
        if (code > 0x80000000u)
            return false;
        code = 0u - code;
    }
    return true;
}

} // namespace

std::string TrimBlanks(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool ParseNumber(const std::string& text, DWORD& value)
{
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex ? !AllOf(text, 2, "0123456789abcdefABCDEF") : !AllOf(text, 0, "0123456789"))
        return false;
    if (text.size() - (hex ? 2 : 0) > (hex ? 8u : 10u))
        return false;
    unsigned long long n = std::strtoull(text.c_str() + (hex ? 2 : 0), nullptr, hex ? 16 : 10);
    if (n > 0xFFFFFFFFull)
        return false;
    value = static_cast<DWORD>(n);
    return true;
}

ExitAction ExitPolicy::For(DWORD exitCode) const noexcept
{
    for (const auto& [code, action] : codes) {
        if (code == exitCode)
            return action;
    }
    return other;
}

bool ParseExitPolicy(const std::string& text, ExitPolicy& policy, std::string& reason)
{
    ExitPolicy parsed;
    std::string whole = TrimBlanks(text);
    if (whole.find('=') == std::string::npos) {
        if (!ParseAction(whole, parsed.other)) {
            reason = Quote(text) + " is neither Stop, Restart nor a list like 0=Stop;*=Restart";
            return false;
        }
        policy = parsed;
        return true;
    }
    bool sawOther = false;
    for (size_t start = 0;;) {
        size_t end = whole.find(';', start);
        std::string part = whole.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t equals = part.find('=');
        std::string key = TrimBlanks(part.substr(0, equals == std::string::npos ? part.size() : equals));
        std::string word = equals == std::string::npos ? std::string() : TrimBlanks(part.substr(equals + 1));
        ExitAction action = ExitAction::Stop;
        if (equals == std::string::npos || !ParseAction(word, action)) {
            reason = Quote(TrimBlanks(part)) + " is not CODE=Stop or CODE=Restart";
            return false;
        }
        DWORD code = 0;
        if (key == "*") {
            if (sawOther) {
                reason = "* is given twice";
                return false;
            }
            sawOther = true;
            parsed.other = action;
        } else if (ParseExitCode(key, code)) {
            for (const auto& entry : parsed.codes) {
                if (entry.first == code) {
                    reason = "exit code " + key + " is given twice";
                    return false;
                }
            }
            parsed.codes.emplace_back(code, action);
        } else {
            reason = Quote(key) + " is not an exit code or *";
            return false;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    policy = parsed;
    return true;
}

bool ParsePriority(const std::string& text, DWORD& priorityClass, std::string& reason)
{
    static const std::pair<const char*, DWORD> kClasses[] = {
        {"Idle", IDLE_PRIORITY_CLASS},     {"BelowNormal", BELOW_NORMAL_PRIORITY_CLASS},
        {"Normal", NORMAL_PRIORITY_CLASS}, {"AboveNormal", ABOVE_NORMAL_PRIORITY_CLASS},
        {"High", HIGH_PRIORITY_CLASS},
    };
    for (const auto& [name, value] : kClasses) {
        if (SameWord(TrimBlanks(text), name)) {
            priorityClass = value;
            return true;
        }
    }
    reason = Quote(text) + " is not Idle, BelowNormal, Normal, AboveNormal or High";
    return false;
}

bool ParseEnvironmentEntry(const std::string& entry, std::string& name, std::string& value, std::string& reason)
{
    size_t equals = entry.find('=');
    if (equals == std::string::npos || equals == 0 || TrimBlanks(entry.substr(0, equals)).empty()) {
        reason = Quote(entry) + " is not NAME=value";
        return false;
    }
    name = entry.substr(0, equals);
    value = entry.substr(equals + 1);
    return true;
}

} // namespace corvel::runwrap
