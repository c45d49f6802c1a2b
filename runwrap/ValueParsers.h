#pragma once
// The texts of the Parameters values that are more than a path or a number.
// Each parser accepts exactly its grammar and says what is wrong otherwise:
// the wrapper never guesses at a value. Each takes time in proportion to its
// text (the exit codes: its text times the logarithm of their number).
#include <windows.h>
#include <string>
#include <utility>
#include <vector>

namespace corvel::runwrap {

enum class ExitAction { Stop, Restart };

// AppExit: "Stop", "Restart", or a list "0=Stop;*=Restart" of exit codes
// (decimal, negative decimal or 0x hex) and "*" for every other code. Words
// without regard to case, blanks around the parts allowed. Codes not listed
// stop the service.
struct ExitPolicy {
    // Sorted by code, each code once.
    std::vector<std::pair<DWORD, ExitAction>> codes;
    ExitAction other = ExitAction::Stop;

    ExitAction For(DWORD exitCode) const noexcept;
};

bool ParseExitPolicy(const std::wstring& text, ExitPolicy& policy, std::wstring& reason);

// AppPriority: Idle, BelowNormal, Normal, AboveNormal or High (without regard
// to case), as the CreateProcess priority class.
bool ParsePriority(const std::wstring& text, DWORD& priorityClass, std::wstring& reason);

// One entry of AppEnvironmentExtra: NAME=value, the name not empty; the
// value may be empty.
bool ParseEnvironmentEntry(const std::wstring& entry, std::wstring& name, std::wstring& value,
                           std::wstring& reason);

// The text without the blanks and tabs around it.
std::wstring TrimBlanks(const std::wstring& text);

// A number as the command line takes it: decimal or 0x hex, no sign.
bool ParseNumber(const std::wstring& text, DWORD& value);

// Without regard to case, as Windows compares names.
bool SameText(const std::wstring& a, const wchar_t* b) noexcept;

} // namespace corvel::runwrap
