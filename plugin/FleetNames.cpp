#include "plugin/FleetNames.h"

#include "config/PluginConfig.h"
#include "plugin/EntryNames.h"
#include "plugin/PathNames.h"
#include "service/ServiceInfo.h"

namespace {

bool SameComputer(const std::wstring& a, const std::wstring& b) noexcept
{
    return ::CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
}

} // namespace

std::wstring ThisComputerLabel()
{
    wchar_t szName[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD cch = MAX_COMPUTERNAME_LENGTH + 1;
    return ::GetComputerNameW(szName, &cch) ? std::wstring(szName) : std::wstring(L"localhost");
}

std::vector<std::wstring> FleetComputers()
{
    std::vector<std::wstring> computers{std::wstring()};
    computers.insert(computers.end(), g_Config.m_Computers.begin(), g_Config.m_Computers.end());
    return computers;
}

std::wstring FleetEntryBase(const std::wstring& displayName, const std::wstring& computer)
{
    return displayName + L" (" + (computer.empty() ? ThisComputerLabel() : computer) + L")";
}

bool SplitFleetEntry(const std::wstring& base, std::wstring& displayName, std::wstring& computer)
{
    if (base.size() < 4 || base.back() != L')')
        return false;
    const size_t open = base.rfind(L" (");
    if (open == std::wstring::npos)
        return false;
    const std::wstring named = base.substr(open + 2, base.size() - open - 3);
    displayName = base.substr(0, open);
    // A listed computer first: an entry names the computer it was listed
    // for, and this computer's label only where no listed one has it.
    for (const std::wstring& listed : g_Config.m_Computers) {
        if (SameComputer(listed, named)) {
            computer = listed;
            return true;
        }
    }
    if (SameComputer(named, ThisComputerLabel())) {
        computer.clear();
        return true;
    }
    return false;
}

bool SplitComputerWord(const std::wstring& word, std::wstring& computer, std::wstring& name)
{
    size_t start = word.find_first_not_of(L'\\');
    if (start == 0 || start == std::wstring::npos)
        return false;
    const size_t slash = word.find(L'\\', start);
    if (slash == std::wstring::npos || slash + 1 >= word.size())
        return false;
    computer = word.substr(start, slash - start);
    name = word.substr(slash + 1);
    if (SameComputer(computer, ThisComputerLabel()) && !g_Config.HasComputer(computer.c_str()))
        computer.clear();
    return true;
}

bool EntryOfPath(const wchar_t* pszPath, std::wstring& computer, std::wstring& entryName)
{
    wchar_t szName[kEntryNameSize] = {};
    PathToEntryName(pszPath ? pszPath : L"", szName);
    computer = PathToComputer(pszPath);
    entryName = szName;
    if (computer != kAllComputersEntry)
        return true;
    std::wstring displayName;
    if (!SplitFleetEntry(entryName, displayName, computer))
        return false;
    entryName = std::move(displayName);
    return true;
}

int FindFleetService(const std::vector<CServiceInfo>& services, const wchar_t* pszEntryName)
{
    std::wstring displayName, computer;
    if (!pszEntryName || !SplitFleetEntry(pszEntryName, displayName, computer))
        return -1;
    const CServiceInfo* pFound = FindListedService(computer.empty() ? nullptr : computer.c_str(), displayName.c_str());
    if (!pFound)
        return -1;
    for (size_t i = 0; i < services.size(); ++i) {
        if (services[i].m_strName == pFound->m_strName && SameComputer(services[i].m_strComputer, computer))
            return static_cast<int>(i);
    }
    return -1;
}
