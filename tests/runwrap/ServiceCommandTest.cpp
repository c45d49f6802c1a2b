// The commands that act on the whole service: install's checks, start,
// stop and restart with the state at the end, the service's own settings,
// and dump, whose output run as a batch file recreates an equal service.
#include "CommandRun.h"
#include "RunwrapFixture.h"
#include "runwrap/AppSettings.h"
#include "runwrap/Arguments.h"

#include <map>
#include <memory>

namespace wraptest {
namespace {

// The rows of a table are run in order against the same service, so a row can rely on what an
// earlier one did and moving it can break later ones. The text fields are searched for as parts of
// the output, so an empty one checks nothing, while dwExit must match exactly.
struct CommandCase {
    const char* pszArgs; // SVC: a runwrap service, FOLDER: this test's folder
    DWORD dwExit;
    const char* pszOut; // in standard output
    const char* pszErr; // in standard error
};

// Replaces the words one after another, wherever they occur, even inside a longer word. A later
// word is also looked for in the text an earlier one put in. No word may be empty: an empty one
// would be found again after each insertion and the loop would not end.
std::string Substituted(std::string args, const std::vector<std::pair<std::string, std::string>>& words)
{
    for (const auto& [word, text] : words) {
        // The search goes on behind the inserted text, so a replacement may contain its own word.
        // With SVC standing for xSVC, "set SVC" becomes "set xSVC", and the next search starts at
        // 8, past the end.
        for (size_t at = args.find(word); at != std::string::npos; at = args.find(word, at + text.size()))
            args.replace(at, word.size(), text);
    }
    return args;
}

// A failed row is reported and the next one still runs, since the checks are EXPECTs. One wrong
// state can therefore show up as several failures, and the first is the one to look at.
void RunCases(const testbed::TempFolder& folder, const std::vector<CommandCase>& cases,
              const std::vector<std::pair<std::string, std::string>>& words, const std::string& current = "")
{
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.pszArgs);
        CommandResult r = RunRunwrap(folder, Substituted(c.pszArgs, words), "", current);
        EXPECT_EQ(r.dwExit, c.dwExit) << c.pszArgs << ": " << r.strErr;
        // The expected texts go through the same substitution as the arguments, so a row can
        // expect the generated service name, as "SVC\r\n" does for the display name.
        EXPECT_NE(r.strOut.find(Substituted(c.pszOut, words)), std::string::npos) << c.pszArgs << ": " << r.strOut;
        EXPECT_NE(r.strErr.find(Substituted(c.pszErr, words)), std::string::npos) << c.pszArgs << ": " << r.strErr;
    }
}

