#pragma once
// What the panel's columns show of a service beyond its listed record: its
// description and whether its automatic start is delayed. The listing reads
// them for every service while it holds the service open for its
// configuration, so that no cell costs a call of its own.
#include "platform/HeapBuffer.h"
#include "service/AdvapiFunction.h"
#include "service/DelayedStart.h"

#include <windows.h>
#include <string>

struct ServiceExtras {
    std::wstring name; // the key name of the service they were read for
    std::wstring description;
    std::wstring dependencies; // as JoinDependencies gives them
    bool bDelayedStart = false;
    bool bTriggerStart = false; // a trigger starts it
    // The service's own descriptor: why it could not be read (0 when it
    // was), and whether it leaves the service to an account that should
    // not have it.
    DWORD dwSecurityError = 0;
    bool bWeakPermissions = false;
    // The command line's and the program's (kRiskUnquotedPath,
    // kRiskWritableProgram), and why the program's access lists were not
    // read, from the listing's file reads.
    DWORD dwPathRisk = 0;
    DWORD dwProgramError = 0;
    // The description and the delay have been read (a remote computer's are
    // read when a cell asks for them, not by the listing).
    bool bRead = false;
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
    corvel::CAdvapiFunction m_query;
};

// Sets or clears the delay of a service's automatic start (service/
// DelayedStart.h): 0 or an error code (ERROR_PROC_NOT_FOUND's on Windows NT
// 4.0, ERROR_INVALID_LEVEL's where the system has no delayed start).
using corvel::SetDelayedAutoStart;
