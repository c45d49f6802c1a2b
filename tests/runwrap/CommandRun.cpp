/*
 * Runs the wrapper as a command line tool and collects its exit code and output, and reads back
 * the registry values of a service for checking. The standard streams are files in the test
 * folder, not pipes, so a long output cannot block the command while the test waits for it to end.
 */
#include "CommandRun.h"

#include "AppFiles.h"
#include "RunwrapFixture.h"
#include "runwrap/AppSettings.h"

namespace wraptest {

namespace {

constexpr DWORD kCommandBoundMs = 60000;


} // namespace

// Runs the wrapper with `args` (UTF-8, quoted as given), `input` on its
// standard input, in the folder `current` (the test's own when empty).
CommandResult RunRunwrap(const testbed::TempFolder& folder, const std::string& args, const std::string& input,
                         const std::string& current)
{
    CommandResult result;
    std::string in = folder.File("cmd.in"), out = folder.File("cmd.out"), err = folder.File("cmd.err");
    testbed::WriteFileBytes(in, input);
    // The child can use the three files only if their handles are inheritable and CreateProcessW
    // is told to inherit, so both are set.
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    auto open = [&](const std::string& path, bool write) {
        return corvel::UniqueFile(::CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                                write ? CREATE_ALWAYS : OPEN_EXISTING, 0, nullptr));
    };
    {
        // The inner scope closes these handles before the output files are read below.
        corvel::UniqueFile hIn = open(in, false), hOut = open(out, true), hErr = open(err, true);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = hIn.get();
        startup.hStdOutput = hOut.get();
        startup.hStdError = hErr.get();
        std::string program = WrapperPath();
        // CreateProcessW may write to the command line, so it gets a buffer of its own that can be
        // changed.
        std::wstring line = W(Quoted(program) + " " + args);
        PROCESS_INFORMATION info{};
        if (!::CreateProcessW(W(program).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                              current.empty() ? nullptr : W(current).c_str(), &startup, &info)) {
            result.strErr = "(the wrapper could not be started: " + std::to_string(::GetLastError()) + ")";
            return result;
        }
        corvel::UniqueKernelHandle process(info.hProcess), thread(info.hThread);
        // A command that hangs is ended after the bound; the result then goes back without output
        // and with dwExit untouched.
        if (::WaitForSingleObject(process.get(), kCommandBoundMs) != WAIT_OBJECT_0) {
            ::TerminateProcess(process.get(), 1);
            return result;
        }
        ::GetExitCodeProcess(process.get(), &result.dwExit);
    }
    result.strOut = testbed::ReadFileBytes(out);
    result.strErr = testbed::ReadFileBytes(err);
    return result;
}

// The type and bytes of a Parameters value; type 0 when it is absent.
std::pair<DWORD, std::string> ReadValue(const std::string& service, const char* name)
{
    corvel::UniqueKey key;
    DWORD type = 0;
    char data[4096] = {};
    DWORD size = sizeof(data);
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, U8(corvel::runwrap::ParametersKeyPath(W(service))).c_str(), 0, KEY_QUERY_VALUE,
                        key.put()) != ERROR_SUCCESS ||
        ::RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS)
        return {0, {}};
    // The size is the one the registry reports, so a text stored with its closing null keeps it
    // here. A value over 4096 bytes fails the query and looks like an absent one.
    return {type, std::string(data, size)};
}

} // namespace wraptest
