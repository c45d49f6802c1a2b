// The Security page on real services, their descriptors and triggers
// answered by the settings store (Wine keeps no access list of a service and
// no triggers): the rows of the owner and the entries, the editor's round
// trip (through a stand-in for the system's editor, given the page's
// security information as the system's would be), the SDDL field where the
// system has no editor, what Apply writes (nothing for an untouched page,
// only the parts that changed, with only the rights they need), the risks
// and why the service starts.
#include "ServiceSheetBed.h"

#include "res/resource.h"
#include "support/ImportPatch.h"
#include "support/ServiceSettingsStore.h"
#include "support/WideText.h"

#include <aclui.h>
#include <algorithm>
#include <sddl.h>

using testbed::StoredSettings;
using testbed::TestService;

namespace {

// The lines of a list of one column, joined by line ends.
std::wstring LinesOf(HWND hPage, int nId)
{
    HWND hList = ::GetDlgItem(hPage, nId);
    std::wstring text;
    const int count = static_cast<int>(::SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t line[1024] = {};
        LVITEMW item{};
        item.pszText = line;
        item.cchTextMax = 1024;
        ::SendMessageW(hList, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        if (i)
            text += L"\r\n";
        text += line;
    }
    return text;
}

constexpr int kSecurityPage = 5;

constexpr wchar_t kDescriptor[] = L"O:SYD:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;GA;;;BA)(D;;DC;;;WD)(A;;CCLCSWLOCRRC;;;IU)";

struct Row {
    std::wstring account, access, rights;
};

std::vector<Row> RowsOf(HWND hPage)
{
    HWND hList = ::GetDlgItem(hPage, IDC_SEC_LIST);
    std::vector<Row> rows;
    const int count = static_cast<int>(::SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        Row row;
        std::wstring* cells[] = {&row.account, &row.access, &row.rights};
        for (int n = 0; n < 3; ++n) {
            wchar_t text[512] = {};
            LVITEMW item{};
            item.iSubItem = n;
            item.pszText = text;
            item.cchTextMax = 512;
            ::SendMessageW(hList, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            *cells[n] = text;
        }
        rows.push_back(row);
    }
    return rows;
}

// What the stand-in editor does: reads the descriptor it is given, and
// applies this access list.
std::wstring g_EditorSddl;
std::wstring g_EditorSaw;

BOOL WINAPI StandInEditor(HWND, LPSECURITYINFO info)
{
    SI_OBJECT_INFO object{};
    if (FAILED(info->GetObjectInformation(&object)) || !(object.dwFlags & SI_EDIT_OWNER) || !object.pszObjectName)
        return FALSE;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (FAILED(info->GetSecurity(OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &sd, FALSE)))
        return FALSE;
    LPWSTR text = nullptr;
    ::ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1,
                                                           OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                                           &text, nullptr);
    g_EditorSaw = text ? text : L"";
    ::LocalFree(text);
    ::LocalFree(sd);
    PSECURITY_DESCRIPTOR edited = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(g_EditorSddl.c_str(), SDDL_REVISION_1, &edited,
                                                                nullptr))
        return FALSE;
    HRESULT hr = info->SetSecurity(DACL_SECURITY_INFORMATION, edited);
    ::LocalFree(edited);
    return SUCCEEDED(hr);
}

class SecurityPageTest : public ServiceSheetTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Service.valid());
        Answer(true);
    }
    // `vista`: the store knows the system's later levels.
    void Answer(bool vista)
    {
        m_pStore.reset();
        m_pStore = std::make_unique<testbed::ServiceSettingsStore>(vista);
        ASSERT_TRUE(m_pStore->active());
        StoredSettings st;
        st.security = kDescriptor;
        m_pStore->Set(m_Service.Name(), st);
    }

    void WithSecurityPage(const DrivePage& drive) { WithPage(m_Service.DisplayName(), kSecurityPage, drive); }

    std::vector<testbed::SettingsChange> SecurityChanges() const
    {
        std::vector<testbed::SettingsChange> writes;
        for (const testbed::SettingsChange& c : m_pStore->Changes())
            if (c.securityParts)
                writes.push_back(c);
        return writes;
    }

    TestService m_Service{"", "security"};
    std::unique_ptr<testbed::ServiceSettingsStore> m_pStore;
};

