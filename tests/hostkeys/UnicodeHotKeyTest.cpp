// The start key on services whose display names lie outside the ANSI code
// page: the names the host hands back through the clipboard lead to those
// very services, through the UTF-16 entry points and through the 8-bit ones.
#include "hostbed/HostBed.h"
#include "support/TestService.h"
#include "support/WideText.h"

#include <gtest/gtest.h>

#include <memory>

using hostbed::HostBed;
using hostbed::HostSettings;
using testbed::TestService;

TEST(HotKeysUnicode, TheStartKeyStartsTheSelectedServicesByTheirExactNames)
{
    for (bool bAnsi : {false, true}) {
        SCOPED_TRACE(bAnsi ? "8-bit entry points" : "UTF-16 entry points");
        const std::wstring id = std::to_wstring(::GetCurrentProcessId()) + (bAnsi ? L"a" : L"w");
        TestService greek("", "hku", SERVICE_DEMAND_START, (L"\u03A9mega hot " + id).c_str());
        TestService cjk("", "hku", SERVICE_DEMAND_START, (L"\u670D\u52A1 hot " + id).c_str());
        // A bystander whose 8-bit name the others' would turn into.
        TestService lookalike("", "hku", SERVICE_DEMAND_START, (L"?mega hot " + id).c_str());
        ASSERT_TRUE(greek.valid() && cjk.valid() && lookalike.valid());
        HostSettings settings;
        settings.ansi = bAnsi;
        HostBed bed(settings);
        ASSERT_TRUE(bed.Ready());
        // The 8-bit host lists them under their key names.
        bed.MarkW(bAnsi ? std::vector<std::wstring>{greek.WName() + L" ", cjk.WName() + L" "}
                        : std::vector<std::wstring>{greek.WDisplayName() + L" ", cjk.WDisplayName() + L" "});
        bed.FocusPanel(bed.Frame().Right());
        bed.Type(VK_F5);
        ASSERT_TRUE(bed.Settle());
        EXPECT_TRUE(greek.WaitForState(SERVICE_RUNNING)) << "the Greek service was not started";
        EXPECT_TRUE(cjk.WaitForState(SERVICE_RUNNING)) << "the CJK service was not started";
        EXPECT_EQ(lookalike.State(), static_cast<DWORD>(SERVICE_STOPPED)) << "another service was started";
    }
}