// install refuses what could never start, and stores a bare name by the
// full path the prompt would find; set checks a program and a folder as the
// start will.
TEST_F(Runwrap, InstallAndSetCheckTheProgramAsTheStartWill)
{
    ASSERT_TRUE(m_folder.valid());
    // Lies in the folder that RunCases gets as the current one, so that the bare name "mytool" can
    // be found there without the PATH.
    const std::string tool = m_folder.File("mytool.exe");
    ASSERT_TRUE(::CopyFileA(TestApp().c_str(), tool.c_str(), TRUE));
    // Serves twice: as a path that exists but is no program for install, and as a valid folder for
    // AppDirectory.
    ASSERT_TRUE(::CreateDirectoryA(m_folder.File("adir").c_str(), nullptr));
    const std::string name = UniqueServiceName();
    WrappedService cleanup(name); // deletes it at the end, whatever was made
    // FOLDER has no backslash at its end because the rows add their own. LONGNAME gives a file
    // name of 300 characters, more than the 255 a Windows file system takes for one name.
    const std::vector<std::pair<std::string, std::string>> words = {
        {"SVC", name}, {"FOLDER", WithoutBackslash(m_folder.Path())}, {"LONGNAME", std::string(300, 'n')}};
    // The refused installs come first. The set rows need the service that "install SVC mytool"
    // makes, so they must stay behind it.
    RunCases(m_folder,
             {
                 {"install SVC \"\"", ERROR_INVALID_PARAMETER, "", "the program's path is empty"},
                 {"install SVC \"  \"", ERROR_INVALID_PARAMETER, "", "the program's path is empty"},
                 {"install SVC \"a\\\"b\"", ERROR_INVALID_PARAMETER, "", "a quote or a wildcard is left in it"},
                 {"install SVC FOLDER\\missing.exe", ERROR_FILE_NOT_FOUND, "", "there is no program"},
                 {"install SVC nosuchtool_corvel", ERROR_FILE_NOT_FOUND, "", "in the current folder or the PATH"},
                 {"install SVC FOLDER\\adir", ERROR_BAD_EXE_FORMAT, "", "is a folder, not a program"},
                 {"install \"\" mytool", ERROR_INVALID_PARAMETER, "", "the service's name is empty"},
                 {"install SVC mytool", 0, "installed", ""},
                 {"set SVC Application \"a\\\"b\"", ERROR_INVALID_DATA, "", "Application:"},
                 {"set SVC Application FOLDER\\missing.exe", ERROR_FILE_NOT_FOUND, "", "there is no program"},
                 {"set SVC AppDirectory FOLDER\\missing", ERROR_INVALID_DATA, "", "is no folder"},
                 {"set SVC AppDirectory FOLDER\\adir", 0, "", ""},
                 // Logs as the start opens them: it creates the last folder only.
                 {"set SVC AppStdout FOLDER\\no\\such\\out.log", ERROR_INVALID_DATA, "", "nor its parent exists"},
                 {"set SVC AppStderr FOLDER\\CON", ERROR_INVALID_DATA, "", "CON is the name of a device"},
                 {"set SVC AppStderr FOLDER\\nul.log", ERROR_INVALID_DATA, "", "is the name of a device"},
                 {"set SVC AppStdout FOLDER\\LONGNAME.log", ERROR_INVALID_DATA, "", "characters"},
                 {"set SVC AppStdout FOLDER\\new\\out.log", 0, "", ""},
                 {"set SVC AppStderr \\\\.\\pipe\\corveltest_log", 0, "", ""},
                 // The new values as the start reads them.
                 {"set SVC AppHealthCheck tcp://localhost", ERROR_INVALID_DATA, "", "is not HOST:PORT"},
                 {"set SVC AppHealthCheck http://h:99999/", ERROR_INVALID_DATA, "", "a port from 1 to 65535"},
                 {"set SVC AppHealthCheck \"FOLDER\\missing.exe --probe\"", ERROR_FILE_NOT_FOUND, "", "AppHealthCheck"},
                 {"set SVC AppHealthCheck \"cmd /c exit 0\"", 0, "", ""},
                 {"set SVC AppPreStart nosuchtool_corvel", ERROR_FILE_NOT_FOUND, "", "AppPreStart"},
                 {"set SVC AppPostStop \"  \"", ERROR_INVALID_DATA, "", "the command line is empty"},
                 {"set SVC AppHealthSeconds 0", ERROR_INVALID_DATA, "", "AppHealthSeconds must be from 1"},
                 {"set SVC AppHealthFailures 0", ERROR_INVALID_DATA, "", "AppHealthFailures must be from 1"},
                 {"set SVC AppKillChildren 2", ERROR_INVALID_DATA, "", "AppKillChildren must be from 0 to 1"},
                 {"set SVC AppEnvironmentFile FOLDER\\missing.env", ERROR_FILE_NOT_FOUND, "", "cannot be opened"},
             },
             words, m_folder.Path());
    // The bare name was found in the current folder, and is stored so.
    EXPECT_EQ(ReadValue(name, "Application").second, tool + '\0');
    // The value comes from the one accepted AppDirectory row; the refused "missing" before it must
    // not be what is stored. The data is compared with its terminating null, hence the appended
    // character.
    EXPECT_EQ(ReadValue(name, "AppDirectory").second, m_folder.File("adir") + '\0');
}

