// The wrapper's value grammars and its reading of a Parameters key, in the
// test program itself: a table of cases each.
#include "platform/Handles.h"
#include "runwrap/AppSettings.h"
#include "runwrap/LogFile.h"
#include "runwrap/RestartBackoff.h"
#include "runwrap/ValueParsers.h"
#include "AppFiles.h"
#include "WrappedService.h"
#include "runwrap/Environment.h"

#include <gtest/gtest.h>

namespace wraptest {
namespace {

using corvel::runwrap::ExitAction;
using corvel::runwrap::ExitPolicy;

// Holds the wrapper's parsers to tables of accepted and refused texts, then has ReadAppSettings
// read whole Parameters keys. Several grammars are thus met twice: alone, where a parser returns
// false, and as a stored value, where the refusal must become an error code and a reason naming
// the culprit. The settings tests write their values through SettingsKey, a temporary registry key
// that removes itself, so they need write access below HKEY_LOCAL_MACHINE but no installed
// service. The restart delay is the one part with a memory, and its table must run in order.
struct ExitCase {
    const char* pszText;
    bool bValid;
    // A sample of codes to ask the policy about, including some the text does not list; empty for
    // refused texts.
    std::vector<std::pair<DWORD, ExitAction>> expected; // code -> action
};

TEST(RunwrapValues, ExitPolicyParsesItsGrammarOnly)
{
    constexpr auto S = ExitAction::Stop;
    constexpr auto R = ExitAction::Restart;
    // Action names ignore case, blanks around the parts are dropped, and codes may be decimal,
    // hexadecimal or negative: -1 is the same code as 0xFFFFFFFF. A code not listed takes the
    // action of `*`, or Stop when there is none, so `1=Restart` answers Stop for 0 and 2. Refused
    // are a trailing or doubled semicolon, a code or `*` given twice, 4294967296 as one past 32
    // bits, and a minus sign before a hexadecimal number.
    const ExitCase cases[] = {
        {"Stop", true, {{0, S}, {5, S}}},
        {"restart", true, {{0, R}, {0xC0000005, R}}},
        {" Restart ", true, {{1, R}}},
        {"0=Stop;*=Restart", true, {{0, S}, {1, R}, {0xC0000005, R}}},
        {"1=Restart", true, {{1, R}, {0, S}, {2, S}}},
        {"0x10=restart; 3 = Stop ;*=STOP", true, {{16, R}, {3, S}, {4, S}}},
        {"-1=Restart;4294967294=Restart", true, {{0xFFFFFFFF, R}, {0xFFFFFFFE, R}, {1, S}}},
        {"", false, {}},
        {"Sometimes", false, {}},
        {"0", false, {}},
        {"0=Stop;", false, {}},
        {"0=Stop;;1=Restart", false, {}},
        {"0=Stop;0=Restart", false, {}},
        {"*=Stop;*=Restart", false, {}},
        {"x=Stop", false, {}},
        {"=Stop", false, {}},
        {"0=Halt", false, {}},
        {"4294967296=Stop", false, {}},
        {"-0x1=Stop", false, {}},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.pszText);
        // Policy and reason are new for each case, so a reason found afterwards can only come from
        // this parse.
        ExitPolicy policy;
        std::wstring reason;
        ASSERT_EQ(corvel::runwrap::ParseExitPolicy(W(c.pszText), policy, reason), c.bValid) << U8(reason);
        EXPECT_EQ(reason.empty(), c.bValid) << "a refusal says why, an acceptance says nothing";
        for (const auto& [code, action] : c.expected)
            EXPECT_EQ(policy.For(code), action) << "exit code " << code;
    }
}

// A list of any length parses in one pass and finds every code; a
// duplicate anywhere is named.
TEST(RunwrapValues, ALongExitListKeepsEveryCode)
{
    std::wstring text;
    constexpr DWORD kCodes = 60000;
    // Runs from the highest code down, so that a parser expecting rising codes would fail. Odd
    // codes restart and even ones stop, which makes a lookup that lands on a neighbour visible.
    for (DWORD code = kCodes; code > 0; --code)
        text += std::to_wstring(code) + (code % 2 ? L"=Restart;" : L"=Stop;");
    text += L"*=Stop";
    ExitPolicy policy;
    std::wstring reason;
    ASSERT_TRUE(corvel::runwrap::ParseExitPolicy(text, policy, reason)) << U8(reason);
    // Takes both ends of the list and one code beyond each. 60001 is odd but not listed, so it
    // must get Stop from `*` rather than Restart.
    for (DWORD code : std::vector<DWORD>{1, 2, 59999, kCodes, kCodes + 1, 0})
        EXPECT_EQ(policy.For(code), code % 2 && code <= kCodes ? ExitAction::Restart : ExitAction::Stop) << code;
    // 31337 is already in the list as Restart; the repetition comes at the very end, even after
    // the `*` entry.
    EXPECT_FALSE(corvel::runwrap::ParseExitPolicy(text + L";31337=Stop", policy, reason));
    EXPECT_EQ(U8(reason), "exit code 31337 is given twice");
}

// %NAME% as ExpandEnvironmentStrings expands it, against the environment
// given; variables set over others of any case.
TEST(RunwrapValues, EnvironmentExpandsAndSetsAsWindowsDoes)
{
    corvel::runwrap::Environment env({L"A=1", L"Path=C:\\x", L"=C:=C:\\", L"B=%A%", L"EMPTY="});
    // A percent sign that opens no known name is copied, and the search goes on right behind it.
    // In %%A% the first sign is therefore kept and the second opens A, giving %1; in %NOPE%A% the
    // sign after NOPE opens A, giving %NOPE1. Inserted text is not expanded again, so %B% stays at
    // %A%.
    const std::pair<const char*, const char*> cases[] = {
        {"%A%", "1"},           {"%a%", "1"},     {"%PATH%;y", "C:\\x;y"},     {"%NOPE%", "%NOPE%"},
        {"%%A%", "%1"},         {"50%", "50%"},   {"%A", "%A"},                {"%B%", "%A%"},
        {"%=C:%", "%=C:%"},     {"", ""},         {"%EMPTY%x", "x"},           {"%NOPE%A%", "%NOPE1"},
        {"Ω%A%日", "Ω1日"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(U8(env.Expand(W(text))), expected) << text;
    // Replaces Path in its old position but with the new spelling, while NEW, a name not yet
    // there, goes to the end.
    env.Set(L"path", L"D:\\y");
    env.Set(L"NEW", L"n");
    std::vector<wchar_t> block = env.Block();
    std::wstring all(block.begin(), block.end());
    // Each entry ends in a NUL and one more closes the block. The length is passed explicitly,
    // less the terminator the compiler adds to the literal; without it the string would end after
    // A=1.
    const wchar_t expected[] = L"A=1\0path=D:\\y\0=C:=C:\\\0B=%A%\0EMPTY=\0NEW=n\0\0";
    EXPECT_EQ(all, std::wstring(expected, std::size(expected) - 1));

    // Many entries: each one set once, the first of a name kept.
    corvel::runwrap::Environment many({});
    for (int i = 0; i < 10000; ++i)
        many.Set(L"V" + std::to_wstring(i), std::to_wstring(i));
    std::wstring value;
    // The name is asked for in lower case although it was set as V9999. The loop ended there, so
    // V10000 must not be found.
    ASSERT_TRUE(many.Get(L"v9999", value));
    EXPECT_EQ(value, L"9999");
    EXPECT_FALSE(many.Get(L"V10000", value));
}

TEST(RunwrapValues, PriorityEnvironmentAndNumbers)
{
    // No priority class has the value 0, so 0 marks the texts that must be refused. Case and a
    // trailing blank do not matter, a blank inside the name does, and Realtime is refused although
    // Windows has such a class.
    const std::pair<const char*, DWORD> priorities[] = {
        {"Idle", IDLE_PRIORITY_CLASS},         {"belownormal", BELOW_NORMAL_PRIORITY_CLASS},
        {"Normal ", NORMAL_PRIORITY_CLASS},    {"AboveNormal", ABOVE_NORMAL_PRIORITY_CLASS},
        {"HIGH", HIGH_PRIORITY_CLASS},         {"Realtime", 0},
        {"", 0},                               {"Below Normal", 0},
    };
    for (const auto& [text, expected] : priorities) {
        SCOPED_TRACE(text);
        // Starts at 0, so the comparison below also shows that a refused text has set no class.
        DWORD priority = 0;
        std::wstring reason;
        EXPECT_EQ(corvel::runwrap::ParsePriority(W(text), priority, reason), expected != 0);
        EXPECT_EQ(priority, expected);
    }

    struct EnvCase {
        const char* pszEntry;
        const char* pszName; // null: refused
        const char* pszValue;
    };
    // The first equals sign divides name and value, so A=b=c gives A and b=c. An empty value is
    // allowed; an empty or blank name is not, which also rules out drive entries such as =C:=C:\.
    // %PATH% comes through as written, since parsing does not expand.
    const EnvCase entries[] = {
        {"A=1", "A", "1"},    {"PATH=%PATH%;C:\\x", "PATH", "%PATH%;C:\\x"},
        {"A=", "A", ""},      {"A=b=c", "A", "b=c"},
        {"=C:=C:\\", nullptr, nullptr}, {"NOEQUALS", nullptr, nullptr},
        {"", nullptr, nullptr},         {" =1", nullptr, nullptr},
    };
    for (const EnvCase& c : entries) {
        SCOPED_TRACE(c.pszEntry);
        std::wstring name, value, reason;
        bool ok = corvel::runwrap::ParseEnvironmentEntry(W(c.pszEntry), name, value, reason);
        ASSERT_EQ(ok, c.pszName != nullptr);
        if (ok) {
            EXPECT_EQ(U8(name), c.pszName);
            EXPECT_EQ(U8(value), c.pszValue);
        } else {
            EXPECT_NE(U8(reason).find(c.pszEntry), std::string::npos) << "the refusal names the entry: " << U8(reason);
        }
    }

    // -1 marks a refusal; the wider type holds it beside 4294967295, the largest value accepted.
    // One more is refused in decimal and in hexadecimal instead of wrapping to 0. Unlike exit
    // codes, these numbers take neither a sign nor a blank around them.
    const std::pair<const char*, long long> numbers[] = {
        {"0", 0},           {"4294967295", 4294967295LL}, {"0xFFFFFFFF", 4294967295LL}, {"0x10", 16},
        {"-1", -1},         {"4294967296", -1},           {"0x", -1},                   {"12a", -1},
        {"", -1},           {"0x100000000", -1},          {" 5", -1},
    };
    for (const auto& [text, expected] : numbers) {
        SCOPED_TRACE(text);
        DWORD value = 0;
        bool ok = corvel::runwrap::ParseNumber(W(text), value);
        EXPECT_EQ(ok, expected >= 0);
        if (ok) {
            EXPECT_EQ(value, static_cast<DWORD>(expected));
        }
    }
}

TEST(RunwrapValues, RotatedFileNames)
{
    // The number goes before the last extension, so app.out.txt becomes app.out.12.txt. A dot in a
    // folder's name does not count, and a file name that starts with its only dot has no
    // extension: .log becomes .log.3.
    const std::tuple<const char*, DWORD, const char*> cases[] = {
        {"C:\\logs\\app.log", 1, "C:\\logs\\app.1.log"},
        {"C:\\logs\\app.out.txt", 12, "C:\\logs\\app.out.12.txt"},
        {"C:\\logs\\app", 2, "C:\\logs\\app.2"},
        {"C:\\my.logs\\app", 1, "C:\\my.logs\\app.1"},
        {"C:\\logs\\.log", 3, "C:\\logs\\.log.3"},
    };
    for (const auto& [path, n, expected] : cases)
        EXPECT_EQ(U8(corvel::runwrap::LogFile::RotatedName(W(path), n)), expected);
}

TEST(RunwrapValues, RestartDelayDoublesToAMinuteAndResetsAfterALongRun)
{
    corvel::runwrap::RestartBackoff backoff(1500);
    // One object takes all runs in order, so a row depends on those before it. Runs shorter than
    // 1500 ms double the delay from 1000 to 32000, and the next step is held at 60000 instead of
    // 64000. A run of exactly 1500 ms already counts as long: it gets no delay, and the next short
    // run starts again at 1000.
    const std::pair<DWORD, DWORD> runs[] = {
        {100, 1000},   {100, 2000},   {1499, 4000},  {0, 8000},     {100, 16000}, {100, 32000},
        {100, 60000},  {100, 60000},  {1500, 0},     {100, 1000},   {100, 2000},  {90000, 0},
        {90000, 0},    {10, 1000},
    };
    for (const auto& [ranMs, delay] : runs)
        EXPECT_EQ(backoff.DelayAfter(ranMs), delay) << "after a run of " << ranMs << " ms";
}

corvel::runwrap::Environment ServiceEnvironment() { return corvel::runwrap::Environment::OfService(); }

// A Parameters key without a service: the reading alone.
class SettingsKey {
public:
    SettingsKey()
    {
        // Together with the process id, the counter keeps names apart between test programs
        // running at once and between keys alive at the same time, as in EveryValueIsRead.
        static int counter = 0;
        m_strName = "corveltest_wrapkey_" + std::to_string(::GetCurrentProcessId()) + "_" + std::to_string(++counter);
        ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, U8(corvel::runwrap::ParametersKeyPath(W(m_strName))).c_str(), 0, nullptr,
                          REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, m_hKey.put(), nullptr);
    }
    // Works from the inside out. An open key is only marked for deletion until its handle closes,
    // so the handle goes first, and RegDeleteKey refuses a key that still has subkeys, so
    // Parameters goes before its parent. The keys are volatile as well: if the program dies before
    // this runs, they last no longer than the next restart.
    ~SettingsKey()
    {
        m_hKey.reset();
        ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, U8(corvel::runwrap::ParametersKeyPath(W(m_strName))).c_str());
        ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, ("SYSTEM\\CurrentControlSet\\Services\\" + m_strName).c_str());
    }
    // Stores type and bytes as given, without going through the wrapper's own `set`, which would
    // refuse many of the values needed here.
    void Set(const std::vector<ParamValue>& values)
    {
        for (const ParamValue& v : values)
            SetParamValue(m_hKey.get(), v);
    }
    const std::string& Name() const { return m_strName; }

private:
    std::string m_strName;
    corvel::UniqueKey m_hKey;
};

