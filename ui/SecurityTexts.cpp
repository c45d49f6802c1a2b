#include "ui/SecurityTexts.h"

#include "platform/ErrorCode.h"
#include "res/StringIds.h"
#include "ui/Strings.h"

#include <cstdio>
#include <cstring>

namespace {

struct RightWord {
    DWORD dwRight;
    UINT uTextId;
};
// In the order the system's own editor lists them.
constexpr RightWord kRightWords[] = {
    {SERVICE_QUERY_STATUS, IDS_RIGHT_QUERY_STATUS},
    {SERVICE_QUERY_CONFIG, IDS_RIGHT_QUERY_CONFIG},
    {SERVICE_ENUMERATE_DEPENDENTS, IDS_RIGHT_ENUM_DEPENDENTS},
    {SERVICE_START, IDS_RIGHT_START},
    {SERVICE_STOP, IDS_RIGHT_STOP},
    {SERVICE_PAUSE_CONTINUE, IDS_RIGHT_PAUSE},
    {SERVICE_CHANGE_CONFIG, IDS_RIGHT_CHANGE_CONFIG},
    {SERVICE_INTERROGATE, IDS_RIGHT_INTERROGATE},
    {SERVICE_USER_DEFINED_CONTROL, IDS_RIGHT_USER_CONTROL},
    {READ_CONTROL, IDS_RIGHT_READ_CONTROL},
    {WRITE_DAC, IDS_RIGHT_WRITE_DAC},
    {WRITE_OWNER, IDS_RIGHT_WRITE_OWNER},
    {DELETE, IDS_RIGHT_DELETE},
};

std::wstring Join(const std::vector<std::wstring>& parts, const wchar_t* separator)
{
    std::wstring text;
    for (const std::wstring& part : parts) {
        if (!text.empty())
            text += separator;
        text += part;
    }
    return text;
}

std::wstring AccountOf(PSID pSid, const AccountNamer& name)
{
    std::wstring text = name ? name(pSid) : std::wstring();
    return text.empty() ? corvel::SidText(pSid) : text;
}

struct NamedGuid {
    GUID guid;
    UINT uTextId;
};
constexpr NamedGuid kSubtypes[] = {
    {{0x4f27f2de, 0x14e2, 0x430b, {0xa5, 0x49, 0x7c, 0xd4, 0x8c, 0xbc, 0x82, 0x45}}, IDS_SUBTYPE_FIRST_IP},
    {{0xcc4ba62a, 0x162e, 0x4648, {0x84, 0x7a, 0xb6, 0xbd, 0xf9, 0x93, 0xe3, 0x35}}, IDS_SUBTYPE_LAST_IP},
    {{0x1ce20aba, 0x9851, 0x4421, {0x94, 0x30, 0x1d, 0xde, 0xb7, 0x66, 0xe8, 0x09}}, IDS_SUBTYPE_DOMAIN_JOIN},
    {{0xddaf516e, 0x58c2, 0x4866, {0x95, 0x74, 0xc3, 0xb6, 0x15, 0xd4, 0x2e, 0xa1}}, IDS_SUBTYPE_DOMAIN_LEAVE},
    {{0xb7569e07, 0x8421, 0x4ee0, {0xad, 0x10, 0x86, 0x91, 0x5a, 0xfd, 0xad, 0x09}}, IDS_SUBTYPE_PORT_OPEN},
    {{0xa144ed38, 0x8e12, 0x4de4, {0x9d, 0x96, 0xe6, 0x47, 0x40, 0xb1, 0xa5, 0x24}}, IDS_SUBTYPE_PORT_CLOSE},
    {{0x659fcae6, 0x5bdb, 0x4da9, {0xb1, 0xff, 0xca, 0x2a, 0x17, 0x8d, 0x46, 0xe0}}, IDS_SUBTYPE_MACHINE_POLICY},
    {{0x54fb46c8, 0xf089, 0x464c, {0xb1, 0xfd, 0x59, 0xd1, 0xb6, 0x2c, 0x3b, 0x50}}, IDS_SUBTYPE_USER_POLICY},
    {{0x1f81d131, 0x3fac, 0x4537, {0x9e, 0x0c, 0x7e, 0x7b, 0x0c, 0x2f, 0x4b, 0x55}}, IDS_SUBTYPE_NAMED_PIPE},
    {{0xbc90d167, 0x9470, 0x4139, {0xa9, 0xba, 0xbe, 0x0b, 0xbb, 0xf5, 0xb7, 0x4d}}, IDS_SUBTYPE_RPC},
};

UINT TypeTextId(DWORD dwType)
{
    switch (dwType) {
    case corvel::kTriggerDeviceInterfaceArrival: return IDS_TRIGGER_DEVICE;
    case corvel::kTriggerIpAddressAvailability: return IDS_TRIGGER_IP;
    case corvel::kTriggerDomainJoin: return IDS_TRIGGER_DOMAIN;
    case corvel::kTriggerFirewallPortEvent: return IDS_TRIGGER_FIREWALL;
    case corvel::kTriggerGroupPolicy: return IDS_TRIGGER_POLICY;
    case corvel::kTriggerNetworkEndpoint: return IDS_TRIGGER_ENDPOINT;
    case corvel::kTriggerCustomSystemStateChange: return IDS_TRIGGER_STATE;
    case corvel::kTriggerCustom: return IDS_TRIGGER_CUSTOM;
    case corvel::kTriggerAggregate: return IDS_TRIGGER_AGGREGATE;
    default: return 0;
    }
}

// A string item holds one or more texts, each ended by a NUL; nothing is
// read past the item.
std::wstring StringsOf(const std::vector<BYTE>& data)
{
    std::vector<std::wstring> texts;
    const size_t count = data.size() / sizeof(wchar_t);
    std::wstring current;
    for (size_t i = 0; i < count; ++i) {
        wchar_t c;
        std::memcpy(&c, data.data() + i * sizeof(wchar_t), sizeof(c));
        if (c) {
            current += c;
        } else if (!current.empty()) {
            texts.push_back(current);
            current.clear();
        }
    }
    if (!current.empty())
        texts.push_back(current);
    return Join(texts, L"; ");
}

std::wstring DataText(const corvel::TriggerDataItem& item)
{
    if (item.dwType == corvel::kTriggerDataString)
        return StringsOf(item.data);
    std::wstring hex;
    // A long binary item is shown by its start.
    const size_t shown = item.data.size() < 32 ? item.data.size() : 32;
    for (size_t i = 0; i < shown; ++i) {
        wchar_t byte[4];
        std::swprintf(byte, 4, L"%02X", item.data[i]);
        hex += byte;
    }
    if (shown < item.data.size())
        hex += L"...";
    return hex;
}

// The value of one setting, or why it is not shown.
std::wstring SettingText(DWORD dwError, const std::wstring& value)
{
    if (dwError == corvel::ErrorFromWin32(ERROR_INVALID_LEVEL))
        return LoadResString(IDS_WHY_UNSUPPORTED);
    if (dwError)
        return FormatResString(IDS_WHY_UNREAD, FormatErrorText(dwError));
    return value;
}

} // namespace

