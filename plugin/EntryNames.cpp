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

// Whether `text` is what the listing puts after a service's entry base, or
// the start of it: blanks and dots (the state marks), or a dot and the state's
// name where the state is shown as the extension.
bool IsMarkPrefix(const std::wstring& text, const CServiceInfo& service)
{
    const size_t dot = text.find(L'.');
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L' ' && text[i] != L'.')
            return dot != std::wstring::npos && i > dot &&
                   std::wstring(service.GetStateName()).compare(0, text.size() - dot - 1, text, dot + 1) == 0;
    }
    return true;
}

// Whether the listed name of the service, cut to `kept`, could have given it:
// `kept` is the start of its entry base, or the whole base and the start of
// its marks.
bool CouldBeCutFrom(const std::wstring& kept, const CServiceInfo& service, NameForm form)
{
    const std::wstring base = EntryBaseOf(service, form);
    if (base.compare(0, kept.size(), kept) == 0)
        return true;
    return kept.size() > base.size() && kept.compare(0, base.size(), base) == 0 &&
           IsMarkPrefix(kept.substr(base.size()), service);
}

// A name cut to the host's field (the part that fit, then '~') designates the
// one service whose listed name starts with that part; where several do, it
// designates none. A shorter name that merely ends in '~' was cut from
// nothing.
CServiceInfo* FindCutEntry(CServiceList& list, const std::wstring& entry)
{
    const std::wstring kept = entry.substr(0, entry.size() - 1);
    constexpr size_t kFull = kEntryNameSize - 3;
    if (kept.size() < kFull && corvel::WideToAnsi(kept).size() < kFull)
        return nullptr;
    CServiceInfo* pFound = nullptr;
    for (int i = 0; i < list.GetCount(); ++i) {
        CServiceInfo* pService = list.GetAt(i);
        if (!CouldBeCutFrom(kept, *pService, NameForm::kWide) && !CouldBeCutFrom(kept, *pService, NameForm::kAnsi))
            continue;
        if (pFound)
            return nullptr;
        pFound = pService;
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
