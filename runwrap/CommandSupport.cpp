#include "runwrap/CommandSupport.h"

#include "runwrap/CommandLine.h"
#include "runwrap/ErrorText.h"

namespace corvel::runwrap {

namespace {

std::wstring FileNameOf(const std::wstring& path)
{
    // The quotes go first: otherwise the name of a quoted path would keep its closing quote and
    // arguments and match nothing.
    std::wstring bare = ProgramOf(path);
    size_t slash = bare.find_last_of(L"\\/");
    return slash == std::wstring::npos ? bare : bare.substr(slash + 1);
}

} // namespace

std::wstring ProgramOf(const std::wstring& path)
{
    // For a quoted path the text between the first two quotes counts, so "C:\My Apps\runwrap.exe"
    // -x gives C:\My Apps\runwrap.exe. Without a closing quote the rest of the text is taken.
    std::wstring bare = path;
    if (!bare.empty() && bare.front() == L'"') {
        size_t close = bare.find(L'"', 1);
        return bare.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
    }
    return bare;
}

// On success `config` points into `buffer`, as do the strings it refers to, so the buffer must
// outlive them and must not be resized meanwhile.
DWORD QueryConfig(SC_HANDLE service, std::vector<BYTE>& buffer, QUERY_SERVICE_CONFIGW*& config)
{
    buffer.resize(4096);
    for (;;) {
        DWORD needed = 0;
        if (::QueryServiceConfigW(service, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data()),
                                  static_cast<DWORD>(buffer.size()), &needed)) {
            config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
            return 0;
        }
        DWORD e = ::GetLastError();
        // Bounded: the service manager answers at most 8 KiB a configuration.
        if (e != ERROR_INSUFFICIENT_BUFFER || needed <= buffer.size() || needed > 64 * 1024)
            return e;
        buffer.resize(needed);
    }
}

DWORD OpenOurService(ConsoleStreams& io, const std::wstring& name, DWORD access, OurService& service)
{
    service.hManager.reset(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!service.hManager) {
        DWORD e = ::GetLastError();
        io.Error(L"the service manager cannot be opened: " + ErrorText(e));
        return e;
    }
    // SERVICE_QUERY_CONFIG is added for the check below, whatever the caller asked for.
    service.hService.reset(::OpenServiceW(service.hManager.get(), name.c_str(), access | SERVICE_QUERY_CONFIG));
    std::vector<BYTE> buffer;
    QUERY_SERVICE_CONFIGW* config = nullptr;
    DWORD e = service.hService ? QueryConfig(service.hService.get(), buffer, config) : ::GetLastError();
    if (e) {
        io.Error(e == ERROR_SERVICE_DOES_NOT_EXIST ? L"there is no service " + name
                                                   : L"service " + name + L" cannot be read: " + ErrorText(e));
        return e;
    }
    std::wstring program = FileNameOf(config->lpBinaryPathName ? config->lpBinaryPathName : L"");
    if (::lstrcmpiW(program.c_str(), L"runwrap.exe") != 0 && ::lstrcmpiW(program.c_str(), L"runwrap64.exe") != 0) {
        io.Error(name + L" is no runwrap service: it runs " + config->lpBinaryPathName);
        return ERROR_NOT_SUPPORTED;
    }
    return 0;
}

std::wstring OwnPath()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        // A path that does not fit is cut and the buffer's size returned, so only a smaller result
        // is a whole path.
        if (n < buffer.size())
            return std::wstring(buffer.data(), n);
        // Doubling from 260 goes 520, 1040 and so on to 33280, the first size past this limit; if
        // that is too small as well, the result is empty.
        if (buffer.size() >= 32768)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}


} // namespace corvel::runwrap