// start, stop and restart wait and tell the state; the service's own
// settings go through set, get and reset.
TEST_F(Runwrap, CommandsControlTheServiceAndItsOwnSettings)
{
    const std::string name = UniqueServiceName();
    CommandResult installed = RunRunwrap(m_folder, "install " + name + " " + Quoted(TestApp()) + " " +
                                                       Quoted(Marker()));
    ASSERT_EQ(installed.dwExit, 0u) << installed.strErr;
    WrappedService service(name);
    // Only a name: no such service is created. That does no harm because the dependency is set
    // after the last start in the table and reset again before its end.
    const std::string dependency = UniqueServiceName();
    const std::vector<std::pair<std::string, std::string>> words = {{"SVC", name}, {"DEP", dependency}};
    // One continuous session. The second start needs the first to have worked, the second stop
    // shows that stopping a stopped service succeeds, and the restart after it starts from
    // Stopped. The start of the disabled service comes while it is stopped, so that the refusal is
    // for being disabled and not for already running. Names and keywords are also given in another
    // case: displayname, and Auto, which reads back as auto.
    RunCases(m_folder,
             {
                 {"start SVC", 0, "Running\r\n", ""},
                 {"start SVC", ERROR_SERVICE_ALREADY_RUNNING, "", "cannot be started"},
                 {"status SVC", 0, "Running\r\n", ""},
                 {"restart SVC", 0, "Running\r\n", ""},
                 {"stop SVC", 0, "Stopped\r\n", ""},
                 {"stop SVC", 0, "Stopped\r\n", ""},
                 {"restart SVC", 0, "Running\r\n", ""},
                 {"stop SVC", 0, "Stopped\r\n", ""},
                 {"get SVC DisplayName", 0, "SVC\r\n", ""},
                 {"set SVC DisplayName \"Ω shown & named\"", 0, "", ""},
                 {"get SVC displayname", 0, "Ω shown & named\r\n", ""},
                 {"set SVC DisplayName \"\"", ERROR_INVALID_DATA, "", "the display name is empty"},
                 {"set SVC DisplayName a b", ERROR_INVALID_PARAMETER, "", "DisplayName takes one DATA"},
                 {"reset SVC DisplayName", 0, "", ""},
                 {"get SVC DisplayName", 0, "SVC\r\n", ""},
                 {"get SVC Description", ERROR_FILE_NOT_FOUND, "", "Description is not set"},
                 {"set SVC Description \"what it does\"", 0, "", ""},
                 {"get SVC Description", 0, "what it does\r\n", ""},
                 {"reset SVC Description", 0, "", ""},
                 {"get SVC Description", ERROR_FILE_NOT_FOUND, "", "Description is not set"},
                 {"get SVC Start", 0, "demand\r\n", ""},
                 {"set SVC Start Auto", 0, "", ""},
                 {"get SVC Start", 0, "auto\r\n", ""},
                 {"set SVC Start disabled", 0, "", ""},
                 {"get SVC Start", 0, "disabled\r\n", ""},
                 {"start SVC", ERROR_SERVICE_DISABLED, "", "cannot be started"},
                 {"set SVC Start sometimes", ERROR_INVALID_DATA, "", "is not auto, delayed, demand or disabled"},
                 {"reset SVC Start", 0, "", ""},
                 {"get SVC Start", 0, "demand\r\n", ""},
                 {"get SVC ObjectName", 0, "LocalSystem\r\n", ""},
                 {"set SVC ObjectName \"NT AUTHORITY\\LocalService\"", 0, "", ""},
                 {"get SVC ObjectName", 0, "NT AUTHORITY\\LocalService\r\n", ""},
                 {"reset SVC ObjectName", 0, "", ""},
                 {"get SVC ObjectName", 0, "LocalSystem\r\n", ""},
                 {"get SVC DependOnService", ERROR_FILE_NOT_FOUND, "", "DependOnService is not set"},
                 {"set SVC DependOnService DEP +CorvelGroup", 0, "", ""},
                 {"get SVC DependOnService", 0, "DEP\r\n+CorvelGroup\r\n", ""},
                 {"set SVC DependOnService a\\b", ERROR_INVALID_DATA, "", "is no service name"},
                 {"reset SVC DependOnService", 0, "", ""},
                 {"get SVC DependOnService", ERROR_FILE_NOT_FOUND, "", "DependOnService is not set"},
                 {"help set", 0, "ObjectName: ACCOUNT [PASSWORD]", ""},
             },
             words);
    // Delayed start needs what Wine 8 lacks (it refuses with 124): either it
    // is set, or refused with the reason and nothing changed.
    CommandResult delayed = RunRunwrap(m_folder, "set " + name + " Start delayed");
    // Read in both cases. The table above ended with Start reset to demand, so that is what a
    // refused change must leave behind.
    CommandResult start = RunRunwrap(m_folder, "get " + name + " Start");
    if (delayed.dwExit == 0) {
        EXPECT_EQ(start.strOut, "delayed\r\n");
    } else {
        EXPECT_NE(delayed.strErr.find("delayed start needs Windows Vista or later"), std::string::npos)
            << delayed.strErr;
        EXPECT_EQ(start.strOut, "demand\r\n");
    }
}