TEST_F(SecurityPageTest, TheOwnerAndEachEntryAreARowInWords)
{
    testbed::ProcAddressPatch noEditor(::GetModuleHandleA(nullptr), "EditSecurity", nullptr);
    WithSecurityPage([&](HWND, HWND hPage, DWORD) {
        std::vector<Row> rows = RowsOf(hPage);
        ASSERT_EQ(rows.size(), 5u);
        const wchar_t* const access[] = {L"Owner", L"Allow", L"Allow", L"Deny", L"Allow"};
        const wchar_t* const rights[] = {
            L"",
            L"Query status, Query configuration, Enumerate dependents, Start, Stop, Pause and continue, "
            L"Interrogate, User-defined control, Read permissions",
            L"Full control", L"Change configuration",
            L"Query status, Query configuration, Enumerate dependents, Interrogate, User-defined control, "
            L"Read permissions"};
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i].access, access[i]);
            EXPECT_EQ(rows[i].rights, rights[i]);
        }
        // Accounts by their names as the computer gives them, never by a
        // guess from their SIDs.
        EXPECT_NE(rows[0].account.find(L"SYSTEM"), std::wstring::npos);
        EXPECT_NE(rows[2].account.find(L"Administrators"), std::wstring::npos);
        EXPECT_NE(rows[3].account.find(L"Everyone"), std::wstring::npos);
        EXPECT_NE(rows[4].account.find(L"INTERACTIVE"), std::wstring::npos);
        // No editor on this system: the descriptor is its text.
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(hPage, IDC_SEC_SDDL)));
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(hPage, IDC_SEC_EDIT)));
        EXPECT_EQ(testbed::ControlTextW(hPage, IDC_SEC_SDDL), kDescriptor);
        EXPECT_EQ(LinesOf(hPage, IDC_SEC_RISK), L"No risk found.");
    });
}

TEST_F(SecurityPageTest, AnUntouchedPageWritesNothing)
{
    for (bool editor : {false, true}) {
        SCOPED_TRACE(editor ? "with the editor" : "with the SDDL field");
        std::unique_ptr<testbed::ProcAddressPatch> patch;
        if (editor)
            patch = std::make_unique<testbed::ProcAddressPatch>(::GetModuleHandleA(nullptr), "EditSecurity",
                                                                reinterpret_cast<const void*>(&StandInEditor));
        else
            patch = std::make_unique<testbed::ProcAddressPatch>(::GetModuleHandleA(nullptr), "EditSecurity", nullptr);
        WithSecurityPage([&](HWND hSheet, HWND, DWORD) {
            testbed::PressButton(hSheet, IDOK);
            EXPECT_TRUE(testbed::WaitForWindowGone(hSheet));
        });
        EXPECT_TRUE(SecurityChanges().empty()) << "an untouched page wrote";
        EXPECT_EQ(m_pStore->Get(m_Service.Name()).security, kDescriptor);
    }
}

