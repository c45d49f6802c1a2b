/*
 * Converts a service's failure actions to the texts and choices of a page and back. FieldsOf fills
 * the fields from the configuration; ApplyFields compares the edited fields with those shown and
 * changes only what differs in a copy of the configuration read. This matters because the fields
 * are coarser than the data: days and minutes are rounded down, and just three actions are shown.
 * SplitCommand and JoinCommand do the same conversion for the command line.
 */
#include "ui/RecoveryFields.h"

#include <cwchar>

using corvel::HasAction;

namespace {

constexpr DWORD kSecondsPerDay = 86400;
constexpr DWORD kMsPerMinute = 60000;
constexpr wchar_t kFailCount[] = L"/fail=%1%";
// A delay shown for a kind of action the service has none of yet.
constexpr DWORD kDefaultDelayMs = kMsPerMinute;

std::wstring Number(DWORD n) { return std::to_wstring(n); }

// Decimal digits only, at most `max`.
bool ParseNumber(const std::wstring& text, DWORD max, DWORD& value)
{
    // Ten digits are enough for the largest DWORD, 4294967295, and cannot overflow the 64-bit sum.
    // On failure `value` is left untouched.
    if (text.empty() || text.size() > 10)
        return false;
    unsigned long long n = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        n = n * 10 + static_cast<unsigned>(c - L'0');
    }
    if (n > max)
        return false;
    value = static_cast<DWORD>(n);
    return true;
}

// The action the page shows for failure `index`: later failures repeat the
// last action.
SC_ACTION ShownAction(const std::vector<SC_ACTION>& actions, size_t index)
{
    // With the actions restart and reboot, index 2 gives reboot again; with no actions, every
    // index gives none.
    if (actions.empty())
        return {SC_ACTION_NONE, 0};
    return actions[index < actions.size() ? index : actions.size() - 1];
}

// The first action of the kind decides, even if later ones have other delays.
DWORD DelayOf(const std::vector<SC_ACTION>& actions, SC_ACTION_TYPE type)
{
    for (const SC_ACTION& action : actions)
        if (action.Type == type)
            return action.Delay;
    return kDefaultDelayMs;
}

bool EndsWith(const std::wstring& text, const wchar_t* tail)
{
    size_t n = std::wcslen(tail);
    return text.size() >= n && _wcsicmp(text.c_str() + text.size() - n, tail) == 0;
}

std::wstring Trimmed(const std::wstring& text)
{
    size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

} // namespace

// "C:\a b\x.exe" -q /fail=%1% with the program in quotes gives the program C:\a b\x.exe, the
// parameters -q and a true flag. The fail count is taken off first, so it never shows up among the
// parameters.
void SplitCommand(const std::wstring& strCommand, std::wstring& strProgram, std::wstring& strParameters,
                  bool& bAppendFailCount)
{
    std::wstring rest = Trimmed(strCommand);
    bAppendFailCount = EndsWith(rest, kFailCount);
    if (bAppendFailCount)
        rest = Trimmed(rest.substr(0, rest.size() - std::wcslen(kFailCount)));
    size_t end = 0;
    if (!rest.empty() && rest[0] == L'"') {
        // Without a closing quote, all the rest is the program and there are no parameters.
        size_t close = rest.find(L'"', 1);
        strProgram = rest.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
        end = close == std::wstring::npos ? rest.size() : close + 1;
    } else {
        end = rest.find(L' ');
        if (end == std::wstring::npos)
            end = rest.size();
        strProgram = rest.substr(0, end);
    }
    strParameters = Trimmed(rest.substr(end));
}

// Quotes are added only around a program containing a space, since SplitCommand would otherwise
// cut it there. Empty parts add no stray space.
std::wstring JoinCommand(const std::wstring& strProgram, const std::wstring& strParameters, bool bAppendFailCount)
{
    std::wstring program = Trimmed(strProgram);
    std::wstring command = program.find(L' ') != std::wstring::npos ? L"\"" + program + L"\"" : program;
    std::wstring parameters = Trimmed(strParameters);
    for (const std::wstring& part : {parameters, std::wstring(bAppendFailCount ? kFailCount : L"")}) {
        if (part.empty())
            continue;
        if (!command.empty())
            command += L' ';
        command += part;
    }
    return command;
}

RecoveryFields FieldsOf(const corvel::FailureActionsConfig& config)
{
    RecoveryFields fields;
    for (size_t i = 0; i < 3; ++i)
        fields.actions[i] = ShownAction(config.actions, i).Type;
    // An infinite period, meaning the count is never reset, shows as an empty field. Otherwise
    // whole days are shown: 90000 seconds gives 1.
    fields.strResetDays = config.dwResetPeriod == INFINITE ? L"" : Number(config.dwResetPeriod / kSecondsPerDay);
    fields.strRestartMinutes = Number(DelayOf(config.actions, SC_ACTION_RESTART) / kMsPerMinute);
    fields.strRebootMinutes = Number(DelayOf(config.actions, SC_ACTION_REBOOT) / kMsPerMinute);
    SplitCommand(config.strCommand, fields.strProgram, fields.strParameters, fields.bAppendFailCount);
    fields.strRebootMessage = config.strRebootMessage;
    fields.bActionsOnNonCrash = config.bActionsOnNonCrash;
    return fields;
}