// The service as the system and its Parameters key hold it.
struct Snapshot {
    std::wstring strPath, strDisplay, strAccount, strDescription;
    DWORD dwStart = 0;
    // The name maps to the registry type and the raw data. Values of the Parameters key carry the
    // prefix "Parameters\", so they cannot clash with those of the service's own key. The map
    // sorts by name, so the order in which the registry lists them makes no difference.
    std::map<std::wstring, std::pair<DWORD, std::wstring>> keyValues; // the service's key and its Parameters
    bool operator==(const Snapshot&) const = default;
};

// Adds the values of one key to the snapshot and keeps what is already there. A key that cannot be
// opened adds nothing.
void ReadKey(const std::wstring& path, const std::wstring& prefix, Snapshot& snapshot)
{
    corvel::UniqueKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256] = {};
        // Both sizes go in as the room available and come back as the length used, so they are set
        // afresh for each value. Without that, a short name would leave too little room for a
        // longer one after it.
        DWORD nameSize = 256, type = 0;
        std::vector<BYTE> data(64 * 1024);
        DWORD size = static_cast<DWORD>(data.size());
        if (::RegEnumValueW(key.get(), i, name, &nameSize, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            break;
        // The size is in bytes, so it is divided to count characters. Terminating nulls are kept
        // and the type does not matter: a REG_DWORD of 1000 (0x3E8) becomes the two characters
        // 0x03E8 and 0. That is unreadable but exact, which is enough for comparing.
        snapshot.keyValues[prefix + name] = {
            type, std::wstring(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t))};
    }
}

