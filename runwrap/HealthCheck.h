#pragma once
// AppHealthCheck: whether the application answers, beyond its process being
// alive. tcp://HOST:PORT passes when a connection is accepted,
// http://HOST:PORT/PATH when the answer's status is 2xx, and any other text
// is a command line that passes when it exits with 0; each within the
// check's timeout. Host names are IPv4 addresses or names the system
// resolves to one.
#include <windows.h>
#include <string>

namespace corvel::runwrap {

struct HealthTarget {
    enum class Kind { Tcp, Http, Command } kind = Kind::Command;
    std::wstring strHost;
    WORD wPort = 0;
    std::wstring strPath;    // http: from the first / on ("/" when none)
    std::wstring strCommand; // the command line
};

// false with `reason` for a text that is none of the three.
bool ParseHealthTarget(const std::wstring& text, HealthTarget& target, std::wstring& reason);

// What a command check runs with.
struct HealthCommandContext {
    const wchar_t* pEnvironment = nullptr; // the application's block
    std::wstring strDirectory;             // the application's working folder
};

// One check, within `timeoutMs`: true when it passed; false with `reason`.
bool RunHealthCheck(const HealthTarget& target, const HealthCommandContext& context, DWORD timeoutMs,
                    std::wstring& reason) noexcept;

} // namespace corvel::runwrap
