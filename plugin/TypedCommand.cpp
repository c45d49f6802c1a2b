#include "plugin/TypedCommand.h"

#include "res/StringIds.h"

namespace {

bool IsBlank(wchar_t c) noexcept { return c == L' ' || c == L'\t'; }

// Verbs and start types are ASCII words, matched without regard to case.
bool SameWord(std::wstring_view typed, std::wstring_view word) noexcept
{
    if (typed.size() != word.size())
        return false;
    for (size_t i = 0; i < typed.size(); ++i) {
        wchar_t c = typed[i];
        // Only the typed side is lowered, so the words in the tables must be lowercase to match at
        // all.
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != word[i])
            return false;
    }
    return true;
}

struct VerbInfo {
    const wchar_t* word;
    CommandVerb verb;
    UINT uUsageId;
};

constexpr VerbInfo kVerbs[] = {
    {L"start", CommandVerb::kStart, IDS_CMD_USAGE_START},
    {L"stop", CommandVerb::kStop, IDS_CMD_USAGE_STOP},
    {L"restart", CommandVerb::kRestart, IDS_CMD_USAGE_RESTART},
    {L"pause", CommandVerb::kPause, IDS_CMD_USAGE_PAUSE},
    {L"continue", CommandVerb::kContinue, IDS_CMD_USAGE_CONTINUE},
    {L"type", CommandVerb::kType, IDS_CMD_USAGE_TYPE},
    {L"kill", CommandVerb::kKill, IDS_CMD_USAGE_KILL},
    {L"add", CommandVerb::kAdd, IDS_CMD_USAGE_ADD},
    {L"remove", CommandVerb::kRemove, IDS_CMD_USAGE_REMOVE},
    {L"help", CommandVerb::kHelp, IDS_CMD_USAGE_HELP},
    {L"compare", CommandVerb::kCompare, IDS_CMD_USAGE_COMPARE},
};

struct StartTypeWord {
    const wchar_t* word;
    DWORD dwStartType;
    bool bDelayed;
};

constexpr StartTypeWord kStartTypes[] = {
    {L"auto", SERVICE_AUTO_START, false},
    {L"delayed", SERVICE_AUTO_START, true},
    {L"manual", SERVICE_DEMAND_START, false},
    {L"disabled", SERVICE_DISABLED, false},
};

} // namespace

bool CommandOfVerb(std::wstring_view verb, std::wstring& command)
{
    constexpr std::wstring_view kQuote = L"quote";
    // The size test comes first so that the character after "quote" exists when it is read.
    // "quote" alone and "quoted x" are refused; "quote" with only blanks after it gives an empty
    // command, which parses as an unknown verb.
    if (verb.size() <= kQuote.size() || !SameWord(verb.substr(0, kQuote.size()), kQuote) ||
        !IsBlank(verb[kQuote.size()]))
        return false;
    size_t start = kQuote.size();
    while (start < verb.size() && IsBlank(verb[start]))
        ++start;
    command.assign(verb.substr(start));
    return true;
}

std::vector<std::wstring> SplitCommandWords(std::wstring_view line)
{
    std::vector<std::wstring> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && IsBlank(line[at]))
            ++at;
        if (at >= line.size())
            break;
        std::wstring word;
        bool quoted = false;
        // Quotes may open in the middle of a word: a"b c"d becomes the single word ab cd. A quote
        // left open runs to the end of the line.
        for (; at < line.size() && (quoted || !IsBlank(line[at])); ++at) {
            if (line[at] != L'"') {
                word += line[at];
            } else if (quoted && at + 1 < line.size() && line[at + 1] == L'"') {
                word += L'"';
                ++at;
            } else {
                quoted = !quoted;
            }
        }
        // Pushed even when empty, so that a typed "" reaches ParseTypedCommand and is refused
        // there instead of vanishing.
        words.push_back(std::move(word));
    }
    return words;
}

TypedCommand ParseTypedCommand(std::wstring_view line)
{
    TypedCommand command;
    std::vector<std::wstring> words = SplitCommandWords(line);
    if (words.empty()) {
        command.error = CommandError::kUnknownVerb;
        return command;
    }
    // Kept as typed and before the lookup, because the message for an unknown verb shows it.
    command.word = words.front();
    const VerbInfo* pVerb = nullptr;
    for (const VerbInfo& info : kVerbs) {
        if (SameWord(command.word, info.word))
            pVerb = &info;
    }
    if (!pVerb) {
        command.error = CommandError::kUnknownVerb;
        return command;
    }
    command.verb = pVerb->verb;
    words.erase(words.begin());

    // The start type is taken off the front, leaving only service names: "type delayed Spooler"
    // gives SERVICE_AUTO_START, bDelayed true and the one argument Spooler.
    if (command.verb == CommandVerb::kType) {
        const StartTypeWord* pType = nullptr;
        for (const StartTypeWord& type : kStartTypes) {
            // With "type" alone there is no first word to look at; pType stays null and the usage
            // error follows.
            if (!words.empty() && SameWord(words.front(), type.word))
                pType = &type;
        }
        if (!pType) {
            command.error = CommandError::kUsage;
            return command;
        }
        command.dwStartType = pType->dwStartType;
        command.bDelayed = pType->bDelayed;
        words.erase(words.begin());
    }
    // An empty word ("") names nothing that could be meant.
    for (const std::wstring& word : words) {
        if (word.empty()) {
            command.error = CommandError::kUsage;
            return command;
        }
    }

    // The default is one argument or more, with the largest size_t as no upper limit. The count is
    // taken after the verb and start type are gone, so "type manual" has 0 arguments and fails, as
    // does "kill a b" with 2.
    size_t least = 1, most = static_cast<size_t>(-1);
    switch (command.verb) {
    case CommandVerb::kKill:
    case CommandVerb::kAdd:
    case CommandVerb::kRemove: most = 1; break;
    case CommandVerb::kHelp: least = 0; break; // whatever follows, the whole help
    default: break;
    }
    if (words.size() < least || words.size() > most)
        command.error = CommandError::kUsage;
    command.args = std::move(words);
    return command;
}

UINT UsageTextId(CommandVerb verb) noexcept
{
    // kUnknown has no row in the table, so it falls through to 0.
    for (const VerbInfo& info : kVerbs) {
        if (info.verb == verb)
            return info.uUsageId;
    }
    return 0;
}
