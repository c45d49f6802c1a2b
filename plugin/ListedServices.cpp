// The reads of a listing over its open connection: every service's
// configuration, what the columns show beside it, and the times and size of
// its executable.
#include "plugin/ListedServices.h"

#include "plugin/ListedExtras.h"
#include "plugin/ListingReads.h"

#include <algorithm>

namespace {

// The service manager answers concurrent callers, but a local one gains
// little beyond a few threads; a remote one waits on the network and gains
// from more. A thread is worth starting for this many services; one always
// is, for the file probes that the host's thread never makes.
constexpr LONG kServicesPerThread = 16;
constexpr LONG kMaxThreadsLocal = 8;
constexpr LONG kMaxThreadsRemote = 16;

// The listed services' configurations, read over the listing's connection,
// with what the columns show beside each over the same open service; each
// record keeps what its query gave.
class ServiceConfigs final : public corvel::ListedConfigs {
public:
    ServiceConfigs(SC_HANDLE hManager, std::vector<CServiceInfo>& services, std::vector<ServiceExtras>& extras,
                   const CServiceExtrasReader& extrasReader) noexcept
        : m_hManager(hManager), m_services(services), m_extras(extras), m_extrasReader(extrasReader)
    {
    }
    bool Query(LONG index, corvel::HeapBuffer& scratch, std::wstring& commandLine) noexcept override
    {
        // A failure here (no configuration, no memory) is this entry's
        // alone: it keeps its cleared times and size.
        try {
            CServiceInfo& service = m_services[static_cast<size_t>(index)];
            bool ok = false;
            if (m_extras.empty()) {
                ok = service.QueryConfig(m_hManager, scratch);
            } else {
                corvel::HeapBuffer extrasScratch;
                ok = service.QueryConfig(m_hManager, scratch,
                                         [&](SC_HANDLE hService, const QUERY_SERVICE_CONFIGW& config) {
                                             ReadListedExtras(hService, config, service, m_extrasReader,
                                                              m_extras[static_cast<size_t>(index)], extrasScratch,
                                                              service.m_strComputer.empty());
                                         });
            }
            if (!ok)
                return false;
            if (!m_extras.empty())
                ReadListedSecurity(m_hManager, m_extras[static_cast<size_t>(index)]);
            commandLine = service.m_strBinaryPath;
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    SC_HANDLE m_hManager;
    std::vector<CServiceInfo>& m_services;
    std::vector<ServiceExtras>& m_extras; // empty when it could not be had
    const CServiceExtrasReader& m_extrasReader;
};

// The configuration of every listed service, what the columns show beside
// it, and the times and size of its executable, read over the open
// connection before the first entry.
} // namespace

void ReadListedServices(const CManagerSession& session, std::vector<CServiceInfo>& services,
                        std::vector<ExecutableFields>& fields, std::vector<ServiceExtras>& extras, LONG mostThreads)
{
    extras.clear();
    try {
        extras.resize(services.size());
    } catch (...) {
        // The columns then stay empty; the listing goes on.
        extras.clear();
    }
    const CServiceExtrasReader extrasReader;
    const wchar_t* computer = session.ComputerOrNull();
    const LONG count = static_cast<LONG>(services.size());
    LONG most = computer ? kMaxThreadsRemote : kMaxThreadsLocal;
    if (mostThreads > 0 && mostThreads < most)
        most = mostThreads;
    const LONG threads = count / kServicesPerThread < most ? count / kServicesPerThread : most;
    ServiceConfigs configs(session.Handle(), services, extras, extrasReader);
    corvel::ReadListing(computer, count, configs, {std::max<LONG>(threads - 1, 1)}, fields);
    // The fields go when the listing has been handed out; the columns keep
    // what they need of them.
    for (size_t i = 0; i < extras.size() && i < fields.size(); ++i) {
        extras[i].dwPathRisk = fields[i].dwPathRisk;
        extras[i].dwProgramError = fields[i].dwProgramError;
    }
}

