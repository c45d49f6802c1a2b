// Service command lines and the executable each one runs, resolved as the
// service manager and process creation resolve them, on a computer described
// by its environment and the files it holds; and the names under which this
// computer reaches a remote computer's files.
#include "plugin/ImagePath.h"

#include <gtest/gtest.h>

#include <set>

using corvel::ComputerEnvironment;

namespace {

// Runs the path functions on tables of inputs and expected results, without touching a real disk
// or the real environment. ResolveImagePath learns about the computer through a
// ComputerEnvironment and a callback that says whether a file exists, and the tests supply both
// and record what the callback is asked. ExpandVariables and PathOnComputer are checked on their
// own, and the last test joins resolution with the mapping to a remote share. Paths are narrowed
// for readable failure messages, which is lossless for the ASCII text used here.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Applied to both sides of a file lookup, this gives the ignoring of case. Results are compared
// without it, so the spelling a resolved path keeps is tested too.
std::wstring Lowered(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(::towlower(c));
    return text;
}

// A computer whose Windows folder is D:\WinNT, so that nothing of the
// machine the tests run on can pass for it.
ComputerEnvironment TheComputer()
{
    ComputerEnvironment environment;
    // The Windows folder is held apart from the SystemRoot variable, so both have to be set for a
    // complete computer.
    environment.systemRoot = L"D:\\WinNT";
    environment.Set(L"SystemRoot", L"D:\\WinNT");
    environment.Set(L"SystemDrive", L"D:");
    environment.Set(L"ProgramFiles", L"D:\\Program Files");
    // The quoted folder must be searched without its quotes, or the bare name "tool" would not be
    // found in D:\Tools. The relative folder must not lead to a lookup, since the tests accept
    // only full names.
    environment.Set(L"Path", L"D:\\WinNT\\system32;D:\\WinNT;\"D:\\Tools\";relative\\folder");
    return environment;
}

// The files the computer holds; the file system ignores case.
const std::wstring kFiles[] = {
    L"D:\\Program Files\\App\\app.exe",
    L"D:\\Program Files\\My App\\bin\\svc.exe",
    L"D:\\WinNT\\System32\\svchost.exe",
    L"D:\\WinNT\\System32\\drivers\\x.sys",
    L"D:\\Tools\\tool.exe",
    L"D:\\Tools\\noext",
};

// One row of the table. The extra files exist for that row alone, in addition to kFiles.
struct Resolution {
    const char* label;
    std::wstring commandLine;
    std::wstring expected; // empty: no file
    std::vector<std::wstring> extraFiles = {};
};

} // namespace