std::wstring ServiceRightsText(DWORD dwMask)
{
    const DWORD mask = corvel::MapGenericRights(dwMask, corvel::ServiceMapping());
    if ((mask & SERVICE_ALL_ACCESS) == SERVICE_ALL_ACCESS)
        return LoadResString(IDS_RIGHT_FULL);
    std::vector<std::wstring> words;
    for (const RightWord& word : kRightWords)
        if (mask & word.dwRight)
            words.push_back(LoadResString(word.uTextId));
    return Join(words, L", ");
}

std::vector<SecurityRow> SecurityRows(const corvel::SecurityBlock& block, const AccountNamer& name)
{
    std::vector<SecurityRow> rows;
    if (block.empty())
        return rows;
    auto* pSd = const_cast<BYTE*>(block.data());
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (::GetSecurityDescriptorOwner(pSd, &owner, &defaulted) && owner)
        rows.push_back({AccountOf(owner, name), LoadResString(IDS_SEC_OWNER), {}});
    BOOL present = FALSE;
    PACL acl = nullptr;
    if (!::GetSecurityDescriptorDacl(pSd, &present, &acl, &defaulted) || !present || !acl)
        return rows;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* pAce = nullptr;
        if (!::GetAce(acl, i, &pAce))
            break;
        const auto* header = static_cast<const ACE_HEADER*>(pAce);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_DENIED_ACE_TYPE)
            continue;
        const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(pAce);
        PSID sid = const_cast<DWORD*>(&ace->SidStart);
        rows.push_back({AccountOf(sid, name),
                        LoadResString(header->AceType == ACCESS_DENIED_ACE_TYPE ? IDS_SEC_DENY : IDS_SEC_ALLOW),
                        ServiceRightsText(ace->Mask)});
    }
    return rows;
}