// Combines two sources: the service manager for path, names, account, start type and description,
// and the registry for the dependencies and the Parameters key. Taken once before the service is
// removed and once after the dump has recreated it.
Snapshot Take(const std::string& name)
{
    Snapshot s;
    corvel::UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    corvel::UniqueScHandle service(::OpenServiceW(manager.get(), W(name).c_str(), SERVICE_QUERY_CONFIG));
    std::vector<BYTE> buffer(8192);
    DWORD needed = 0;
    // The strings of the configuration lie in the same buffer and the structure only points to
    // them, so they are copied into the snapshot while the buffer lives.
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (service && ::QueryServiceConfigW(service.get(), config, static_cast<DWORD>(buffer.size()), &needed)) {
        s.strPath = config->lpBinaryPathName;
        s.strDisplay = config->lpDisplayName;
        s.strAccount = config->lpServiceStartName ? config->lpServiceStartName : L"";
        s.dwStart = config->dwStartType;
    }
    std::vector<BYTE> description(8192);
    if (service && ::QueryServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, description.data(),
                                          static_cast<DWORD>(description.size()), &needed)) {
        // The pointer is null for a service without a description, and a std::wstring must not be
        // built from null. Such a service compares equal to one with an empty description.
        const wchar_t* text = reinterpret_cast<SERVICE_DESCRIPTIONW*>(description.data())->lpDescription;
        s.strDescription = text ? text : L"";
    }
    const std::wstring key = L"SYSTEM\\CurrentControlSet\\Services\\" + W(name);
    // Read into a snapshot of its own, so that just the two dependency values are taken over from
    // the service's key and its other values stay out of the comparison.
    Snapshot fromKey;
    ReadKey(key, L"", fromKey);
    // The count comes first because operator[] would create a missing entry. A dependency value
    // that is absent thus stays absent and differs from one that is present but empty.
    for (const wchar_t* value : {L"DependOnService", L"DependOnGroup"}) {
        if (fromKey.keyValues.count(value))
            s.keyValues[value] = fromKey.keyValues[value];
    }
    ReadKey(key + L"\\Parameters", L"Parameters\\", s);
    return s;
}

// The tests compare this text and not the structures, so that a failure shows which line differs.
std::string Describe(const Snapshot& s)
{
    std::wstring text = L"path " + s.strPath + L"\ndisplay " + s.strDisplay + L"\naccount " + s.strAccount +
                        L"\ndescription " + s.strDescription + L"\nstart " + std::to_wstring(s.dwStart) + L"\n";
    for (const auto& [name, value] : s.keyValues) {
        // A copy, in which each null becomes a bar so that the text can be printed whole: the list
        // A=1, B=2 with its closing null shows as "A=1|B=2||". The number in parentheses is the
        // registry type, 7 for such a REG_MULTI_SZ.
        std::wstring data = value.second;
        for (wchar_t& c : data)
            c = c ? c : L'|';
        text += name + L" (" + std::to_wstring(value.first) + L") " + data + L"\n";
    }
    return U8(text);
}

// Runs `file` with cmd.exe as a user runs a batch file; its exit code.
DWORD RunBatch(const std::string& file, const std::string& log)
{
    // Makes the log's handle inheritable. Together with the TRUE for inheritance in
    // CreateProcessA, this is what lets cmd.exe write to it; without either the log would stay
    // empty.
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    corvel::UniqueFile out(::CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0,
                                         nullptr));
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out.get();
    // The same handle as standard output, so error messages stand in the log next to the output
    // they belong to.
    startup.hStdError = out.get();
    std::string line = "cmd.exe /c " + Quoted(file);
    PROCESS_INFORMATION info{};
    // A console of its own, as at a prompt: chcp acts on it.
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                          &startup, &info))
        return ::GetLastError();
    corvel::UniqueKernelHandle process(info.hProcess), thread(info.hThread);
    // WAIT_TIMEOUT is 258, so a batch file that hangs for two minutes, for instance at a prompt,
    // reaches the caller as a failure like any other exit code but 0.
    if (::WaitForSingleObject(process.get(), 120000) != WAIT_OBJECT_0)
        return WAIT_TIMEOUT;
    DWORD code = 0;
    ::GetExitCodeProcess(process.get(), &code);
    return code;
}

// Gone once the last handle to it is closed.
bool GoneFromTheManager(const std::string& name)
{
    corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    // The handle of each probe is a temporary, closed before the next wait. Kept open, it would
    // itself hold the deleted service in the manager and the poll could not succeed.
    return PollUntil(
        [&] { return !corvel::UniqueScHandle(::OpenServiceA(manager.get(), name.c_str(), SERVICE_QUERY_STATUS)); },
        kStopBoundMs);
}