TEST(ImagePath, CommandLinesResolveToTheFileTheServiceManagerRuns)
{
    // Unquoted lines are tried at each blank. For "D:\Program Files\App\app.exe -k" the first cut
    // gives "D:\Program", looked up as D:\Program.exe; if that file exists it wins, otherwise
    // longer cuts follow until app.exe is found. A result keeps the spelling of the line, so
    // "system32\drivers\x.sys" gives D:\WinNT\system32 with a small s although the file is listed
    // under System32.
    const Resolution kCases[] = {
        {"quoted, with arguments", L"\"D:\\Program Files\\App\\app.exe\" -k netsvcs",
         L"D:\\Program Files\\App\\app.exe"},
        {"unquoted, blanks and arguments", L"D:\\Program Files\\App\\app.exe -k netsvcs",
         L"D:\\Program Files\\App\\app.exe"},
        {"unquoted, an earlier blank names a file", L"D:\\Program Files\\App\\app.exe -k",
         L"D:\\Program.exe", {L"D:\\Program.exe"}},
        {"blanks before the opening quote", L"  \t\"D:\\Program Files\\App\\app.exe\" -k",
         L"D:\\Program Files\\App\\app.exe"},
        {"blanks before an unquoted name", L"   D:\\Tools\\tool.exe", L"D:\\Tools\\tool.exe"},
        {"quote never closed", L"\"D:\\Program Files\\App\\app.exe", L"D:\\Program Files\\App\\app.exe"},
        {"no extension: .exe added", L"D:\\Program Files\\App\\app -k", L"D:\\Program Files\\App\\app.exe"},
        {"no extension: never the bare name", L"D:\\Tools\\noext", L""},
        {"two blanks in a row", L"D:\\Tools\\tool.exe  -x", L"D:\\Tools\\tool.exe"},
        {"%SystemRoot% of the computer", L"%SystemRoot%\\System32\\svchost.exe -k netsvcs",
         L"D:\\WinNT\\System32\\svchost.exe"},
        {"variable names ignore case", L"%systemroot%\\System32\\svchost.exe", L"D:\\WinNT\\System32\\svchost.exe"},
        {"a variable whose value holds blanks", L"%ProgramFiles%\\My App\\bin\\svc.exe /service",
         L"D:\\Program Files\\My App\\bin\\svc.exe"},
        {"an unset variable stays as it is", L"%NoSuchVariable%\\app.exe", L""},
        {"\\??\\ prefix", L"\\??\\D:\\WinNT\\System32\\drivers\\x.sys", L"D:\\WinNT\\System32\\drivers\\x.sys"},
        {"\\\\?\\ prefix", L"\\\\?\\D:\\Tools\\tool.exe", L"D:\\Tools\\tool.exe"},
        {"\\SystemRoot\\ prefix", L"\\SystemRoot\\System32\\drivers\\x.sys", L"D:\\WinNT\\System32\\drivers\\x.sys"},
        {"driver path from the Windows folder", L"system32\\drivers\\x.sys", L"D:\\WinNT\\system32\\drivers\\x.sys"},
        {"driver path, other case", L"System32\\DRIVERS\\x.sys", L"D:\\WinNT\\System32\\DRIVERS\\x.sys"},
        {"relative folder from System32", L"drivers\\x.sys", L"D:\\WinNT\\System32\\drivers\\x.sys"},
        {"bare name found in System32", L"svchost.exe -k netsvcs", L"D:\\WinNT\\System32\\svchost.exe"},
        {"bare name without extension on the Path", L"tool -x", L"D:\\Tools\\tool.exe"},
        {"System32 before the Path", L"tool", L"D:\\WinNT\\System32\\tool.exe", {L"D:\\WinNT\\System32\\tool.exe"}},
        {"rooted on the system drive", L"\\Program Files\\App\\app.exe -k", L"D:\\Program Files\\App\\app.exe"},
        {"a file of another computer's share", L"\\\\OTHER\\share\\x.exe", L"\\\\OTHER\\share\\x.exe",
         {L"\\\\OTHER\\share\\x.exe"}},
        {"relative to a drive's current folder", L"D:tool.exe", L""},
        {"missing file", L"D:\\Missing\\none.exe -k", L""},
        {"empty line", L"", L""},
        {"blanks only", L"  \t ", L""},
    };
    const ComputerEnvironment computer = TheComputer();
    for (const Resolution& c : kCases) {
        SCOPED_TRACE(c.label);
        // Built anew for each row. If D:\Program.exe were left over from its row, the later line
        // "D:\Program Files\App\app -k" would resolve to it instead.
        std::set<std::wstring> files;
        for (const std::wstring& f : kFiles)
            files.insert(Lowered(f));
        for (const std::wstring& f : c.extraFiles)
            files.insert(Lowered(f));
        std::vector<std::wstring> asked;
        // Records each name as it was asked, before the case is dropped for the lookup, so that
        // the checks below see what the resolver really built.
        auto exists = [&](const std::wstring& path) {
            asked.push_back(path);
            return files.count(Lowered(path)) != 0;
        };
        const std::wstring resolved = corvel::ResolveImagePath(c.commandLine, computer, exists);
        EXPECT_EQ(Narrow(resolved), Narrow(c.expected)) << "command line: " << Narrow(c.commandLine);
        // Nothing is asked about the machine the tests run on, and every
        // name asked about is a full one.
        for (const std::wstring& path : asked) {
            // Full means a drive letter with a colon and a backslash, or a leading double
            // backslash; rfind from position 0 is a test for the prefix. "D:tool.exe" is not full,
            // because its third character is no backslash.
            const bool full = (path.size() > 2 && path[1] == L':' && path[2] == L'\\') || path.rfind(L"\\\\", 0) == 0;
            EXPECT_TRUE(full) << Narrow(path);
            // The described computer has no drive C:, so such a name could only come from the
            // machine running the tests.
            EXPECT_EQ(Lowered(path).find(L"c:\\"), std::wstring::npos) << Narrow(path);
        }
    }
}

// Neither the Windows folder nor any variable is set, so a line resolves only if it holds a full
// path itself.
TEST(ImagePath, UnknownWindowsFolderResolvesOnlyFullPaths)
{
    const ComputerEnvironment unknown;
    // Every file exists here, so an empty result means that no name was accepted as full, not that
    // a lookup failed.
    auto everything = [](const std::wstring&) { return true; };
    EXPECT_EQ(Narrow(corvel::ResolveImagePath(L"D:\\Tools\\tool.exe -x", unknown, everything)), "D:\\Tools\\tool.exe");
    // Each line needs something that is unknown: the search folders, the Windows folder, the value
    // of a variable or the system drive.
    for (const wchar_t* line : {L"svchost.exe -k x", L"system32\\drivers\\x.sys", L"\\SystemRoot\\x.sys",
                                L"%SystemRoot%\\x.exe", L"\\Tools\\tool.exe"}) {
        SCOPED_TRACE(Narrow(line));
        EXPECT_EQ(corvel::ResolveImagePath(line, unknown, everything), L"");
    }
}

