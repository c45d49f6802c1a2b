// Triggers, SID type, required privileges and launch protection of a real
// service: read from the documented blocks the store answers (sized with
// ERROR_INSUFFICIENT_BUFFER), written and read back, only what changed
// written, and what Wine itself answers without the store.
#include "ServiceProbe.h"
#include "service/ExtendedConfig.h"
#include "support/ImportPatch.h"
#include "support/ServiceSettingsStore.h"
#include "support/TestService.h"

#include <gtest/gtest.h>

#include <cstring>

using corvel::ExtendedConfig;
using corvel::ServiceTrigger;
using testbed::ServiceSettingsStore;
using testbed::StoredSettings;
using testbed::StoredTrigger;
using testbed::TestService;

namespace {

constexpr DWORD kInvalidLevel = 0x8007007Cu;
constexpr DWORD kDenied = 0x80070005u;

// NETWORK_MANAGER_FIRST_IP_ADDRESS_ARRIVAL_GUID and the firewall port open
// subtype, as documented.
constexpr GUID kFirstIpArrival = {0x4f27f2de, 0x14e2, 0x430b, {0xa5, 0x49, 0x7c, 0xd4, 0x8c, 0xbc, 0x82, 0x45}};
constexpr GUID kFirewallPortOpen = {0xb7569e07, 0x8421, 0x4ee0, {0xad, 0x10, 0x86, 0x91, 0x5a, 0xfd, 0xad, 0x09}};

std::vector<BYTE> MultiString(const std::wstring& texts)
{
    const auto* p = reinterpret_cast<const BYTE*>(texts.c_str());
    return std::vector<BYTE>(p, p + (texts.size() + 1) * sizeof(wchar_t));
}

StoredSettings Documented()
{
    StoredSettings s;
    StoredTrigger ip;
    ip.type = 2;
    ip.action = 1;
    ip.subtype = kFirstIpArrival;
    StoredTrigger port;
    port.type = 4;
    port.action = 2;
    port.subtype = kFirewallPortOpen;
    // "Port;Protocol;Image;Service", each item a double-terminated string.
    port.items.push_back({2, MultiString(std::wstring(L"445\0TCP\0System\0\0", 16))});
    port.items.push_back({1, {0xde, 0xad, 0xbe, 0xef, 0x01}});
    port.items.push_back({3, {0x04}});
    s.triggers = {ip, port};
    s.sidType = 3;
    s.privileges = {L"SeChangeNotifyPrivilege", L"SeImpersonatePrivilege"};
    s.launchProtected = 2;
    return s;
}

class ExtendedConfigTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_Service.valid()); }

    DWORD Query(ExtendedConfig& config)
    {
        return corvel::QueryExtendedConfig(m_Manager.get(), m_Service.WName().c_str(), config);
    }
    DWORD Change(const ExtendedConfig& before, const ExtendedConfig& after)
    {
        return corvel::ChangeExtendedConfig(m_Manager.get(), m_Service.WName().c_str(), before, after);
    }

    TestService m_Service{"", "extended"};
    corvel::UniqueScHandle m_Manager = svcprobe::OpenManager();
};

TEST_F(ExtendedConfigTest, WineAnswersNoneOfThemAndNothingIsGuessed)
{
    ExtendedConfig config;
    config.dwSidType = 7;
    ASSERT_EQ(Query(config), 0u);
    EXPECT_EQ(config.dwTriggersError, kInvalidLevel);
    EXPECT_EQ(config.dwSidTypeError, kInvalidLevel);
    EXPECT_EQ(config.dwPrivilegesError, kInvalidLevel);
    EXPECT_EQ(config.dwProtectionError, kInvalidLevel);
    EXPECT_TRUE(config.triggers.empty());
    EXPECT_EQ(config.dwSidType, corvel::kSidTypeNone);
    EXPECT_FALSE(config.HasStartTrigger());
    // Settings that were not read are not written.
    ExtendedConfig after = config;
    after.dwSidType = corvel::kSidTypeRestricted;
    after.privileges = {L"SeChangeNotifyPrivilege"};
    EXPECT_EQ(Change(config, after), 0u);
}