// A dump saved as a .cmd file and run by cmd; its exit code, with what it
// printed in `log`.
DWORD ReplayAsBatch(const testbed::TempFolder& folder, const std::string& dump, std::string& log)
{
    const std::string batch = folder.File("recreate.cmd"), output = folder.File("recreate.log");
    if (!testbed::WriteFileBytes(batch, dump))
        return ERROR_WRITE_FAULT;
    // RunBatch closes its own handle to the log when it returns, and the log is read after that.
    // It is read whatever the exit code is, since the callers print it when the replay fails.
    const DWORD code = RunBatch(batch, output);
    log = testbed::ReadFileBytes(output);
    return code;
}

// Every setting and value that dump knows, with the characters a batch file
// or the runtime would act on.
TEST_F(Runwrap, DumpRecreatesAnEqualServiceWhenRunAsABatchFile)
{
    ASSERT_TRUE(m_folder.valid());
    const std::string name = UniqueServiceName();
    // The arguments hold a blank, an escaped quote, a percent sign, an ampersand, parentheses, a
    // caret and an exclamation mark. They are stored as one command line, so the dump has to carry
    // two layers of quoting: that of the arguments and that of cmd.
    CommandResult installed =
        RunRunwrap(m_folder, "install " + name + " " + Quoted(TestApp()) + " " + Quoted(Marker()) +
                                 " --env \"A B,Q\\\"Z\" \"100% & (sure) ^!\" \"\"");
    ASSERT_EQ(installed.dwExit, 0u) << installed.strErr;
    // Bare in a batch file, %PATH% and %TEMP% would be expanded, & and | would begin another
    // command, < and > would redirect, and ^ would vanish. The values must come back with these
    // characters as written. The service is never started here, so the logs, the health check and
    // the hooks need not work.
    const std::vector<std::string> sets = {
        "DisplayName \"Mine 100% & (best) ^x <y> |z\"",
        "Description \"a <b> | c & d %PATH% ^\"",
        "Start auto",
        "ObjectName \"NT AUTHORITY\\LocalService\"",
        "DependOnService corveltest_dep \"+Corvel Group\"",
        "AppStdout \"%TEMP%\\out & co.log\"",
        "AppStderr C:\\logs\\err.log",
        "AppStopMs 700",
        "AppRotateSeconds 3600",
        "AppEnvironmentExtra A=1 \"B=%PATH%;x y\" \"C=a\\\"b\"",
        "AppExit 0=Stop;*=Restart",
        "AppPriority BelowNormal",
        "AppHealthCheck http://127.0.0.1:8080/health?a=1&b=2",
        "AppHealthSeconds 5",
        "AppPreStart \"cmd /c echo %RUNWRAP_EVENT% & (exit 0)\"",
        "AppStopCommand \"cmd /c echo stop^!\"",
        "AppHookMs 1000",
        "AppKillChildren 0",
    };
    for (const std::string& set : sets) {
        CommandResult r = RunRunwrap(m_folder, "set " + name + " " + set);
        ASSERT_EQ(r.dwExit, 0u) << set << ": " << r.strErr;
    }
    // Taken after the last set and before the remove, so it holds what the dump has to reproduce.
    const Snapshot before = Take(name);
    CommandResult dump = RunRunwrap(m_folder, "dump " + name);
    ASSERT_EQ(dump.dwExit, 0u) << dump.strErr;
    ASSERT_EQ(RunRunwrap(m_folder, "remove " + name + " confirm").dwExit, 0u);
    // A service marked for deletion still occupies its name until it is gone, and the install in
    // the dump would then fail. The remove's exit code alone does not show that the name is free.
    ASSERT_TRUE(GoneFromTheManager(name));
    std::string log;
    // Not an ASSERT: if the batch file fails halfway, the service may exist already, and the
    // object below must still be made so that it gets deleted.
    EXPECT_EQ(ReplayAsBatch(m_folder, dump.strOut, log), 0u) << dump.strOut << "\n" << log;
    WrappedService recreated(name);
    ASSERT_TRUE(recreated.valid()) << dump.strOut << "\n" << log;
    const Snapshot after = Take(name);
    EXPECT_EQ(Describe(after), Describe(before)) << dump.strOut;

    // Wine's cmd reads a batch file in the OEM code page even after chcp
    // 65001, so names outside it are checked in the dump alone: UTF-8, as
    // they stand.
    ASSERT_EQ(RunRunwrap(m_folder, "set " + name + " DisplayName \"Ω 日本 тест\"").dwExit, 0u);
    CommandResult unicode = RunRunwrap(m_folder, "dump " + name);
    // rfind with position 0 can match only at the start, so this asks that the code page be
    // switched before any other line of the dump.
    EXPECT_EQ(unicode.strOut.rfind("@chcp 65001 >nul\r\n", 0), 0u) << unicode.strOut;
    EXPECT_NE(unicode.strOut.find(" set " + name + " DisplayName \"Ω 日本 тест\"\r\n"), std::string::npos)
        << unicode.strOut;
}

