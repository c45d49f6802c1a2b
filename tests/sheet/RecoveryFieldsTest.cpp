// How the Recovery page splits a command into its fields and joins them, and
// which actions its fields give for what the service had.
#include "ui/RecoveryFields.h"

#include <gtest/gtest.h>

namespace {

// Checks both directions on each row: the command is split, and the resulting fields are joined
// again. The fourth row shows what is normalised. Outer blanks go, the blanks within "a  b" stay,
// /FAIL=%1% is recognised in capitals and comes back in small letters. The program has no space,
// so it gets no quotes.
TEST(RecoveryFields, CommandsSplitIntoTheFieldsAndJoinAgain)
{
    struct Case {
        const wchar_t* command;
        const wchar_t* program;
        const wchar_t* parameters;
        bool append;
        // What joining the fields gives: the command as written, or its
        // plain form.
        const wchar_t* joined;
    } cases[] = {
        {L"", L"", L"", false, L""},
        {L"C:\\fix.exe", L"C:\\fix.exe", L"", false, L"C:\\fix.exe"},
        {L"\"C:\\Program Files\\fix.exe\" -q /fail=%1%", L"C:\\Program Files\\fix.exe", L"-q", true,
         L"\"C:\\Program Files\\fix.exe\" -q /fail=%1%"},
        {L"  fix.exe   a  b  /FAIL=%1%  ", L"fix.exe", L"a  b", true, L"fix.exe a  b /fail=%1%"},
        {L"/fail=%1%", L"", L"", true, L"/fail=%1%"},
        // An unclosed quote takes the rest as the program.
        {L"\"C:\\odd path\\x.exe -a", L"C:\\odd path\\x.exe -a", L"", false, L"\"C:\\odd path\\x.exe -a\""},
        {L"\"C:\\x.exe\"-a", L"C:\\x.exe", L"-a", false, L"C:\\x.exe -a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.command).c_str());
        std::wstring program, parameters;
        // Starts as the opposite of what is expected, so a SplitCommand that left it unset would
        // fail.
        bool append = !c.append;
        SplitCommand(c.command, program, parameters, append);
        EXPECT_EQ(program, c.program);
        EXPECT_EQ(parameters, c.parameters);
        EXPECT_EQ(append, c.append);
        EXPECT_EQ(JoinCommand(program, parameters, append), c.joined);
    }
}

// The page shows three actions where a service may have more. Rows one and three keep the fourth
// and fifth; changing the subsequent action in row two drops them, as the third then stands for
// every later failure.
TEST(RecoveryFields, ActionsBeyondTheThirdStayWhileTheSubsequentActionDoes)
{
    corvel::FailureActionsConfig read;
    read.actions = {{SC_ACTION_RESTART, 1000},
                    {SC_ACTION_RESTART, 2000},
                    {SC_ACTION_RESTART, 3000},
                    {SC_ACTION_RUN_COMMAND, 4000},
                    {SC_ACTION_REBOOT, 5000}};
    RecoveryFields shown = FieldsOf(read);
    // Shown: the first three; what is beyond is the service's own.
    EXPECT_EQ(shown.actions[2], SC_ACTION_RESTART);

    struct Case {
        const char* what;
        SC_ACTION_TYPE first, subsequent;
        // Null leaves the field as shown. One field in whole minutes stands for the delays 1000,
        // 2000 and 3000, so these survive just because an untouched field is not written back.
        // With "3" typed, the three become 3 * 60000 = 180000.
        const wchar_t* restartMinutes;
        std::vector<SC_ACTION> expected;
    } cases[] = {
        {"the first failure changed", SC_ACTION_NONE, SC_ACTION_RESTART, nullptr,
         {{SC_ACTION_NONE, 0}, {SC_ACTION_RESTART, 2000}, {SC_ACTION_RESTART, 3000}, {SC_ACTION_RUN_COMMAND, 4000},
          {SC_ACTION_REBOOT, 5000}}},
        {"the subsequent failures changed", SC_ACTION_RESTART, SC_ACTION_RUN_COMMAND, nullptr,
         {{SC_ACTION_RESTART, 1000}, {SC_ACTION_RESTART, 2000}, {SC_ACTION_RUN_COMMAND, 4000}}},
        {"the restart delay changed", SC_ACTION_RESTART, SC_ACTION_RESTART, L"3",
         {{SC_ACTION_RESTART, 180000}, {SC_ACTION_RESTART, 180000}, {SC_ACTION_RESTART, 180000},
          {SC_ACTION_RUN_COMMAND, 4000}, {SC_ACTION_REBOOT, 5000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy of what was shown, so that the fields set below are the differences ApplyFields
        // finds between the two.
        RecoveryFields edited = shown;
        edited.actions[0] = c.first;
        edited.actions[2] = c.subsequent;
        if (c.restartMinutes)
            edited.strRestartMinutes = c.restartMinutes;
        corvel::FailureActionsConfig result;
        // The result is compared only after ApplyFields has named no field. In the second row the
        // new program action takes the 4000 that the service's own program action had.
        ASSERT_EQ(ApplyFields(read, shown, edited, result), RecoveryField::None);
        EXPECT_TRUE(corvel::SameActions(result.actions, c.expected));
    }
}

} // namespace
