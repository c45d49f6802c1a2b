// Unquoted command lines: the file the system would try before the program,
// from the line alone and from the file it is known to run, with variables
// expanded as on the service's computer.
#include "plugin/PathRisk.h"

#include <gtest/gtest.h>

using corvel::ComputerEnvironment;

namespace {

ComputerEnvironment Windows()
{
    ComputerEnvironment environment;
    environment.systemRoot = L"C:\\Windows";
    environment.Set(L"SystemRoot", L"C:\\Windows");
    environment.Set(L"ProgramFiles", L"C:\\Program Files");
    return environment;
}

TEST(UnquotedPath, TheFirstFileTriedIsNamedWhereABlankComesBeforeTheProgram)
{
    struct Case {
        const char* what;
        std::wstring line;
        std::wstring resolved; // the file the line is known to run
        std::wstring first;    // empty: no risk
    } cases[] = {
        {"the classic", L"C:\\Program Files\\Vendor App\\app.exe", L"", L"C:\\Program.exe"},
        {"with arguments", L"C:\\Program Files\\Vendor\\svc.exe -k run", L"", L"C:\\Program.exe"},
        {"from a variable", L"%ProgramFiles%\\Vendor\\svc.exe", L"", L"C:\\Program.exe"},
        {"a blank in a deeper folder", L"C:\\Tools\\My Service\\svc.exe /x", L"", L"C:\\Tools\\My.exe"},
        {"known to run a later part", L"C:\\Tools\\My Service\\svc /x", L"C:\\Tools\\My Service\\svc.exe",
         L"C:\\Tools\\My.exe"},
        // An earlier candidate already planted: it is what the line runs,
        // and the program past it still ends in .exe.
        {"planted at the first candidate", L"C:\\Program Files\\Vendor\\svc.exe", L"C:\\Program.exe",
         L"C:\\Program.exe"},
        // No candidate before the program: nothing to plant.
        {"blanks only among the arguments", L"C:\\Windows\\System32\\svchost.exe -k netsvcs -p", L"", L""},
        {"a program found by the search path", L"svchost.exe -k netsvcs",
         L"C:\\Windows\\System32\\svchost.exe", L""},
        {"quoted", L"\"C:\\Program Files\\Vendor\\svc.exe\" -k", L"", L""},
        {"quoted after blanks", L"  \"C:\\Program Files\\Vendor\\svc.exe\"", L"", L""},
        {"no blank at all", L"C:\\Windows\\svc.exe", L"", L""},
        {"a driver path", L"\\SystemRoot\\System32\\drivers\\x.sys", L"", L""},
        {"unknown program without .exe", L"C:\\Tools\\My Service\\svc", L"", L""},
    };
    const ComputerEnvironment environment = Windows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(corvel::UnquotedFirstTry(c.line, environment, c.resolved), c.first);
    }
}

} // namespace