TEST_F(ExtendedConfigTest, DocumentedBlocksAreReadWhole)
{
    ServiceSettingsStore store;
    ASSERT_TRUE(store.active());
    store.Set(m_Service.Name(), Documented());
    ExtendedConfig config;
    ASSERT_EQ(Query(config), 0u);
    ASSERT_EQ(config.dwTriggersError, 0u);
    ASSERT_EQ(config.triggers.size(), 2u);
    const ServiceTrigger& ip = config.triggers[0];
    EXPECT_EQ(ip.dwType, corvel::kTriggerIpAddressAvailability);
    EXPECT_EQ(ip.dwAction, corvel::kTriggerActionStart);
    EXPECT_TRUE(ip.bHasSubtype && IsEqualGUID(ip.subtype, kFirstIpArrival));
    EXPECT_TRUE(ip.dataItems.empty());
    const ServiceTrigger& port = config.triggers[1];
    EXPECT_EQ(port.dwType, corvel::kTriggerFirewallPortEvent);
    EXPECT_EQ(port.dwAction, corvel::kTriggerActionStop);
    EXPECT_TRUE(IsEqualGUID(port.subtype, kFirewallPortOpen));
    ASSERT_EQ(port.dataItems.size(), 3u);
    EXPECT_EQ(port.dataItems[0].dwType, corvel::kTriggerDataString);
    EXPECT_EQ(port.dataItems[0].data, MultiString(std::wstring(L"445\0TCP\0System\0\0", 16)));
    EXPECT_EQ(port.dataItems[1].data, (std::vector<BYTE>{0xde, 0xad, 0xbe, 0xef, 0x01}));
    EXPECT_EQ(port.dataItems[2].dwType, corvel::kTriggerDataLevel);
    EXPECT_TRUE(config.HasStartTrigger());
    EXPECT_EQ(config.dwSidTypeError, 0u);
    EXPECT_EQ(config.dwSidType, corvel::kSidTypeRestricted);
    EXPECT_EQ(config.dwPrivilegesError, 0u);
    EXPECT_EQ(config.privileges, (std::vector<std::wstring>{L"SeChangeNotifyPrivilege", L"SeImpersonatePrivilege"}));
    EXPECT_EQ(config.dwProtectionError, 0u);
    EXPECT_EQ(config.dwLaunchProtected, corvel::kLaunchProtectedWindowsLight);
}

TEST_F(ExtendedConfigTest, ALargeListIsSizedAndAnEmptyOneReadsEmpty)
{
    ServiceSettingsStore store;
    StoredSettings big;
    // Far past any first block: the size the system reports is taken.
    for (int i = 0; i < 40; ++i) {
        StoredTrigger t;
        t.type = 6;
        t.subtype = kFirstIpArrival;
        t.subtype.Data1 += i;
        t.items.push_back({2, MultiString(std::wstring(200, wchar_t(L'a' + i % 26)) + L'\0')});
        big.triggers.push_back(t);
    }
    for (int i = 0; i < 30; ++i)
        big.privileges.push_back(L"SePrivilegeNumber" + std::to_wstring(i));
    store.Set(m_Service.Name(), big);
    ExtendedConfig config;
    ASSERT_EQ(Query(config), 0u);
    ASSERT_EQ(config.dwTriggersError, 0u);
    ASSERT_EQ(config.triggers.size(), 40u);
    EXPECT_EQ(config.triggers[39].subtype.Data1, kFirstIpArrival.Data1 + 39);
    EXPECT_EQ(config.triggers[39].dataItems[0].data.size(), 202 * sizeof(wchar_t));
    EXPECT_EQ(config.privileges.size(), 30u);
    EXPECT_EQ(config.privileges[29], L"SePrivilegeNumber29");
    EXPECT_FALSE(config.triggers[0].dwAction == corvel::kTriggerActionStop);

    store.Set(m_Service.Name(), StoredSettings{});
    ASSERT_EQ(Query(config), 0u);
    EXPECT_EQ(config.dwTriggersError, 0u);
    EXPECT_TRUE(config.triggers.empty());
    EXPECT_TRUE(config.privileges.empty());
    EXPECT_FALSE(config.HasStartTrigger());
}

