// Which accounts a service's or a file's descriptor leaves too much to:
// descriptors written in SDDL, as the weak-permissions advisory shows them
// and as the default ones are, with denials, the order of the entries, and
// accounts known by their SIDs rather than their (translated) names.
#include "service/SecurityRisk.h"

#include <gtest/gtest.h>

using corvel::SecurityBlock;
using corvel::WeakGrant;

namespace {

SecurityBlock FromSddl(const std::wstring& sddl)
{
    SecurityBlock block;
    EXPECT_EQ(corvel::DescriptorFromSddl(sddl, block), 0u) << std::string(sddl.begin(), sddl.end());
    return block;
}

std::wstring Accounts(const std::vector<WeakGrant>& grants)
{
    std::wstring text;
    for (const WeakGrant& g : grants)
        text += (text.empty() ? L"" : L" ") + g.sid;
    return text;
}

// The system's own defaults for a service: the system, the administrators,
// the interactive and service users with read and control rights only.
constexpr wchar_t kDefault[] = L"O:SYD:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)"
                               L"(A;;CCLCSWLOCRRC;;;IU)(A;;CCLCSWLOCRRC;;;SU)";

TEST(ServiceRiskTable, EachDescriptorNamesTheAccountsThatMayTakeTheServiceOver)
{
    struct Case {
        const char* what;
        std::wstring sddl;
        std::wstring accounts; // the weak accounts, in order
    } cases[] = {
        {"the default descriptor", kDefault, L""},
        // The advisory's examples: change configuration for Authenticated
        // Users, for Network Configuration Operators, full control for
        // Power Users, generic write for Everyone.
        {"Authenticated Users may change the configuration", std::wstring(kDefault) + L"(A;;CCLCSWRPWPDTLOCRRCDC;;;AU)",
         L"S-1-5-11"},
        {"Network Configuration Operators may change it",
         std::wstring(kDefault) + L"(A;;CCDCLCSWRPWPDTLOCRRC;;;S-1-5-32-556)", L"S-1-5-32-556"},
        {"Power Users have full control", std::wstring(kDefault) + L"(A;;KA;;;PU)", L"S-1-5-32-547"},
        {"generic write for Everyone", L"D:(A;;GW;;;WD)(A;;GA;;;SY)", L"S-1-1-0"},
        {"generic all for Users, written by number", L"D:(A;;0x10000000;;;S-1-5-32-545)", L"S-1-5-32-545"},
        {"Interactive may change the permissions", L"D:(A;;WD;;;IU)", L"S-1-5-4"},
        {"Guests may take ownership", L"D:(A;;WO;;;BG)", L"S-1-5-32-546"},
        {"Anonymous may change the configuration", L"D:(A;;DC;;;AN)", L"S-1-5-7"},
        {"a user account of the computer", L"D:(A;;DC;;;S-1-5-21-1-2-3-1001)", L"S-1-5-21-1-2-3-1001"},
        {"local service is no administrator", L"D:(A;;DC;;;LS)", L"S-1-5-19"},
        {"start and stop alone are no risk", L"D:(A;;RPWPDTLOCRRC;;;WD)(A;;CCLCSWRPWPDTLOCRRC;;;AU)", L""},
        {"administrators, the system, a service's own account, the domain's admins",
         L"D:(A;;KA;;;BA)(A;;KA;;;SY)(A;;KA;;;S-1-5-80-1-2-3-4-5)(A;;KA;;;S-1-5-21-7-8-9-512)"
         L"(A;;KA;;;S-1-5-21-7-8-9-500)(A;;KA;;;SO)",
         L""},
        // Denials count as the system counts them: only before the grant.
        {"a denial first withholds the right", L"D:(D;;DC;;;WD)(A;;DCRP;;;WD)", L""},
        {"a denial after the grant comes too late", L"D:(A;;DCRP;;;WD)(D;;DC;;;WD)", L""
                                                                                   L"S-1-1-0"},
        {"Everyone's denial holds for Authenticated Users", L"D:(D;;DCWDWO;;;WD)(A;;KA;;;AU)", L""},
        {"Authenticated Users' denial does not hold for Anonymous", L"D:(D;;DC;;;AU)(A;;DC;;;AN)", L"S-1-5-7"},
        {"a denial of another account does not hold", L"D:(D;;DC;;;BG)(A;;DC;;;IU)", L"S-1-5-4"},
        {"a denial of part of full control leaves the rest", L"D:(D;;DC;;;WD)(A;;KA;;;WD)", L"S-1-1-0"},
        {"an inherit-only entry does not apply", L"D:(A;IO;KA;;;WD)", L""},
        {"no access list at all grants everything", L"O:SY", L"S-1-1-0"},
        {"an empty access list grants nothing", L"D:", L""},
        {"an owner that is nobody trusted may change the permissions", L"O:AUD:(A;;KA;;;SY)", L"S-1-5-11"},
        {"each account once, in the order of its first entry", L"D:(A;;DC;;;IU)(A;;WD;;;WD)(A;;WO;;;IU)",
         L"S-1-5-4 S-1-1-0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Accounts(corvel::WeakServiceGrants(FromSddl(c.sddl))), c.accounts);
    }
}

TEST(ServiceRiskTable, ANullAccessListGrantsEverythingToEveryone)
{
    SECURITY_DESCRIPTOR absolute;
    ASSERT_TRUE(::InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(::SetSecurityDescriptorDacl(&absolute, TRUE, nullptr, FALSE));
    SecurityBlock block(256);
    DWORD size = static_cast<DWORD>(block.size());
    ASSERT_TRUE(::MakeSelfRelativeSD(&absolute, block.data(), &size));
    EXPECT_EQ(Accounts(corvel::WeakServiceGrants(block)), L"S-1-1-0");
}

TEST(ServiceRiskTable, TheRightsNamedAreTheRiskyOnesMapped)
{
    std::vector<WeakGrant> grants = corvel::WeakServiceGrants(FromSddl(L"O:BUD:(A;;GW;;;WD)(A;;WORP;;;IU)"));
    ASSERT_EQ(grants.size(), 3u);
    EXPECT_EQ(grants[0].sid, L"S-1-5-32-545");
    EXPECT_TRUE(grants[0].bOwner);
    EXPECT_EQ(grants[0].dwRights, DWORD(WRITE_DAC));
    EXPECT_EQ(grants[1].dwRights, DWORD(SERVICE_CHANGE_CONFIG));
    // What reaches Interactive through Everyone is Everyone's.
    EXPECT_EQ(grants[2].dwRights, DWORD(WRITE_OWNER));
}

TEST(FileRiskTable, WritingOrReplacingTheProgramOrPlantingBesideIt)
{
    struct Case {
        const char* what;
        std::wstring sddl;
        bool folder;
        bool weak;
    } cases[] = {
        {"the system folder's usual list", L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
                                           L"D:(A;;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)"
                                           L"(A;;0x1301bf;;;SY)(A;;0x1301bf;;;BA)(A;;0x1200a9;;;BU)",
         true, false},
        {"users may read and run the file", L"D:(A;;FA;;;BA)(A;;FRFX;;;BU)", false, false},
        {"users may modify the file", L"D:(A;;FA;;;BA)(A;;0x1301bf;;;BU)", false, true},
        {"everyone may append to the file", L"D:(A;;0x4;;;WD)", false, true},
        {"authenticated users may create folders in the root only", L"D:(A;;FA;;;BA)(A;;0x4;;;AU)(A;OICIIO;SDGXGWGR;;;AU)",
         true, false},
        {"users may add files to the folder", L"D:(A;;FA;;;BA)(A;;0x2;;;BU)", true, true},
        {"generic write for users on the file", L"D:(A;;GW;;;BU)", false, true},
        {"denied first, then granted", L"D:(D;;FA;;;WD)(A;;FA;;;BU)", false, false},
        {"writing denied, but deleting and changing permissions left", L"D:(D;;FW;;;WD)(A;;FA;;;BU)", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(!corvel::WeakFileGrants(FromSddl(c.sddl), c.folder).empty(), c.weak);
    }
}

TEST(ServiceRiskTable, TheWordsComeInOneOrder)
{
    EXPECT_EQ(corvel::RiskWords(0), L"");
    EXPECT_EQ(corvel::RiskWords(corvel::kRiskWritableProgram | corvel::kRiskWeakPermissions),
              L"weak permissions, writable program");
    EXPECT_EQ(corvel::RiskWords(7), L"weak permissions, unquoted path, writable program");
}

TEST(ServiceRiskTable, DescriptorsGoBackToTheSameText)
{
    SecurityBlock block = FromSddl(L"O:BAD:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(D;;DC;;;WD)");
    std::wstring sddl;
    ASSERT_EQ(corvel::SddlFromDescriptor(block, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, sddl), 0u);
    EXPECT_EQ(sddl, L"O:BAD:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(D;;DC;;;WD)");
    SecurityBlock bad;
    EXPECT_NE(corvel::DescriptorFromSddl(L"D:(A;;XX;;;ZZ", bad), 0u);
}

} // namespace