TEST_F(SecurityPageTest, TheEditorsChangeIsWrittenWithTheRightsItNeedsAlone)
{
    testbed::ProcAddressPatch editor(::GetModuleHandleA(nullptr), "EditSecurity",
                                     reinterpret_cast<const void*>(&StandInEditor));
    // Taking ownership is not needed for a new access list, and not given.
    m_pStore->Grant(m_Service.Name(), SERVICE_ALL_ACCESS & ~WRITE_OWNER);
    g_EditorSddl = L"D:(A;;GA;;;BA)(A;;GA;;;SY)(A;;RPWP;;;BU)";
    WithSecurityPage([&](HWND hSheet, HWND hPage, DWORD) {
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(hPage, IDC_SEC_EDIT)));
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(hPage, IDC_SEC_SDDL)));
        testbed::PressButton(hPage, IDC_SEC_EDIT);
        ASSERT_TRUE(testbed::WaitUntil([&] { return testbed::IsControlEnabled(hSheet, sheetbed::kApplyId); }))
            << "the editor's change did not mark the page changed";
        ASSERT_TRUE(testbed::WaitUntil([&] { return RowsOf(hPage).size() == 4; }));
        EXPECT_EQ(RowsOf(hPage)[3].rights, L"Start, Stop");
        testbed::PressButton(hSheet, IDOK);
        EXPECT_TRUE(testbed::WaitForWindowGone(hSheet));
    });
    EXPECT_EQ(g_EditorSaw, kDescriptor);
    std::vector<testbed::SettingsChange> writes = SecurityChanges();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].securityParts, static_cast<SECURITY_INFORMATION>(DACL_SECURITY_INFORMATION));
    EXPECT_EQ(writes[0].result, 0u);
    EXPECT_EQ(m_pStore->Get(m_Service.Name()).security, L"O:SYD:(A;;GA;;;BA)(A;;GA;;;SY)(A;;RPWP;;;BU)");
}

TEST_F(SecurityPageTest, TheSddlFieldWritesTheOwnerAndListItNamesAndRefusesNonsense)
{
    testbed::ProcAddressPatch noEditor(::GetModuleHandleA(nullptr), "EditSecurity", nullptr);
    WithSecurityPage([&](HWND hSheet, HWND hPage, DWORD dwThread) {
        sheetbed::TypeTextW(hPage, IDC_SEC_SDDL, L"O:BAD:(A;;KA;;;");
        ASSERT_TRUE(testbed::WaitUntil([&] { return testbed::IsControlEnabled(hSheet, sheetbed::kApplyId); }));
        testbed::PressButton(hSheet, sheetbed::kApplyId);
        HWND hBox = WaitForBox(dwThread);
        ASSERT_TRUE(hBox) << "a descriptor that is no descriptor was taken";
        AnswerBox(hBox, IDOK);
        EXPECT_TRUE(SecurityChanges().empty());
        sheetbed::TypeTextW(hPage, IDC_SEC_SDDL, L"O:BAD:(A;;KA;;;BA)(A;;KA;;;SY)");
        testbed::PressButton(hSheet, IDOK);
        EXPECT_TRUE(testbed::WaitForWindowGone(hSheet));
    });
    std::vector<testbed::SettingsChange> writes = SecurityChanges();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].securityParts,
              static_cast<SECURITY_INFORMATION>(OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION));
    EXPECT_EQ(m_pStore->Get(m_Service.Name()).security, L"O:BAD:(A;;KA;;;BA)(A;;KA;;;SY)");
}

