// A service whose entry name is longer than the host's name field is listed
// under the name cut to the field; the host hands that cut name back, and it
// leads to that service again, or to none where another's name is cut the
// same.
#include "plugin/EntryNames.h"
#include "plugin/PathNames.h"
#include "service/ServiceManager.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr wchar_t kComputer[] = L"CUTNAMES";

CServiceInfo Listed(const std::wstring& key, const std::wstring& display)
{
    ENUM_SERVICE_STATUS_PROCESSW entry = {};
    entry.lpServiceName = const_cast<wchar_t*>(key.c_str());
    entry.lpDisplayName = const_cast<wchar_t*>(display.c_str());
    entry.ServiceStatusProcess.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    entry.ServiceStatusProcess.dwCurrentState = SERVICE_STOPPED;
    CServiceInfo record(entry);
    record.m_strComputer = kComputer;
    return record;
}

// The entry name the host shows and hands back on that edge.
std::wstring HostsName(const CServiceInfo& service, NameForm form)
{
    wchar_t field[kEntryNameSize];
    CopyEntryName(field, EntryBaseOf(service, form));
    return field;
}

} // namespace

TEST(CutEntryName, LeadsBackToItsServiceUnlessAnotherIsCutTheSame)
{
    // Display names no path can carry (a trailing dot) and key names no
    // path can carry either (a trailing blank): the alias is the key name
    // in hex, four characters a unit, longer than the field.
    const std::wstring common(40, L'k');
    std::vector<CServiceInfo>& services = g_ServiceManager.ListOf(kComputer).m_Services;
    services = {Listed(common + L"u" + std::wstring(30, L'y') + L" ", L"Unique."), Listed(common + std::wstring(30, L'x') + L"a ", L"Twin A."),
                Listed(common + std::wstring(30, L'x') + L"b ", L"Twin B."), Listed(L"Short", L"Short service")};
    ASSERT_GT(EntryBaseOf(services[0], NameForm::kWide).size(), kEntryNameSize);

    const std::wstring unique = HostsName(services[0], NameForm::kWide);
    ASSERT_EQ(unique.back(), L'~');
    EXPECT_EQ(FindListedService(kComputer, unique.c_str()), &services[0]);

    // The twins' aliases differ only past the cut.
    const std::wstring twin = HostsName(services[1], NameForm::kWide);
    ASSERT_EQ(twin, HostsName(services[2], NameForm::kWide));
    EXPECT_EQ(FindListedService(kComputer, twin.c_str()), nullptr) << "a cut name shared by two picked one";

    // Whole names are found as before, and a name that merely ends in '~'
    // designates nothing.
    EXPECT_EQ(FindListedService(kComputer, L"Short service"), &services[3]);
    EXPECT_EQ(FindListedService(kComputer, L"Short~"), nullptr);
    services.clear();
}