struct SettingsCase {
    const char* pszName;
    std::vector<ParamValue> values;
    DWORD dwError;
    // Mostly the value's name; for a malformed exit policy or environment entry it is the
    // offending text, such as `broken`.
    const char* pszNamed; // what the reason must name
};

TEST(RunwrapValues, WrongValuesAreRefusedWithTheirName)
{
    const ParamValue app{"Application", REG_SZ, "app.exe"};
    // Apart from the first two, each row adds one wrong value to a valid Application, so the error
    // can only come from that value. A missing Application has an error code of its own. 3600001
    // is one above the limit, and ShortNumber has the right type but two bytes instead of four, so
    // checking the type alone would not be enough.
    const SettingsCase cases[] = {
        {"NoApplication", {{"AppParameters", REG_SZ, "x"}}, ERROR_FILE_NOT_FOUND, "Application"},
        {"ApplicationAsNumber", {DwordValue("Application", 1)}, ERROR_INVALID_DATA, "Application"},
        {"StopMsAsText", {app, {"AppStopMs", REG_SZ, "5000"}}, ERROR_INVALID_DATA, "AppStopMs"},
        {"StopMsTooLong", {app, DwordValue("AppStopMs", 3600001)}, ERROR_INVALID_DATA, "AppStopMs"},
        {"NoRotatedFiles", {app, DwordValue("AppRotateFiles", 0)}, ERROR_INVALID_DATA, "AppRotateFiles"},
        {"ThrottleAsList", {app, ListValue("AppThrottleMs", {"1"})}, ERROR_INVALID_DATA, "AppThrottleMs"},
        {"ExitUnparsed", {app, {"AppExit", REG_SZ, "Sometimes"}}, ERROR_INVALID_DATA, "Sometimes"},
        {"ExitEmpty", {app, {"AppExit", REG_SZ, ""}}, ERROR_INVALID_DATA, "AppExit"},
        {"PriorityUnknown", {app, {"AppPriority", REG_SZ, "Realtime"}}, ERROR_INVALID_DATA, "AppPriority"},
        {"EnvironmentMalformed", {app, ListValue("AppEnvironmentExtra", {"A=1", "broken"})}, ERROR_INVALID_DATA,
         "broken"},
        {"EnvironmentAsText", {app, {"AppEnvironmentExtra", REG_SZ, "A=1"}}, ERROR_INVALID_DATA,
         "AppEnvironmentExtra"},
        {"StdoutAsNumber", {app, DwordValue("AppStdout", 0)}, ERROR_INVALID_DATA, "AppStdout"},
        {"ShortNumber", {app, {"AppRotateBytes", REG_DWORD, std::string("\1\0", 2)}}, ERROR_INVALID_DATA,
         "AppRotateBytes"},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // A new key for each case, so no value of an earlier row is left to cause the error.
        SettingsKey key;
        key.Set(c.values);
        corvel::runwrap::AppSettings settings;
        std::wstring reason;
        EXPECT_EQ(corvel::runwrap::ReadAppSettings(W(key.Name()), ServiceEnvironment(), settings, reason), c.dwError);
        EXPECT_NE(U8(reason).find(c.pszNamed), std::string::npos) << U8(reason);
    }
}

