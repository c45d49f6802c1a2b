/*
 * Holds the computer list, the users and the options in memory, and has SaveChange write the
 * settings file after a change to them. EnsureLoaded has to run first: until Load has set
 * m_strFile, SaveChange returns without writing. The current computer and the listing position are
 * indexes into m_Computers, so a removal has to shift them; neither is written to the file.
 */
#include "config/PluginConfig.h"

#include "platform/ModuleFolder.h"

#include <cwchar>

std::wstring CPluginConfig::SettingsPath() const
{
    // Without the module's folder the name alone would land in whatever the
    // current folder happens to be.
    if (g_strModuleFolder.empty())
        return {};
    return g_strModuleFolder + L"corvel.cfg";
}

int CPluginConfig::IndexOf(const wchar_t* pszName) const noexcept
{
    if (!pszName)
        return -1;
    // Unit by unit: computer names compare case-sensitively.
    for (size_t i = 0; i < m_Computers.size(); ++i) {
        if (std::wcscmp(m_Computers[i].c_str(), pszName) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

int CPluginConfig::AppendComputer(const wchar_t* pszName)
{
    // LoadFrom also fills the list through here, since AddComputer would save in the middle of the
    // load.
    m_Computers.emplace_back(pszName ? pszName : L"");
    return static_cast<int>(m_Computers.size()) - 1;
}

void CPluginConfig::SaveChange() const
{
    if (m_strFile.empty())
        return;
    // The unread file is not marked for retry, because SaveTo refuses it every time.
    m_bSavePending = !SaveTo(m_strFile) && m_strFile != m_strUnread;
    m_dwLastSaveTry = ::GetTickCount();
}

void CPluginConfig::EnsureLoaded() noexcept
{
    if (m_nLoadState != 2) {
        // Only the thread that changes 0 to 1 loads. m_pOnLoaded runs while the state is still 1,
        // so a callback that called EnsureLoaded would wait forever.
        if (::InterlockedCompareExchange(&m_nLoadState, 1, 0) == 0) {
            try {
                Load();
            } catch (...) {
            }
            ::InterlockedExchange(&m_nLoadState, 2);
        } else {
            // Another thread reads the file: its computers come first.
            while (m_nLoadState != 2)
                ::Sleep(1);
        }
        return;
    }
    // A save that failed (the file held open a moment) is tried again, not
    // at every call of a listing.
    constexpr DWORD kRetryMs = 3000;
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFF00 to 0x00000B00 gives
    // 3072, so the retry is due.
    if (m_bSavePending && ::GetTickCount() - m_dwLastSaveTry >= kRetryMs) {
        try {
            SaveChange();
        } catch (...) {
        }
    }
}

int CPluginConfig::AddComputer(const wchar_t* pszName)
{
    int index = AppendComputer(pszName);
    SaveChange();
    return index;
}

void CPluginConfig::AddComputerUnique(const wchar_t* pszName)
{
    if (IndexOf(pszName) < 0)
        AddComputer(pszName);
}

void CPluginConfig::RemoveComputer(const wchar_t* pszName)
{
    int index = IndexOf(pszName);
    if (index < 0)
        return;
    // The name may be the list's own text.
    const std::wstring name = pszName;
    m_Computers.erase(m_Computers.begin() + index);
    m_Users.erase(name);
    // The current computer stays the same computer.
    if (m_nCurrent == index)
        m_nCurrent = -1;
    else if (m_nCurrent > index)
        --m_nCurrent;
    // The position is the next index to return. With A and B returned it is 2; removing B moves C
    // to 1 and the position follows, so C is not skipped.
    if (m_nEnumPos > index)
        --m_nEnumPos;
    SaveChange();
    if (m_pOnComputerRemoved)
        m_pOnComputerRemoved(name.c_str());
}

void CPluginConfig::SetComputerUser(const wchar_t* pszName, const std::wstring& user)
{
    if (IndexOf(pszName) < 0)
        return;
    const std::wstring old = ComputerUser(pszName);
    if (old == user)
        return;
    // No user is stored as no entry, which ComputerUser reads back as empty.
    if (user.empty())
        m_Users.erase(pszName);
    else
        m_Users[pszName] = user;
    SaveChange();
}

std::wstring CPluginConfig::ComputerUser(const wchar_t* pszName) const
{
    auto it = pszName ? m_Users.find(pszName) : m_Users.end();
    return it == m_Users.end() ? std::wstring() : it->second;
}

void CPluginConfig::ApplyOptions(const PluginOptions& options)
{
    // Assigns only the PluginOptions base; computers and users stay.
    Options() = options;
    SaveChange();
}

bool CPluginConfig::HasComputer(const wchar_t* pszName) const noexcept { return IndexOf(pszName) >= 0; }

void CPluginConfig::SetCurrentComputer(const wchar_t* pszName) noexcept
{
    m_nCurrent = (pszName && *pszName) ? IndexOf(pszName) : -1;
}

const wchar_t* CPluginConfig::GetCurrentComputer() const noexcept
{
    if (m_nCurrent < 0 || static_cast<size_t>(m_nCurrent) >= m_Computers.size())
        return nullptr;
    // Points into the list's own string, so it must not be kept across a change of the list.
    return m_Computers[static_cast<size_t>(m_nCurrent)].c_str();
}

const wchar_t* CPluginConfig::NextComputer() noexcept
{
    if (m_nEnumPos < 0 || static_cast<size_t>(m_nEnumPos) >= m_Computers.size())
        return nullptr;
    return m_Computers[static_cast<size_t>(m_nEnumPos++)].c_str();
}
