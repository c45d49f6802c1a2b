// The commands typed at the host's command line: the verb the host hands
// over, words and quotes, and what each command takes.
#include "plugin/TypedCommand.h"
#include "res/StringIds.h"

#include <gtest/gtest.h>

// Follows a typed line through three stages without touching a service: CommandOfVerb takes off
// the quote verb, SplitCommandWords breaks a line into words, and ParseTypedCommand turns a line
// into verb, arguments, start type and error. Each stage has its own table of plain strings. A
// known verb with unfitting arguments keeps its identity next to the error, so that its own usage
// can be shown; an unknown one carries the word that was typed.
TEST(TypedCommand, OnlyTheQuoteVerbCarriesACommand)
{
    struct Case {
        const wchar_t* verb;
        bool isCommand;
        const wchar_t* command;
    };
    // The blank after the verb decides: "quote " is a command with nothing in it, "quote" alone is
    // none. Further blanks before the command are dropped, and a tab separates as well as a space.
    const Case cases[] = {
        {L"quote start alpha", true, L"start alpha"},
        {L"QUOTE   stop \"a b\"", true, L"stop \"a b\""},
        {L"Quote\thelp", true, L"help"},
        {L"quote ", true, L""},
        {L"quote", false, L""},
        {L"quoted start", false, L""},
        {L"open", false, L""},
        {L"properties", false, L""},
        {L"", false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.verb)));
        // Preset so that a call which returns true but stores nothing fails, also in the "quote "
        // case, where the expected text is empty. After a false result the string is not checked.
        std::wstring command = L"unchanged";
        EXPECT_EQ(CommandOfVerb(c.verb, command), c.isCommand);
        if (c.isCommand) {
            EXPECT_EQ(command, c.command);
        }
    }
}

TEST(TypedCommand, WordsAndQuotes)
{
    struct Case {
        const wchar_t* line;
        std::vector<std::wstring> words;
    };
    // Only blanks outside quotes separate words, and quotes may open in mid-word, so Print"
    // "Spooler is one word. Inside quotes a doubled quote stands for one. An empty pair still
    // makes a word, and a quote left open runs to the end of the line.
    const Case cases[] = {
        {L"start alpha beta", {L"start", L"alpha", L"beta"}},
        {L"  start \t alpha  ", {L"start", L"alpha"}},
        {L"stop \"Print Spooler\" x", {L"stop", L"Print Spooler", L"x"}},
        {L"stop Print\" \"Spooler", {L"stop", L"Print Spooler"}},
        {L"stop \"say \"\"hi\"\"\"", {L"stop", L"say \"hi\""}},
        {L"stop \"\"", {L"stop", L""}},
        {L"stop \"open to the end", {L"stop", L"open to the end"}},
        {L"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
        EXPECT_EQ(SplitCommandWords(c.line), c.words);
    }
}

TEST(TypedCommand, VerbsAndTheirArguments)
{
    using V = CommandVerb;
    using E = CommandError;
    struct Case {
        const wchar_t* line;
        V verb;
        E error;
        std::vector<std::wstring> args;
        // 0 is what stays here when no start type was read from the line.
        DWORD startType;
        bool delayed;
    };
    // After a usage error the command keeps what had been read: "kill a b" keeps both names, and
    // "type manual" keeps SERVICE_DEMAND_START though no name follows. An empty word is no name,
    // so stop "" ends with an empty list. Delayed is not a start type of its own but
    // SERVICE_AUTO_START plus the flag.
    const Case cases[] = {
        {L"start a", V::kStart, E::kNone, {L"a"}, 0, false},
        {L"START a \"b c\" d*", V::kStart, E::kNone, {L"a", L"b c", L"d*"}, 0, false},
        {L"stop a", V::kStop, E::kNone, {L"a"}, 0, false},
        {L"restart a b", V::kRestart, E::kNone, {L"a", L"b"}, 0, false},
        {L"pause a", V::kPause, E::kNone, {L"a"}, 0, false},
        {L"continue a", V::kContinue, E::kNone, {L"a"}, 0, false},
        {L"type auto a", V::kType, E::kNone, {L"a"}, SERVICE_AUTO_START, false},
        {L"type DELAYED a b", V::kType, E::kNone, {L"a", L"b"}, SERVICE_AUTO_START, true},
        {L"type manual a", V::kType, E::kNone, {L"a"}, SERVICE_DEMAND_START, false},
        {L"type disabled a", V::kType, E::kNone, {L"a"}, SERVICE_DISABLED, false},
        {L"kill a", V::kKill, E::kNone, {L"a"}, 0, false},
        {L"add SERVER1", V::kAdd, E::kNone, {L"SERVER1"}, 0, false},
        {L"remove SERVER1", V::kRemove, E::kNone, {L"SERVER1"}, 0, false},
        {L"help", V::kHelp, E::kNone, {}, 0, false},
        {L"help start", V::kHelp, E::kNone, {L"start"}, 0, false},
        // What does not fit a verb shows that verb's usage.
        {L"start", V::kStart, E::kUsage, {}, 0, false},
        {L"stop \"\"", V::kStop, E::kUsage, {}, 0, false},
        {L"type a", V::kType, E::kUsage, {}, 0, false},
        {L"type automatic a", V::kType, E::kUsage, {}, 0, false},
        {L"type manual", V::kType, E::kUsage, {}, SERVICE_DEMAND_START, false},
        {L"kill a b", V::kKill, E::kUsage, {L"a", L"b"}, 0, false},
        {L"kill", V::kKill, E::kUsage, {}, 0, false},
        {L"add", V::kAdd, E::kUsage, {}, 0, false},
        {L"remove a b", V::kRemove, E::kUsage, {L"a", L"b"}, 0, false},
        // Anything else is an unknown command.
        {L"begin a", V::kUnknown, E::kUnknownVerb, {}, 0, false},
        {L"starts a", V::kUnknown, E::kUnknownVerb, {}, 0, false},
        {L"", V::kUnknown, E::kUnknownVerb, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
        TypedCommand command = ParseTypedCommand(c.line);
        EXPECT_EQ(command.verb, c.verb);
        EXPECT_EQ(command.error, c.error);
        EXPECT_EQ(command.args, c.args);
        EXPECT_EQ(command.dwStartType, c.startType);
        EXPECT_EQ(command.bDelayed, c.delayed);
        // The empty line is left out because it has no word to report. For "begin a" the blank is
        // at index 5, so the expected word is "begin"; without a blank, find gives npos and substr
        // takes the whole line.
        if (c.error == E::kUnknownVerb && *c.line) {
            EXPECT_EQ(command.word, std::wstring(c.line).substr(0, std::wstring(c.line).find(L' ')));
        }
        // Checked for successful lines too, so every known verb in the table must have a usage
        // text.
        if (c.verb != V::kUnknown) {
            EXPECT_NE(UsageTextId(c.verb), 0u);
        }
    }
}
