// The listing where Windows differs from Wine: a service manager that hands
// out at most 256 KiB of its enumeration a call, and a computer whose service
// manager answers while its file sharing never does. Both are injected at the
// module's imports; the services are Wine's real ones.
#include "PanelHarness.h"

#include "support/EnumerationCap.h"
#include "support/Paths.h"
#include "support/SlowShares.h"
#include "support/TestService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace panel;

namespace {

// Services registered on a few threads over one manager handle (Wine's
// manager fails calls of a handle while other threads open and close their
// own), deleted again at the end. Long names make few services pass 256 KiB.
class ManyServices {
public:
    explicit ManyServices(int count)
    {
        m_hManager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        if (!m_hManager)
            return;
        std::string quoted(1, '"');
        quoted += testbed::ProgramPath("testsvc");
        quoted += '"';
        const std::wstring program = Wide(quoted);
        std::vector<std::string> names(static_cast<size_t>(count));
        for (std::string& name : names)
            name = testbed::UniqueServiceName(std::string(60, 'x').c_str());
        m_services.resize(names.size());
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (size_t i = static_cast<size_t>(t); i < names.size(); i += 4) {
                    const std::wstring name = Wide(names[i]);
                    std::wstring display = name;
                    display.append(121, L'd');
                    m_services[i] = ::CreateServiceW(m_hManager, name.c_str(), display.c_str(), SERVICE_ALL_ACCESS,
                                                     SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                                     SERVICE_ERROR_IGNORE, program.c_str(), nullptr, nullptr,
                                                     nullptr, nullptr, nullptr);
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
    }
    ~ManyServices()
    {
        for (SC_HANDLE service : m_services) {
            if (service) {
                ::DeleteService(service);
                ::CloseServiceHandle(service);
            }
        }
        if (m_hManager)
            ::CloseServiceHandle(m_hManager);
    }
    ManyServices(const ManyServices&) = delete;
    ManyServices& operator=(const ManyServices&) = delete;

    bool AllCreated() const
    {
        return m_hManager && std::all_of(m_services.begin(), m_services.end(), [](SC_HANDLE s) { return s; });
    }

private:
    static std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
    SC_HANDLE m_hManager = nullptr;
    std::vector<SC_HANDLE> m_services;
};

// The service manager's own list, as the panel names its entries.
std::vector<std::string> ManagersEntries()
{
    std::vector<char> storage;
    std::vector<std::string> names;
    for (const ENUM_SERVICE_STATUSA& e : EnumerateServices(storage))
        names.push_back(EntryName(e.lpDisplayName, e.ServiceStatus.dwCurrentState, false));
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> ServiceEntries(const Listing& listing)
{
    std::vector<std::string> names;
    for (const WIN32_FIND_DATAA& fd : listing.entries) {
        if (IsServiceEntry(fd))
            names.emplace_back(fd.cFileName);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Waits, within a bound, for the module to be unloaded.
bool ModuleUnloaded(const char* path)
{
    for (int i = 0; i < 500; ++i) {
        if (!::GetModuleHandleA(path))
            return true;
        ::Sleep(20);
    }
    return false;
}

} // namespace

TEST(PanelHostileListing, CappedEnumerationListsEveryServiceOfTheManager)
{
    // 256 KiB a call as Windows answers, over more than that many bytes of
    // services; and a small cap, over many calls.
    testbed::TestService first; // clears what a crashed run left
    ASSERT_TRUE(first.valid());
    ManyServices many(900);
    ASSERT_TRUE(many.AllCreated());
    const std::vector<std::string> expected = ManagersEntries();
    ASSERT_GT(expected.size(), 900u);
    for (DWORD cap : {testbed::kEnumerationCap, DWORD(8 * 1024)}) {
        SCOPED_TRACE("cap " + std::to_string(cap));
        PluginCopy plugin({.displayRemote = false, .computers = {"SERVER1"}});
        testbed::EnumerationCap capped(plugin.Module(), cap);
        ASSERT_TRUE(capped.Active());
        for (const char* folder : {"\\", "\\SERVER1"}) {
            SCOPED_TRACE(folder);
            const int callsBefore = capped.Calls();
            Listing listing = plugin.List(folder);
            ASSERT_TRUE(listing.Listed()) << listing.error;
            EXPECT_EQ(ServiceEntries(listing), expected);
            EXPECT_GT(capped.Calls() - callsBefore, 1) << "the cap was never reached";
            EXPECT_LE(capped.LargestAnswer(), cap);
        }
    }
}

TEST(PanelHostileListing, SharesThatNeverAnswerLeaveEveryServiceListedWithoutFiles)
{
    testbed::TestService service;
    ASSERT_TRUE(service.valid());
    const std::vector<std::string> expected = ManagersEntries();
    char modulePath[MAX_PATH] = {};
    {
        PluginCopy plugin({.computers = {"SERVER1"}});
        ASSERT_TRUE(plugin.Loaded());
        ASSERT_NE(::GetModuleFileNameA(plugin.Module(), modulePath, MAX_PATH), 0u);
        const struct {
            const char* label;
            DWORD delayMs;
            DWORD error;
        } kCases[] = {
            {"never answers", 600000, ERROR_BAD_NETPATH},
            {"refused at once", 0, ERROR_BAD_NETPATH},
        };
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.label);
            testbed::SlowShares shares(plugin.Module(), {c.delayMs, c.error, L"\\\\SERVER1\\"});
            ASSERT_TRUE(shares.Active());
            const DWORD start = ::GetTickCount();
            Listing listing = plugin.List("\\SERVER1");
            const DWORD elapsed = ::GetTickCount() - start;
            ASSERT_TRUE(listing.Listed()) << listing.error;
            EXPECT_EQ(ServiceEntries(listing), expected);
            for (const WIN32_FIND_DATAA& fd : listing.entries) {
                SCOPED_TRACE(fd.cFileName);
                ExpectClearedFields(fd);
            }
            // One probe of the shares, and no wait for their timeout.
            EXPECT_EQ(shares.Calls(), 1);
            EXPECT_LT(elapsed, 60000u);
        }
    }
    // The thread left waiting in the network ends once the network answers
    // (the injection's end), and lets the module go.
    EXPECT_TRUE(ModuleUnloaded(modulePath)) << modulePath;
}
