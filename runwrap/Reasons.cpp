#include "runwrap/Reasons.h"

#include "platform/Handles.h"

namespace corvel::runwrap {

void RegisterEventMessages() noexcept
{
    char path[MAX_PATH] = {};
    DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return;
    UniqueKey key;
    if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kEventSourceKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        return;
    char current[MAX_PATH + 1] = {};
    DWORD size = MAX_PATH;
    if (::RegQueryValueExA(key.get(), "EventMessageFile", nullptr, nullptr, reinterpret_cast<BYTE*>(current),
                           &size) == ERROR_SUCCESS &&
        ::lstrcmpiA(current, path) == 0)
        return;
    ::RegSetValueExA(key.get(), "EventMessageFile", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(path), n + 1);
    DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
    ::RegSetValueExA(key.get(), "TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                     sizeof(types));
}

void ReasonLog::Report(Reason reason, WORD eventType, const std::string& text) noexcept
{
    try {
        if (m_pLog)
            m_pLog->WriteLine(LocalTimeStamp() + " runwrap: " + text);
        // The message file (RegisterEventMessages) gives each event the
        // text "%1": its one string.
        std::string event = "Service " + m_strService + ": " + text;
        HANDLE source = ::RegisterEventSourceA(nullptr, "runwrap");
        if (!source)
            return;
        const char* strings[] = {event.c_str()};
        ::ReportEventA(source, eventType, 0, static_cast<DWORD>(reason), nullptr, 1, 0, strings, nullptr);
        ::DeregisterEventSource(source);
    } catch (...) {
        // Out of memory: the reason is lost, the service goes on.
    }
}

} // namespace corvel::runwrap