TEST(RunwrapValues, EveryValueIsRead)
{
    SettingsKey key;
    ::SetEnvironmentVariableA("CORVEL_WRAP_TEST", "there");
    // Each value differs from the default checked further down, so one that was not read would
    // show. The variable has to be set before the settings are read, because a REG_EXPAND_SZ
    // Application is expanded during the reading.
    key.Set({{"Application", REG_EXPAND_SZ, "%CORVEL_WRAP_TEST%\\app.exe"},
             {"AppParameters", REG_SZ, "-a \"b c\""},
             {"AppStdout", REG_SZ, "C:\\logs\\out.log"},
             {"AppStderr", REG_SZ, "C:\\logs\\err.log"},
             DwordValue("AppRotateBytes", 1048576),
             DwordValue("AppRotateFiles", 9),
             {"AppExit", REG_SZ, "0=Stop;*=Restart"},
             DwordValue("AppThrottleMs", 250),
             ListValue("AppEnvironmentExtra", {"A=1", "B=%CORVEL_WRAP_TEST%"}),
             DwordValue("AppStopMs", 700),
             {"AppPriority", REG_SZ, "BelowNormal"}});
    corvel::runwrap::AppSettings s;
    std::wstring reason;
    ASSERT_EQ(corvel::runwrap::ReadAppSettings(W(key.Name()), ServiceEnvironment(), s, reason), 0u) << U8(reason);
    EXPECT_EQ(s.strApplication, L"there\\app.exe");
    // Kept as one text with its quotes, not split into arguments.
    EXPECT_EQ(s.strParameters, L"-a \"b c\"");
    EXPECT_EQ(s.strStdout, L"C:\\logs\\out.log");
    EXPECT_EQ(s.strStderr, L"C:\\logs\\err.log");
    EXPECT_EQ(s.rotation.dwBytes, 1048576u);
    EXPECT_EQ(s.rotation.dwFiles, 9u);
    EXPECT_EQ(s.exitPolicy.For(0), ExitAction::Stop);
    // 3 is not listed, so this answer comes from `*`.
    EXPECT_EQ(s.exitPolicy.For(3), ExitAction::Restart);
    EXPECT_EQ(s.dwThrottleMs, 250u);
    // Stops the test when the count is wrong, as the next check reads the second entry by its
    // index.
    ASSERT_EQ(s.environment.size(), 2u);
    // Expanded when the application starts, against the service's own.
    EXPECT_EQ(s.environment[1], (std::pair<std::wstring, std::wstring>{L"B", L"%CORVEL_WRAP_TEST%"}));
    EXPECT_EQ(s.dwStopMs, 700u);
    EXPECT_EQ(s.dwPriorityClass, static_cast<DWORD>(BELOW_NORMAL_PRIORITY_CLASS));

    // And the defaults when only the application is given.
    SettingsKey bare;
    bare.Set({{"Application", REG_SZ, "app.exe"}});
    corvel::runwrap::AppSettings d;
    ASSERT_EQ(corvel::runwrap::ReadAppSettings(W(bare.Name()), ServiceEnvironment(), d, reason), 0u) << U8(reason);
    EXPECT_EQ(d.rotation.dwBytes, 0u);
    EXPECT_EQ(d.rotation.dwFiles, 5u);
    EXPECT_EQ(d.exitPolicy.For(0), ExitAction::Stop);
    EXPECT_EQ(d.exitPolicy.For(1), ExitAction::Stop);
    EXPECT_EQ(d.dwThrottleMs, 1500u);
    EXPECT_EQ(d.dwStopMs, 5000u);
    // 0 is none of the Windows priority classes, so it tells a missing AppPriority from one set to
    // Normal.
    EXPECT_EQ(d.dwPriorityClass, 0u);
    EXPECT_TRUE(d.strStdout.empty() && d.strStderr.empty() && d.environment.empty());
}

} // namespace
} // namespace wraptest