TEST_F(ExtendedConfigTest, WhatChangedIsWrittenAndReadBackAndNothingElse)
{
    ServiceSettingsStore store;
    store.Set(m_Service.Name(), Documented());
    ExtendedConfig before;
    ASSERT_EQ(Query(before), 0u);
    ASSERT_EQ(Change(before, before), 0u);
    EXPECT_TRUE(store.Changes().empty()) << "an unchanged configuration was written";

    ExtendedConfig after = before;
    after.triggers.erase(after.triggers.begin());
    after.triggers[0].dataItems[1].data = {1, 2, 3};
    after.privileges = {L"SeAuditPrivilege"};
    ASSERT_EQ(Change(before, after), 0u);
    std::vector<testbed::SettingsChange> changes = store.Changes();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].level, 8u);
    EXPECT_EQ(changes[1].level, 6u);
    ExtendedConfig read;
    ASSERT_EQ(Query(read), 0u);
    EXPECT_EQ(read.triggers, after.triggers);
    EXPECT_EQ(read.privileges, after.privileges);
    EXPECT_EQ(read.dwSidType, before.dwSidType);

    // An empty list removes every trigger; no privileges clears the list.
    ExtendedConfig cleared = read;
    cleared.triggers.clear();
    cleared.privileges.clear();
    cleared.dwSidType = corvel::kSidTypeUnrestricted;
    ASSERT_EQ(Change(read, cleared), 0u);
    ASSERT_EQ(Query(read), 0u);
    EXPECT_TRUE(read.triggers.empty());
    EXPECT_TRUE(read.privileges.empty());
    EXPECT_EQ(read.dwSidType, corvel::kSidTypeUnrestricted);
}

TEST_F(ExtendedConfigTest, ReadingAndWritingAskOnlyForTheRightsTheyNeed)
{
    ServiceSettingsStore store;
    store.Set(m_Service.Name(), Documented());
    store.Grant(m_Service.Name(), SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS);
    ExtendedConfig before;
    ASSERT_EQ(Query(before), 0u);
    EXPECT_EQ(before.dwTriggersError, 0u);
    EXPECT_EQ(before.triggers.size(), 2u);
    ExtendedConfig after = before;
    after.dwSidType = corvel::kSidTypeNone;
    EXPECT_EQ(Change(before, after), kDenied);
    store.Grant(m_Service.Name(), SERVICE_CHANGE_CONFIG);
    EXPECT_EQ(Change(before, after), 0u);
    EXPECT_EQ(store.Get(m_Service.Name()).sidType, corvel::kSidTypeNone);
    store.Grant(m_Service.Name(), SERVICE_QUERY_STATUS);
    EXPECT_EQ(Query(before), kDenied);
}

// An answer whose pointers leave the block is refused, never followed.
BOOL WINAPI StrayTriggers(SC_HANDLE, DWORD level, BYTE* buffer, DWORD size, DWORD* needed)
{
    static GUID elsewhere{};
    DWORD required = level == 8 ? 64 : 16;
    *needed = required;
    if (size < required) {
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memset(buffer, 0, required);
    if (level != 8) {
        ::SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    struct Trigger {
        DWORD type, action;
        GUID* subtype;
        DWORD items;
        void* data;
    };
    struct Info {
        DWORD count;
        Trigger* triggers;
        BYTE* reserved;
    };
    auto* info = reinterpret_cast<Info*>(buffer);
    auto* trigger = reinterpret_cast<Trigger*>(buffer + sizeof(Info) + 8);
    info->count = 1;
    info->triggers = trigger;
    *trigger = {1, 1, &elsewhere, 0, nullptr};
    return TRUE;
}

TEST_F(ExtendedConfigTest, AnAnswerPointingOutsideItsBlockIsRefused)
{
    testbed::ProcAddressPatch stray(::GetModuleHandleA(nullptr), "QueryServiceConfig2W",
                                    reinterpret_cast<const void*>(&StrayTriggers));
    ASSERT_TRUE(stray.active());
    ExtendedConfig config;
    ASSERT_EQ(Query(config), 0u);
    EXPECT_EQ(config.dwTriggersError, 0x8007000Du);
    EXPECT_TRUE(config.triggers.empty());
}

} // namespace