TEST_F(SecurityPageTest, TheRisksAndWhyItStartsAreShown)
{
    StoredSettings st;
    st.security = L"O:SYD:(A;;KA;;;SY)(A;;CCLCSWRPWPDTLOCRRCDC;;;AU)";
    testbed::StoredTrigger ip;
    ip.type = 2;
    ip.subtype = {0x4f27f2de, 0x14e2, 0x430b, {0xa5, 0x49, 0x7c, 0xd4, 0x8c, 0xbc, 0x82, 0x45}};
    testbed::StoredTrigger pipe;
    pipe.type = 6;
    pipe.action = 2;
    pipe.subtype = {0x1f81d131, 0x3fac, 0x4537, {0x9e, 0x0c, 0x7e, 0x7b, 0x0c, 0x2f, 0x4b, 0x55}};
    const wchar_t name[] = L"corvel\\pipe\0";
    pipe.items.push_back({2, std::vector<BYTE>(reinterpret_cast<const BYTE*>(name),
                                               reinterpret_cast<const BYTE*>(name) + sizeof(name))});
    testbed::StoredTrigger custom;
    custom.type = 20;
    custom.subtype = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};
    custom.items.push_back({1, {0xAB, 0x01}});
    st.triggers = {ip, pipe, custom};
    st.sidType = 3;
    st.privileges = {L"SeChangeNotifyPrivilege", L"SeImpersonatePrivilege"};
    st.launchProtected = 3;
    m_pStore->Set(m_Service.Name(), st);
    WithSecurityPage([&](HWND, HWND hPage, DWORD) {
        const std::wstring risk = LinesOf(hPage, IDC_SEC_RISK);
        EXPECT_EQ(risk.rfind(L"weak permissions: ", 0), 0u) << testbed::A(risk);
        EXPECT_NE(risk.find(L"Authenticated Users"), std::wstring::npos) << testbed::A(risk);
        EXPECT_EQ(LinesOf(hPage, IDC_SEC_START),
                  L"Start on IP address availability, first IP address available\r\n"
                  L"Stop on network endpoint, named pipe, corvel\\pipe\r\n"
                  L"Start on custom event (ETW), {12345678-9ABC-DEF0-0102-030405060708}, AB01\r\n"
                  L"SID type: Restricted\r\n"
                  L"Required privileges: SeChangeNotifyPrivilege, SeImpersonatePrivilege\r\n"
                  L"Launch protection: Antimalware (light)");
    });
}

TEST_F(SecurityPageTest, WhatWineCannotAnswerIsSaidSo)
{
    // A system without the later levels (as Wine is), and a descriptor that
    // cannot be read: each says so, and nothing stands in for it.
    Answer(false);
    m_pStore->Grant(m_Service.Name(), SERVICE_ALL_ACCESS & ~READ_CONTROL);
    WithSecurityPage([&](HWND, HWND hPage, DWORD) {
        EXPECT_TRUE(RowsOf(hPage).empty());
        const std::wstring risk = LinesOf(hPage, IDC_SEC_RISK);
        EXPECT_EQ(risk.rfind(L"The permissions could not be read: ", 0), 0u) << testbed::A(risk);
        EXPECT_FALSE(testbed::IsControlEnabled(hPage, IDC_SEC_SDDL));
        EXPECT_EQ(LinesOf(hPage, IDC_SEC_START),
                  L"Triggers: not supported by the system\r\nSID type: not supported by the system\r\n"
                  L"Required privileges: not supported by the system\r\n"
                  L"Launch protection: not supported by the system");
    });
}

TEST_F(SecurityPageTest, TheGeneralPageSaysAStartTriggerStartsTheService)
{
    StoredSettings st = m_pStore->Get(m_Service.Name());
    testbed::StoredTrigger join;
    join.type = 3;
    join.subtype = {0x1ce20aba, 0x9851, 0x4421, {0x94, 0x30, 0x1d, 0xde, 0xb7, 0x66, 0xe8, 0x09}};
    st.triggers = {join};
    m_pStore->Set(m_Service.Name(), st);
    WithPage(m_Service.DisplayName(), 0, [&](HWND hSheet, HWND hPage, DWORD) {
        std::vector<std::string> entries = sheetbed::ListEntries(hPage, IDC_START_TYPE);
        const int selected = sheetbed::ListSelection(hPage, IDC_START_TYPE);
        ASSERT_GE(selected, 0);
        EXPECT_EQ(entries[static_cast<size_t>(selected)], "Manual (trigger start)");
        EXPECT_NE(std::find(entries.begin(), entries.end(), "Automatic (trigger start)"), entries.end());
        testbed::PressButton(hSheet, IDOK);
        EXPECT_TRUE(testbed::WaitForWindowGone(hSheet));
    });
    // Showing the words is no change of the start type.
    EXPECT_EQ(ReadConfig(m_Service.Name()).startType, static_cast<DWORD>(SERVICE_DEMAND_START));
}

} // namespace
