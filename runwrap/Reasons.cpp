#include "runwrap/Reasons.h"

#include "platform/Handles.h"

#include <new>

namespace corvel::runwrap {

namespace {

// How long a reason waits for its line to reach the log.
constexpr DWORD kLineWriteMs = 1000;

// Shared by the service's thread and the writing thread; the last one to
// let go frees it.
struct PendingLine {
    LogFile* pLog;
    std::wstring strText;
    LONG nRefs = 2;

    void Release() noexcept
    {
        if (::InterlockedDecrement(&nRefs) == 0)
            delete this;
    }
};

DWORD WINAPI WriteLineMain(void* param)
{
    auto* line = static_cast<PendingLine*>(param);
    line->pLog->WriteLine(line->strText);
    line->Release();
    return 0;
}

// True when the line was written within the bound.
bool WriteLineBounded(LogFile& log, const std::wstring& text) noexcept
{
    auto* line = new (std::nothrow) PendingLine{&log, text};
    if (!line)
        return true;
    UniqueKernelHandle thread(::CreateThread(nullptr, 0, WriteLineMain, line, 0, nullptr));
    if (!thread) {
        delete line;
        log.WriteLine(text);
        return true;
    }
    bool written = ::WaitForSingleObject(thread.get(), kLineWriteMs) == WAIT_OBJECT_0;
    line->Release();
    return written;
}

} // namespace

void RegisterEventMessages() noexcept
{
    wchar_t path[MAX_PATH] = {};
    DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return;
    UniqueKey key;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kEventSourceKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        return;
    wchar_t current[MAX_PATH + 1] = {};
    DWORD size = MAX_PATH * sizeof(wchar_t);
    if (::RegQueryValueExW(key.get(), L"EventMessageFile", nullptr, nullptr, reinterpret_cast<BYTE*>(current),
                           &size) == ERROR_SUCCESS &&
        ::lstrcmpiW(current, path) == 0)
        return;
    ::RegSetValueExW(key.get(), L"EventMessageFile", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(path),
                     (n + 1) * sizeof(wchar_t));
    DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
    ::RegSetValueExW(key.get(), L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                     sizeof(types));
}

void ReasonLog::Note(const std::wstring& text) noexcept
{
    try {
        if (m_pLog && !m_bStuck && !WriteLineBounded(*m_pLog, LocalTimeStamp() + L" runwrap: " + text))
            m_bStuck = true;
    } catch (...) {
    }
}

void ReasonLog::Report(Reason reason, WORD eventType, const std::wstring& text) noexcept
{
    try {
        // Once a line is stuck the log is, too: the events go on alone.
        if (m_pLog && !m_bStuck && !WriteLineBounded(*m_pLog, LocalTimeStamp() + L" runwrap: " + text))
            m_bStuck = true;
        // The message file (RegisterEventMessages) gives each event the
        // text "%1": its one string.
        std::wstring event = L"Service " + m_strService + L": " + text;
        HANDLE source = ::RegisterEventSourceW(nullptr, L"runwrap");
        if (!source)
            return;
        const wchar_t* strings[] = {event.c_str()};
        ::ReportEventW(source, eventType, 0, static_cast<DWORD>(reason), nullptr, 1, 0, strings, nullptr);
        ::DeregisterEventSource(source);
    } catch (...) {
        // Out of memory: the reason is lost, the service goes on.
    }
}

} // namespace corvel::runwrap
