/*
 * Registers one test service for each state a panel test needs, brings it to that state and keeps
 * them all in one list for the suite. SetUpTestSuite fills the list and TearDownTestSuite empties
 * it. A service joins only once it has settled, so a failure leaves the list short.
 */
#include "StateServices.h"

namespace panel {

namespace {

bool StartRunning(testbed::TestService& s) { return s.Start() && s.WaitForState(SERVICE_RUNNING); }

bool Settle(testbed::TestService& s, DWORD state)
{
    switch (state) {
    case SERVICE_RUNNING: return StartRunning(s);
    case SERVICE_PAUSED:
        return StartRunning(s) && s.Control(SERVICE_CONTROL_PAUSE) == 0 && s.WaitForState(SERVICE_PAUSED);
    case SERVICE_START_PENDING:
        // Pending far longer than any test runs.
        return s.Start({"--start-pending", "600000"}) && s.WaitForState(SERVICE_START_PENDING);
    // SERVICE_STOPPED comes here: a newly registered service has not been started, so there is
    // nothing to wait for.
    default: return true;
    }
}

} // namespace

std::vector<SettledService>& PanelWithServices::Services()
{
    static std::vector<SettledService> services;
    return services;
}

void PanelWithServices::SetUpTestSuite()
{
    static const struct {
        const char* label;
        DWORD state;
    } kStates[] = {
        {"running", SERVICE_RUNNING},
        {"stopped", SERVICE_STOPPED},
        {"paused", SERVICE_PAUSED},
        {"startpending", SERVICE_START_PENDING},
    };
    for (const auto& s : kStates) {
        auto service = std::make_unique<testbed::TestService>("", s.label);
        ASSERT_TRUE(service->valid()) << s.label;
        ASSERT_TRUE(Settle(*service, s.state)) << s.label << " state " << service->State();
        Services().push_back({s.label, s.state, std::move(service)});
    }
}

void PanelWithServices::TearDownTestSuite() { Services().clear(); }

} // namespace panel
