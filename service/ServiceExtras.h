#pragma once
// What the panel's columns show of a service beyond its listed record: its
// description and whether its automatic start is delayed. The listing reads
// them for every service while it holds the service open for its
// configuration, so that no cell costs a call of its own.
#include "platform/HeapBuffer.h"

#include <windows.h>
#include <string>

struct ServiceExtras {
    std::wstring name; // the key name of the service they were read for
    std::wstring description;
    std::wstring dependencies; // as JoinDependencies gives them
    bool bDelayedStart = false;
};

// QueryServiceConfig2W, looked up once for a whole listing: Windows NT 4.0
// has none (no description, no delay); delayed start is Vista's, and older
// systems refuse its level (no delay).
class CServiceExtrasReader {
public:
    CServiceExtrasReader() noexcept;
    CServiceExtrasReader(const CServiceExtrasReader&) = delete;
    CServiceExtrasReader& operator=(const CServiceExtrasReader&) = delete;

    // From a service opened with SERVICE_QUERY_CONFIG: the description and
    // the delay, left empty when they cannot be read. `scratch` is a block
    // the caller keeps across services.
    void Read(SC_HANDLE hService, ServiceExtras& extras, corvel::HeapBuffer& scratch) const;

private:
    using QueryConfig2WFn = BOOL(WINAPI*)(SC_HANDLE, DWORD, BYTE*, DWORD, DWORD*);
    HMODULE m_hAdvapi;
    QueryConfig2WFn m_pQuery;
};

