// Triggers, SID type, required privileges and launch protection of one
// service, with the UTF-16 functions of the service manager.
#include "service/ExtendedConfig.h"

#include "service/GrowingQuery.h"
#include "service/ServiceConfig2W.h"
#include "service/TriggerLayout.h"

#include <cstring>

namespace corvel {

namespace {

// A pointer of an answer is input too: it must lie within the block the
// answer was written to, with all it points at.
class AnswerBounds {
public:
    explicit AnswerBounds(const HeapBuffer& buffer) noexcept
        : m_begin(static_cast<const BYTE*>(buffer.get())), m_size(buffer.size())
    {
    }
    bool Holds(const void* p, ULONGLONG bytes) const noexcept
    {
        auto address = reinterpret_cast<ULONG_PTR>(p);
        auto begin = reinterpret_cast<ULONG_PTR>(m_begin);
        return p && address >= begin && address - begin <= m_size && bytes <= m_size - (address - begin);
    }
    // The strings of a double-terminated list, none reaching past the block.
    bool Strings(const wchar_t* p, std::vector<std::wstring>& out) const
    {
        out.clear();
        if (!p)
            return true;
        for (;;) {
            if (!Holds(p, sizeof(wchar_t)))
                return false;
            if (*p == L'\0')
                return true;
            const wchar_t* end = p;
            while (Holds(end, sizeof(wchar_t)) && *end)
                ++end;
            if (!Holds(end, sizeof(wchar_t)))
                return false;
            out.emplace_back(p, end);
            p = end + 1;
        }
    }

private:
    const BYTE* m_begin;
    DWORD m_size;
};

// 0 or an error code; on 0 the answer is in `buffer` and at least `minimum` long.
DWORD ReadLevel(SC_HANDLE hService, DWORD dwLevel, HeapBuffer& buffer, DWORD minimum)
{
    CAdvapiFunction query("QueryServiceConfig2W");
    auto pQuery = query.Get<QueryServiceConfig2WFn>();
    if (!pQuery)
        return ErrorFromWin32(ERROR_PROC_NOT_FOUND);
    bool bRead = GrowingQuery(buffer, [&](void* p, DWORD dwSize, DWORD* pdwNeeded) {
        return pQuery(hService, dwLevel, static_cast<BYTE*>(p), dwSize, pdwNeeded);
    });
    if (!bRead)
        return LastFailureCode();
    if (!buffer.get() || buffer.size() < minimum)
        return ErrorFromWin32(ERROR_INVALID_DATA);
    return 0;
}

DWORD ParseTriggers(const HeapBuffer& buffer, std::vector<ServiceTrigger>& triggers)
{
    AnswerBounds bounds(buffer);
    const auto& info = *buffer.as<TriggerInfoBlock>();
    triggers.clear();
    if (info.cTriggers == 0)
        return 0;
    if (!bounds.Holds(info.pTriggers, ULONGLONG(info.cTriggers) * sizeof(TriggerBlock)))
        return ErrorFromWin32(ERROR_INVALID_DATA);
    for (DWORD i = 0; i < info.cTriggers; ++i) {
        const TriggerBlock& block = info.pTriggers[i];
        ServiceTrigger trigger;
        trigger.dwType = block.dwTriggerType;
        trigger.dwAction = block.dwAction;
        if (block.pTriggerSubtype) {
            if (!bounds.Holds(block.pTriggerSubtype, sizeof(GUID)))
                return ErrorFromWin32(ERROR_INVALID_DATA);
            trigger.bHasSubtype = true;
            std::memcpy(&trigger.subtype, block.pTriggerSubtype, sizeof(GUID));
        }
        if (block.cDataItems &&
            !bounds.Holds(block.pDataItems, ULONGLONG(block.cDataItems) * sizeof(TriggerDataItemBlock)))
            return ErrorFromWin32(ERROR_INVALID_DATA);
        for (DWORD j = 0; j < block.cDataItems; ++j) {
            const TriggerDataItemBlock& item = block.pDataItems[j];
            if (item.cbData && !bounds.Holds(item.pData, item.cbData))
                return ErrorFromWin32(ERROR_INVALID_DATA);
            TriggerDataItem data;
            data.dwType = item.dwDataType;
            if (item.cbData)
                data.data.assign(item.pData, item.pData + item.cbData);
            trigger.dataItems.push_back(std::move(data));
        }
        triggers.push_back(std::move(trigger));
    }
    return 0;
}

DWORD ReadTriggers(SC_HANDLE hService, HeapBuffer& buffer, std::vector<ServiceTrigger>& triggers)
{
    if (DWORD dwError = ReadLevel(hService, kConfigTriggerInfo, buffer, sizeof(TriggerInfoBlock)))
        return dwError;
    return ParseTriggers(buffer, triggers);
}

DWORD ReadPrivileges(SC_HANDLE hService, HeapBuffer& buffer, std::vector<std::wstring>& privileges)
{
    if (DWORD dwError = ReadLevel(hService, kConfigRequiredPrivileges, buffer, sizeof(RequiredPrivilegesBlock)))
        return dwError;
    AnswerBounds bounds(buffer);
    if (!bounds.Strings(buffer.as<RequiredPrivilegesBlock>()->pmszRequiredPrivileges, privileges))
        return ErrorFromWin32(ERROR_INVALID_DATA);
    return 0;
}

template <class Block>
DWORD ReadDword(SC_HANDLE hService, DWORD dwLevel, DWORD& value)
{
    Block block{};
    DWORD dwError = QueryFixedConfig2W(hService, dwLevel, block);
    if (dwError == 0)
        value = *reinterpret_cast<const DWORD*>(&block);
    return dwError;
}

DWORD Change(SC_HANDLE hService, DWORD dwLevel, void* pInfo)
{
    CAdvapiFunction change("ChangeServiceConfig2W");
    auto pChange = change.Get<ChangeServiceConfig2WFn>();
    if (!pChange)
        return ErrorFromWin32(ERROR_PROC_NOT_FOUND);
    return pChange(hService, dwLevel, pInfo) ? 0 : LastFailureCode();
}

} // namespace

bool ServiceTrigger::operator==(const ServiceTrigger& other) const noexcept
{
    return dwType == other.dwType && dwAction == other.dwAction && bHasSubtype == other.bHasSubtype &&
           (!bHasSubtype || std::memcmp(&subtype, &other.subtype, sizeof(GUID)) == 0) &&
           dataItems == other.dataItems;
}

bool ExtendedConfig::HasStartTrigger() const noexcept
{
    if (dwTriggersError)
        return false;
    for (const ServiceTrigger& trigger : triggers)
        if (trigger.dwAction == kTriggerActionStart)
            return true;
    return false;
}

void ReadExtendedConfig(SC_HANDLE hService, ExtendedConfig& config)
{
    HeapBuffer buffer;
    config.dwTriggersError = ReadTriggers(hService, buffer, config.triggers);
    if (config.dwTriggersError)
        config.triggers.clear();
    config.dwSidTypeError = ReadDword<SidInfoBlock>(hService, kConfigServiceSidInfo, config.dwSidType);
    if (config.dwSidTypeError)
        config.dwSidType = kSidTypeNone;
    config.dwPrivilegesError = ReadPrivileges(hService, buffer, config.privileges);
    if (config.dwPrivilegesError)
        config.privileges.clear();
    config.dwProtectionError = ReadDword<LaunchProtectedBlock>(hService, kConfigLaunchProtected,
                                                               config.dwLaunchProtected);
    if (config.dwProtectionError)
        config.dwLaunchProtected = kLaunchProtectedNone;
}

DWORD QueryExtendedConfig(SC_HANDLE hManager, const wchar_t* pszService, ExtendedConfig& config)
{
    ExtendedConfig read;
    DWORD dwOpen = WithServiceW(hManager, pszService, SERVICE_QUERY_CONFIG, [&](SC_HANDLE hService) {
        ReadExtendedConfig(hService, read);
        return TRUE;
    });
    if (dwOpen == 0)
        config = std::move(read);
    return dwOpen;
}

DWORD WriteTriggers(SC_HANDLE hService, const std::vector<ServiceTrigger>& triggers)
{
    // The blocks point into `triggers`, which outlives the call.
    std::vector<TriggerBlock> blocks(triggers.size());
    std::vector<std::vector<TriggerDataItemBlock>> items(triggers.size());
    std::vector<GUID> subtypes(triggers.size());
    for (size_t i = 0; i < triggers.size(); ++i) {
        const ServiceTrigger& trigger = triggers[i];
        for (const TriggerDataItem& data : trigger.dataItems)
            items[i].push_back({data.dwType, static_cast<DWORD>(data.data.size()),
                                data.data.empty() ? nullptr : const_cast<BYTE*>(data.data.data())});
        subtypes[i] = trigger.subtype;
        blocks[i] = {trigger.dwType, trigger.dwAction, trigger.bHasSubtype ? &subtypes[i] : nullptr,
                     static_cast<DWORD>(items[i].size()), items[i].empty() ? nullptr : items[i].data()};
    }
    TriggerInfoBlock info{static_cast<DWORD>(blocks.size()), blocks.empty() ? nullptr : blocks.data(), nullptr};
    return Change(hService, kConfigTriggerInfo, &info);
}

DWORD WriteSidType(SC_HANDLE hService, DWORD dwSidType)
{
    SidInfoBlock info{dwSidType};
    return Change(hService, kConfigServiceSidInfo, &info);
}

DWORD WritePrivileges(SC_HANDLE hService, const std::vector<std::wstring>& privileges)
{
    // A double-terminated list; an empty one clears the list.
    std::wstring list;
    for (const std::wstring& privilege : privileges)
        if (!privilege.empty())
            list.append(privilege).push_back(L'\0');
    list.push_back(L'\0');
    RequiredPrivilegesBlock info{list.data()};
    return Change(hService, kConfigRequiredPrivileges, &info);
}

DWORD WriteLaunchProtected(SC_HANDLE hService, DWORD dwLaunchProtected)
{
    LaunchProtectedBlock info{dwLaunchProtected};
    return Change(hService, kConfigLaunchProtected, &info);
}

DWORD ChangeExtendedConfig(SC_HANDLE hManager, const wchar_t* pszService, const ExtendedConfig& before,
                           const ExtendedConfig& after)
{
    bool bTriggers = before.dwTriggersError == 0 && before.triggers != after.triggers;
    bool bSidType = before.dwSidTypeError == 0 && before.dwSidType != after.dwSidType;
    bool bPrivileges = before.dwPrivilegesError == 0 && before.privileges != after.privileges;
    bool bProtection = before.dwProtectionError == 0 && before.dwLaunchProtected != after.dwLaunchProtected;
    if (!bTriggers && !bSidType && !bPrivileges && !bProtection)
        return 0;
    DWORD dwResult = 0;
    DWORD dwOpen = WithServiceW(hManager, pszService, SERVICE_CHANGE_CONFIG, [&](SC_HANDLE hService) {
        if (bTriggers)
            dwResult = WriteTriggers(hService, after.triggers);
        if (!dwResult && bSidType)
            dwResult = WriteSidType(hService, after.dwSidType);
        if (!dwResult && bPrivileges)
            dwResult = WritePrivileges(hService, after.privileges);
        if (!dwResult && bProtection)
            dwResult = WriteLaunchProtected(hService, after.dwLaunchProtected);
        return TRUE;
    });
    return dwOpen ? dwOpen : dwResult;
}

} // namespace corvel
