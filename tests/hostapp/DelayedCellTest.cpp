// A cell the plugin delays (a remote computer's description) in the host
// program: empty while the plugin reads it, asked again on a thread of the
// host's own and shown then, as the file manager does; the local computer's
// come at once.
#include "hostbed/HostBed.h"
#include "support/TestService.h"
#include "support/Ui.h"
#include "support/WideText.h"

#include <gtest/gtest.h>

namespace {

bool Describe(const std::string& name, const char* text)
{
    SC_HANDLE hManager = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE hService = hManager ? ::OpenServiceA(hManager, name.c_str(), SERVICE_CHANGE_CONFIG) : nullptr;
    SERVICE_DESCRIPTIONA description{const_cast<char*>(text)};
    bool ok = hService && ::ChangeServiceConfig2A(hService, SERVICE_CONFIG_DESCRIPTION, &description);
    if (hService)
        ::CloseServiceHandle(hService);
    if (hManager)
        ::CloseServiceHandle(hManager);
    return ok;
}

// The description cell of the service's row in the panel.
std::string DescriptionCell(hostbed::HostBed& bed, CPanel& panel, const std::string& displayName)
{
    std::string text = "(no row)";
    bed.OnUi([&] {
        const CContentColumns& view = bed.Frame().m_Columns;
        for (const PanelEntry& entry : panel.m_Entries) {
            if (testbed::A(entry.fd.cFileName).rfind(displayName, 0) != 0)
                continue;
            const std::wstring remote =
                (panel.m_strPath == L"\\" ? std::wstring(L"\\") : panel.m_strPath + L"\\") + entry.fd.cFileName;
            for (const ContentColumn& column : view.Columns()) {
                if (column.header == L"Description")
                    text = testbed::A(view.Cell(remote, column, panel.m_hList));
            }
        }
    });
    return text;
}

} // namespace

TEST(DelayedCell, ARemoteComputersDescriptionComesFromTheHostsOwnThread)
{
    testbed::TestService service("", "delaycell");
    ASSERT_TRUE(service.valid());
    ASSERT_TRUE(Describe(service.Name(), "Told later"));
    hostbed::HostBed bed(hostbed::TwoComputers("SERVER1"));
    ASSERT_TRUE(bed.Ready());
    EXPECT_EQ(DescriptionCell(bed, bed.Frame().Right(), service.DisplayName()), "Told later");
    CPanel& left = bed.Frame().Left();
    // Empty while it is read (the first paint already asked for it).
    EXPECT_TRUE(testbed::WaitUntil(
        [&] { return DescriptionCell(bed, left, service.DisplayName()) == "Told later"; }, 10000))
        << DescriptionCell(bed, left, service.DisplayName());
}