std::wstring GuidText(const GUID& g)
{
    wchar_t text[40];
    std::swprintf(text, 40, L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(g.Data1),
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return text;
}

std::wstring TriggerText(const corvel::ServiceTrigger& trigger)
{
    std::vector<std::wstring> parts;
    const UINT uType = TypeTextId(trigger.dwType);
    parts.push_back(uType ? LoadResString(uType)
                          : FormatResString(IDS_TRIGGER_UNKNOWN, std::to_wstring(trigger.dwType)));
    if (trigger.bHasSubtype) {
        std::wstring subtype = GuidText(trigger.subtype);
        for (const NamedGuid& named : kSubtypes)
            if (std::memcmp(&named.guid, &trigger.subtype, sizeof(GUID)) == 0)
                subtype = LoadResString(named.uTextId);
        parts.push_back(subtype);
    }
    for (const corvel::TriggerDataItem& item : trigger.dataItems) {
        std::wstring data = DataText(item);
        if (!data.empty())
            parts.push_back(data);
    }
    return FormatResString(trigger.dwAction == corvel::kTriggerActionStop ? IDS_WHY_TRIGGER_STOP
                                                                          : IDS_WHY_TRIGGER_START,
                           Join(parts, L", "));
}

std::vector<std::wstring> StartReasonLines(const corvel::ExtendedConfig& config)
{
    std::vector<std::wstring> lines;
    if (config.dwTriggersError || config.triggers.empty())
        lines.push_back(FormatResString(IDS_WHY_TRIGGERS, SettingText(config.dwTriggersError,
                                                                      LoadResString(IDS_WHY_NONE))));
    for (const corvel::ServiceTrigger& trigger : config.triggers)
        lines.push_back(TriggerText(trigger));

    UINT uSid = config.dwSidType == corvel::kSidTypeUnrestricted ? IDS_SID_TYPE_UNRESTRICTED
                : config.dwSidType == corvel::kSidTypeRestricted ? IDS_SID_TYPE_RESTRICTED
                                                                 : IDS_SID_TYPE_NONE;
    lines.push_back(FormatResString(IDS_WHY_SID_TYPE, SettingText(config.dwSidTypeError, LoadResString(uSid))));

    std::wstring privileges = config.privileges.empty() ? LoadResString(IDS_WHY_NONE) : Join(config.privileges, L", ");
    lines.push_back(FormatResString(IDS_WHY_PRIVILEGES, SettingText(config.dwPrivilegesError, privileges)));

    UINT uProtection = IDS_PROTECTION_NONE;
    switch (config.dwLaunchProtected) {
    case corvel::kLaunchProtectedWindows: uProtection = IDS_PROTECTION_WINDOWS; break;
    case corvel::kLaunchProtectedWindowsLight: uProtection = IDS_PROTECTION_WINDOWS_LIGHT; break;
    case corvel::kLaunchProtectedAntimalwareLight: uProtection = IDS_PROTECTION_ANTIMALWARE; break;
    default: break;
    }
    lines.push_back(
        FormatResString(IDS_WHY_PROTECTION, SettingText(config.dwProtectionError, LoadResString(uProtection))));
    return lines;
}
