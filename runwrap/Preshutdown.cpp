#include "runwrap/Preshutdown.h"

#include "platform/Handles.h"
#include "runwrap/WrapperService.h"

namespace corvel::runwrap {

namespace {

// Windows Vista's level and layout, not declared for older targets.
constexpr DWORD kPreshutdownLevel = 7;
struct PreshutdownInfo {
    DWORD dwPreshutdownTimeout;
};

// Where the service's own configuration cannot be read: preshutdown came
// with Windows Vista (6.0).
bool SystemHasPreshutdown() noexcept { return LOBYTE(LOWORD(::GetVersion())) >= 6; }

} // namespace

DWORD PreshutdownTimeFor(DWORD stopMs) noexcept { return stopMs + StopBoundBeyondGraceMs(); }

DWORD SetPreshutdownTime(SC_HANDLE service, DWORD timeoutMs) noexcept
{
    PreshutdownInfo info{timeoutMs};
    return ::ChangeServiceConfig2W(service, kPreshutdownLevel, &info) ? 0 : ::GetLastError();
}

bool EnsurePreshutdownTime(const std::wstring& name, DWORD timeoutMs) noexcept
{
    UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager)
        return SystemHasPreshutdown();
    UniqueScHandle reader(::OpenServiceW(manager.get(), name.c_str(), SERVICE_QUERY_CONFIG));
    if (reader) {
        PreshutdownInfo info{};
        DWORD needed = 0;
        if (!::QueryServiceConfig2W(reader.get(), kPreshutdownLevel, reinterpret_cast<BYTE*>(&info), sizeof(info),
                                    &needed))
            return ::GetLastError() != ERROR_INVALID_LEVEL;
        if (info.dwPreshutdownTimeout == timeoutMs)
            return true;
    }
    // Differs (or could not be read): set it where the right is there; the
    // system's own time applies otherwise.
    UniqueScHandle writer(::OpenServiceW(manager.get(), name.c_str(), SERVICE_CHANGE_CONFIG));
    if (!writer)
        return SystemHasPreshutdown();
    return SetPreshutdownTime(writer.get(), timeoutMs) != ERROR_INVALID_LEVEL;
}

} // namespace corvel::runwrap