// Returns the first field whose edited text is not a valid number, and None on success. `result`
// is written only at the end, so a refused edit leaves it unchanged.
RecoveryField ApplyFields(const corvel::FailureActionsConfig& read, const RecoveryFields& shown,
                          const RecoveryFields& edited, corvel::FailureActionsConfig& result)
{
    corvel::FailureActionsConfig out = read;

    // Comparing texts rather than values keeps an untouched period exact: 90000 seconds, shown as
    // 1 day, is not rewritten as 86400.
    if (edited.strResetDays != shown.strResetDays) {
        DWORD dwDays = 0;
        if (edited.strResetDays.empty())
            out.dwResetPeriod = INFINITE;
        else if (ParseNumber(edited.strResetDays, kMaxResetDays, dwDays))
            out.dwResetPeriod = dwDays * kSecondsPerDay;
        else
            return RecoveryField::ResetDays;
    }
    // A delay field that was edited sets the delay of every action of its
    // kind; otherwise each action keeps its own.
    bool bRestartDelay = edited.strRestartMinutes != shown.strRestartMinutes;
    bool bRebootDelay = edited.strRebootMinutes != shown.strRebootMinutes;
    DWORD dwRestartMinutes = 0, dwRebootMinutes = 0;
    if (bRestartDelay && !ParseNumber(edited.strRestartMinutes, kMaxDelayMinutes, dwRestartMinutes))
        return RecoveryField::RestartMinutes;
    if (bRebootDelay && !ParseNumber(edited.strRebootMinutes, kMaxDelayMinutes, dwRebootMinutes))
        return RecoveryField::RebootMinutes;
    bool bTypes = false;
    for (size_t i = 0; i < 3; ++i)
        bTypes = bTypes || edited.actions[i] != shown.actions[i];
    // When neither kinds nor delays were edited, the list stays exactly as read, even if it is
    // empty or shorter than three.
    if (bTypes || bRestartDelay || bRebootDelay) {
        // Beyond the third, actions stay while the subsequent failures keep
        // their action.
        size_t count = edited.actions[2] != shown.actions[2] || read.actions.size() < 3 ? 3 : read.actions.size();
        // Five actions read stay five while the third keeps its kind, and become three when it
        // changes. A single action read is extended to three, the added ones starting as copies of
        // it.
        std::vector<SC_ACTION> actions(count);
        for (size_t i = 0; i < count; ++i) {
            SC_ACTION before = ShownAction(read.actions, i);
            SC_ACTION_TYPE type = i < 3 ? edited.actions[i] : before.Type;
            // An action that changed kind takes the delay its new kind has on
            // the service (the one shown for a restart).
            DWORD delay = before.Delay;
            // If the first action restarts after 30000 ms and the second changes from none to
            // restart, the second also gets 30000. With no restart on the service it gets the
            // default of 60000; a kind without a delay field gets 0 if the service has none of it.
            if (type != before.Type) {
                bool bShown = type == SC_ACTION_RESTART || type == SC_ACTION_REBOOT;
                delay = type != SC_ACTION_NONE && (bShown || HasAction(read.actions, type)) ? DelayOf(read.actions, type)
                                                                                            : 0;
            }
            // Applied after the change of kind, so an edited delay also reaches actions that have
            // just become restarts.
            if (type == SC_ACTION_RESTART && bRestartDelay)
                delay = dwRestartMinutes * kMsPerMinute;
            if (type == SC_ACTION_REBOOT && bRebootDelay)
                delay = dwRebootMinutes * kMsPerMinute;
            actions[i] = {type, delay};
        }
        out.actions = std::move(actions);
    }

    // The command is rebuilt as a whole if one of its three parts changed; otherwise its original
    // spacing and quoting are kept.
    if (edited.strProgram != shown.strProgram || edited.strParameters != shown.strParameters ||
        edited.bAppendFailCount != shown.bAppendFailCount)
        out.strCommand = JoinCommand(edited.strProgram, edited.strParameters, edited.bAppendFailCount);
    if (edited.strRebootMessage != shown.strRebootMessage)
        out.strRebootMessage = edited.strRebootMessage;
    if (edited.bActionsOnNonCrash != shown.bActionsOnNonCrash)
        out.bActionsOnNonCrash = edited.bActionsOnNonCrash;
    result = std::move(out);
    return RecoveryField::None;
}