// Only A is set. In "%%A%" the first two percent signs enclose no name, so the first stays as text
// and the second still opens %A%, giving "%x". In "%B%%A%" the unset B stays with both its signs
// and A is expanded after it.
TEST(ImagePath, ExpansionKeepsWhatIsNoVariable)
{
    ComputerEnvironment environment;
    environment.Set(L"A", L"x");
    const struct {
        const wchar_t* text;
        const wchar_t* expanded;
    } kCases[] = {
        {L"%A%\\%A%", L"x\\x"},    {L"100% sure", L"100% sure"}, {L"%%A%", L"%x"},
        {L"%B%%A%", L"%B%x"},      {L"%A", L"%A"},               {L"%", L"%"},
        {L"%%", L"%%"},            {L"a%B%c", L"a%B%c"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(Narrow(corvel::ExpandVariables(c.text, environment)), Narrow(c.expanded)) << Narrow(c.text);
}

// The drive colon becomes a dollar sign and the letter keeps its case. An IPv6 address cannot
// stand in a share path because of its colons, so it takes the ipv6-literal.net form: in
// "fe80::1%4" each colon becomes a dash and the percent sign an s, giving "fe80--1s4". Brackets
// and leading backslashes are dropped first. Paths without a drive and root, and computer names
// that are empty or hold a slash, give an empty result.
TEST(ImagePath, RemoteFilesAreReachedThroughTheDrivesAdministrativeShare)
{
    const struct {
        const wchar_t* computer;
        const wchar_t* path;
        const wchar_t* expected; // empty: not reachable by name
    } kCases[] = {
        {L"SERVER1", L"C:\\Program Files\\App\\app.exe", L"\\\\SERVER1\\C$\\Program Files\\App\\app.exe"},
        {L"\\\\SERVER1", L"d:\\x.exe", L"\\\\SERVER1\\d$\\x.exe"},
        {L"server1.example.com", L"C:\\x.exe", L"\\\\server1.example.com\\C$\\x.exe"},
        {L"192.168.0.7", L"C:\\x.exe", L"\\\\192.168.0.7\\C$\\x.exe"},
        {L"fe80::1", L"C:\\x.exe", L"\\\\fe80--1.ipv6-literal.net\\C$\\x.exe"},
        {L"fe80::1%4", L"C:\\x.exe", L"\\\\fe80--1s4.ipv6-literal.net\\C$\\x.exe"},
        {L"[2001:db8::5]", L"C:\\x.exe", L"\\\\2001-db8--5.ipv6-literal.net\\C$\\x.exe"},
        {L"\\\\2001:db8::5", L"C:\\x.exe", L"\\\\2001-db8--5.ipv6-literal.net\\C$\\x.exe"},
        {L"SERVER1", L"\\\\OTHER\\share\\x.exe", L""},
        {L"SERVER1", L"x.exe", L""},
        {L"SERVER1", L"C:x.exe", L""},
        {L"SERVER1", L"", L""},
        {L"a\\b", L"C:\\x.exe", L""},
        {L"a/b", L"C:\\x.exe", L""},
        {L"\\\\", L"C:\\x.exe", L""},
        {L"", L"C:\\x.exe", L""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(Narrow(c.computer) + " " + Narrow(c.path));
        // The path is the first argument and the computer the second, the reverse of the table's
        // columns.
        EXPECT_EQ(Narrow(corvel::PathOnComputer(c.path, c.computer)), Narrow(c.expected));
    }
}

TEST(ImagePath, RemoteCommandLinesEndOnTheRemoteShare)
{
    // Resolution asks about the remote computer's own names; this computer
    // reaches each through the share, and nothing of its own disk.
    const ComputerEnvironment computer = TheComputer();
    const struct {
        const wchar_t* commandLine;
        const wchar_t* opened;
    } kCases[] = {
        {L"D:\\Program Files\\App\\app.exe -k", L"\\\\fe80--1s4.ipv6-literal.net\\D$\\Program Files\\App\\app.exe"},
        {L"\\??\\D:\\WinNT\\System32\\drivers\\x.sys", L"\\\\fe80--1s4.ipv6-literal.net\\D$\\WinNT\\System32\\drivers\\x.sys"},
        {L"%SystemRoot%\\System32\\svchost.exe -k x", L"\\\\fe80--1s4.ipv6-literal.net\\D$\\WinNT\\System32\\svchost.exe"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(Narrow(c.commandLine));
        std::vector<std::wstring> opened;
        auto exists = [&](const std::wstring& path) {
            // The resolver asks with the remote computer's own name, such as
            // D:\WinNT\System32\svchost.exe; only this callback turns it into the share path.
            const std::wstring share = corvel::PathOnComputer(path, L"fe80::1%4");
            opened.push_back(share);
            for (const std::wstring& f : kFiles) {
                // The known files go through the same mapping, so both sides are share paths and
                // differ at most in case.
                if (Lowered(corvel::PathOnComputer(f, L"fe80::1%4")) == Lowered(share))
                    return true;
            }
            return false;
        };
        const std::wstring resolved = corvel::ResolveImagePath(c.commandLine, computer, exists);
        // Without a lookup there would be no last element to read below.
        ASSERT_FALSE(opened.empty());
        // The search ends at the first name that exists, so the last path opened has to be the
        // file found.
        EXPECT_EQ(Narrow(opened.back()), Narrow(c.opened));
        // The resolver returns the remote computer's local path, not the share; mapping it again
        // must lead to the same file.
        EXPECT_EQ(Narrow(corvel::PathOnComputer(resolved, L"fe80::1%4")), Narrow(c.opened));
    }
}
