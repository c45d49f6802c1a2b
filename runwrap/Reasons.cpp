#include "runwrap/Reasons.h"

namespace corvel::runwrap {

void ReasonLog::Report(Reason reason, WORD eventType, const std::string& text) noexcept
{
    try {
        if (m_pLog)
            m_pLog->WriteLine(LocalTimeStamp() + " runwrap: " + text);
        // The source needs no registration to be written; without a message
        // file the viewer shows the text as the event's inserted string.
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
