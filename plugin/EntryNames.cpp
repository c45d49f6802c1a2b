#include "plugin/EntryNames.h"

#include "config/PluginConfig.h"
#include "platform/Text.h"
#include "plugin/PathNames.h"
#include "service/ServiceManager.h"

#include <cwchar>

namespace {

// Only digits and capitals: no state name, blank, dot or backslash can
// appear, and every code page holds it.
std::wstring EncodedAlias(const std::wstring& key)
{
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring alias = L"#";
    for (wchar_t c : key) {
        for (int shift = 12; shift >= 0; shift -= 4)
            alias += kDigits[(c >> shift) & 0xF];
    }
    return alias;
}

// The key name serves when it is carried on both edges and designates
// nothing else: no listed display name, no computer folder.
std::wstring AliasOf(const CServiceInfo& service)
{
    const std::wstring& key = service.m_strName;
    if (CarriesAsEntryName(key, NameForm::kAnsi) &&
        g_ServiceManager.ListOf(service.m_strComputer.c_str()).FindIndexByDisplayName(key.c_str()) < 0 &&
        !g_Config.HasComputer(key.c_str()))
        return key;
    return EncodedAlias(key);
}

bool NeedsAlias(const CServiceInfo& service, NameForm form)
{
    return !CarriesAsEntryName(service.m_strDisplayName, form);
}

// The entry name the host got for the service on that edge: cut to its
// field, and for the 8-bit edge in the code page and back, as the host's
// path returns it.
std::wstring ListedEntryName(const CServiceInfo& service, NameForm form)
{
    const std::wstring base = EntryBaseOf(service, form);
    if (form == NameForm::kWide) {
        wchar_t field[kEntryNameSize];
        CopyEntryName(field, base);
        return field;
    }
    char field[kEntryNameSize];
    CopyEntryName(field, corvel::WideToAnsi(base));
    return corvel::AnsiToWide(field);
}

// A name cut to the host's field ('~' at its end) designates the one service
// listed under it; where several are, it designates none.
CServiceInfo* FindCutEntry(CServiceList& list, const std::wstring& entry)
{
    CServiceInfo* pFound = nullptr;
    for (int i = 0; i < list.GetCount(); ++i) {
        CServiceInfo* pService = list.GetAt(i);
        for (NameForm form : {NameForm::kWide, NameForm::kAnsi}) {
            const std::wstring base = EntryBaseOf(*pService, form);
            if (base.size() < entry.size() - 1 || ListedEntryName(*pService, form) != entry)
                continue;
            if (pFound && pFound != pService)
                return nullptr;
            pFound = pService;
        }
    }
    return pFound;
}

} // namespace

bool CarriesAsEntryName(const std::wstring& name, NameForm form)
{
    if (name.empty() || name.find(L'\\') != std::wstring::npos || name.back() == L' ' || name.back() == L'.' ||
        name == kRemoteComputerEntry)
        return false;
    if (g_Config.m_bAddExtension) {
        for (const wchar_t* state : {L"Running", L"Stopped", L"Paused"}) {
            if (name.find(state) != std::wstring::npos)
                return false;
        }
    }
    return form == NameForm::kWide || corvel::FitsAnsi(name);
}

std::wstring EntryBaseOf(const CServiceInfo& service, NameForm form)
{
    return NeedsAlias(service, form) ? AliasOf(service) : service.m_strDisplayName;
}

CServiceInfo* FindListedService(const wchar_t* pszComputer, const wchar_t* pszEntryName)
{
    if (!pszEntryName || !*pszEntryName)
        return nullptr;
    CServiceList& list = g_ServiceManager.ListOf(pszComputer);
    if (CServiceInfo* pService = list.FindByDisplayName(pszEntryName))
        return pService;
    // An alias is the key name or its encoded form: only those services are
    // asked whether it is theirs. Either edge's alias leads back.
    const bool bEncoded = pszEntryName[0] == L'#';
    for (int i = 0; i < list.GetCount(); ++i) {
        CServiceInfo* pService = list.GetAt(i);
        if (!bEncoded && pService->m_strName != pszEntryName)
            continue;
        if (NeedsAlias(*pService, NameForm::kAnsi) && AliasOf(*pService) == pszEntryName)
            return pService;
    }
    const std::wstring entry = pszEntryName;
    return entry.back() == L'~' ? FindCutEntry(list, entry) : nullptr;
}
