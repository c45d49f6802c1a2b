#pragma once
// Commands typed at the host's command line while the panel shows the
// plugin: the host hands them over as the verb "quote COMMAND".
#include <windows.h>
#include <string>
#include <string_view>
#include <vector>

enum class CommandVerb {
    kStart,
    kStop,
    kRestart,
    kPause,
    kContinue,
    kType,
    kKill,
    kAdd,
    kRemove,
    kHelp,
    kCompare,
    kUnknown,
};

enum class CommandError {
    kNone,
    kUnknownVerb, // `word` holds the verb as typed
    kUsage,       // the verb's arguments do not fit it: show its usage
};

struct TypedCommand {
    CommandVerb verb = CommandVerb::kUnknown;
    CommandError error = CommandError::kNone;
    std::wstring word;
    // For kType: the start type, and whether automatic start is delayed.
    DWORD dwStartType = 0;
    bool bDelayed = false;
    // Service names or patterns; for kAdd and kRemove the one computer.
    std::vector<std::wstring> args;
};

// The command of a verb "quote COMMAND" ("quote" in any case, then blanks);
// false for every other verb.
bool CommandOfVerb(std::wstring_view verb, std::wstring& command);

// Words separated by blanks or tabs; a double quote starts or ends a part
// in which blanks belong to the word, and two double quotes inside it stand
// for one.
std::vector<std::wstring> SplitCommandWords(std::wstring_view line);

TypedCommand ParseTypedCommand(std::wstring_view line);

// The string id of the verb's usage line; 0 for kUnknown.
UINT UsageTextId(CommandVerb verb) noexcept;