// Writes the string with its terminating null, hence size + 1. For a REG_MULTI_SZ whose entries
// each end in a null, that extra one closes the list: the entry "A=x" with its null has 4
// characters, and 5 (10 bytes) are stored.
void SetWide(HKEY key, const wchar_t* name, DWORD type, const std::wstring& data)
{
    ASSERT_EQ(::RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                               static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

// Values and an account holding line breaks (which end a command in cmd
// even inside quotes), quotes, %, ! and trailing backslashes: the dump run
// by cmd runs no other command and brings every value back whole.
TEST_F(Runwrap, DumpOfValuesWithLineBreaksRunsNoOtherCommandAndKeepsThemWhole)
{
    ASSERT_TRUE(m_folder.valid());
    const std::string name = UniqueServiceName();
    CommandResult installed = RunRunwrap(m_folder, "install " + name + " " + Quoted(TestApp()));
    ASSERT_EQ(installed.dwExit, 0u) << installed.strErr;
    // Its handle closed before the remove, so that the name is free again.
    auto cleanup = std::make_unique<WrappedService>(name);
    const std::wstring injected = W(m_folder.File("injected"));
    // If a line break reached the batch file as it is, cmd would take the middle line as a command
    // of its own and create a file. The number in the file's name tells which value got through: 1
    // the description, 2 the account, 3 the application's parameters.
    auto inject = [&](const wchar_t* n) { return L"\r\necho INJECTED> \"" + injected + n + L".txt\"\r\n"; };
    {
        // The block closes both handles before the service is deleted further down. A handle still
        // open would keep the name occupied and GoneFromTheManager would run into its timeout.
        corvel::UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
        corvel::UniqueScHandle service(::OpenServiceW(manager.get(), W(name).c_str(), SERVICE_CHANGE_CONFIG));
        ASSERT_TRUE(service);
        // The backslash at the end matters: written before a closing quote without care, it would
        // escape that quote and draw the rest of the line into the value. The display name, one
        // argument and both environment entries below end the same way.
        std::wstring description = L"harmless" + inject(L"1") + L"rest \"quoted\" 100%PATH% !x! end\\";
        SERVICE_DESCRIPTIONW text{description.data()};
        ASSERT_TRUE(::ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &text));
        const std::wstring display = L"two\nlines & \"q\" %TEMP% !y!\\";
        // No such account has to exist, because the service is never started. The manager just
        // stores the text, and the snapshots compare it too.
        const std::wstring account = L".\\evil" + inject(L"2") + L"x";
        ASSERT_TRUE(::ChangeServiceConfigW(service.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                           nullptr, nullptr, nullptr, nullptr, account.c_str(), L"",
                                           display.c_str()))
            << ::GetLastError();
    }
    corvel::UniqueKey key;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, corvel::runwrap::ParametersKeyPath(W(name)).c_str(), 0,
                              KEY_SET_VALUE, key.put()),
              ERROR_SUCCESS);
    SetWide(key.get(), L"AppParameters", REG_SZ,
            corvel::runwrap::JoinArguments({W(Marker()), L"--echo", L"first" + inject(L"3") + L"last\\", L"plain"}));
    // Built in pieces because a wide literal with a null inside would be cut off there when
    // converted to a string. SetWide adds the null that closes the list.
    std::wstring list = L"A=x\ny\\";
    list += L'\0';
    list += L"B=100%!PATH!^\\";
    list += L'\0';
    SetWide(key.get(), L"AppEnvironmentExtra", REG_MULTI_SZ, list);
    key.reset();

    const Snapshot before = Take(name);
    CommandResult dump = RunRunwrap(m_folder, "dump " + name);
    ASSERT_EQ(dump.dwExit, 0u) << dump.strErr;
    // Every line break of the dump ends one of its own lines.
    for (size_t at = dump.strOut.find_first_of("\r\n"); at != std::string::npos;
         at = dump.strOut.find_first_of("\r\n", at + 2))
        ASSERT_EQ(dump.strOut.compare(at, 2, "\r\n"), 0) << "a line break inside a line at " << at << ":\n"
                                                        << dump.strOut;
    // Searches the dump's text before it is run. The account's injected command must not appear in
    // its plain form at all, while the file check below looks at the effect.
    EXPECT_EQ(dump.strOut.find("INJECTED> \"" + U8(injected) + "2"), std::string::npos) << "the account's rem line";
    cleanup.reset(); // deletes it
    ASSERT_TRUE(GoneFromTheManager(name));

    std::string log;
    EXPECT_EQ(ReplayAsBatch(m_folder, dump.strOut, log), 0u) << dump.strOut << "\n" << log;
    // Made before the checks, so that the recreated service is deleted at the end even when they
    // fail.
    WrappedService recreated(name);
    for (const char* n : {"1", "2", "3"})
        EXPECT_EQ(::GetFileAttributesW((injected + W(n) + L".txt").c_str()), INVALID_FILE_ATTRIBUTES)
            << "the dump ran a command of value " << n << ":\n" << dump.strOut;
    // That no foreign command ran is not enough: dropping or shortening the values would achieve
    // that as well. Only the comparison shows that they came back whole.
    const Snapshot after = Take(name);
    EXPECT_EQ(Describe(after), Describe(before)) << dump.strOut << "\n" << log;
}

// set-escaped takes exactly its escapes and nothing it cannot read back.
TEST_F(Runwrap, SetEscapedReadsItsEscapesAndRefusesOthers)
{
    const std::string name = UniqueServiceName();
    ASSERT_EQ(RunRunwrap(m_folder, "install " + name + " " + Quoted(TestApp())).dwExit, 0u);
    WrappedService cleanup(name);
    RunCases(m_folder,
             {
                 {"set-escaped SVC Description \"a\\r\\nb\\tc\\\\d\\u0007e\"", 0, "", ""},
                 {"set-escaped SVC Description a\\qb", ERROR_INVALID_PARAMETER, "", "starts no escape"},
                 {"set-escaped SVC Description a\\u00", ERROR_INVALID_PARAMETER, "", "starts no escape"},
                 {"set-escaped SVC Description a\\", ERROR_INVALID_PARAMETER, "", "starts no escape"},
             },
             {{"SVC", name}});
    CommandResult got = RunRunwrap(m_folder, "get " + name + " Description");
    EXPECT_EQ(got.strOut, "a\r\nb\tc\\d\ae\r\n");
}

} // namespace
} // namespace wraptest
