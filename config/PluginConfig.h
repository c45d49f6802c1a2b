#pragma once
// The settings: remote computers, the current computer, options, hot keys.
// Read from corvel.cfg beside the module at the host's first call into the
// module (never while the module is being loaded: the XML engine is COM and
// a library of its own); written there at once by every change, and again at
// a later call when that save failed. Nothing is written at unload. A file that was there
// but could not be read at load (held open by another program, no XML
// engine) is never written in that session: the changes of the session stay
// in memory only, since a save would replace computers that were never read.
#include "platform/HotKeyCode.h"

#include <windows.h>
#include <map>
#include <string>
#include <vector>

struct PluginOptions {
    LONG m_bAddExtension = 0;
    LONG m_bDisplayRemoteComp = 1;
    LONG m_bSameKey = 0;
    HotKeyCode m_hkStart = VK_F5;
    HotKeyCode m_hkStop = VK_F6;
    HotKeyCode m_hkRestart = VK_F8;
};

class CPluginConfig : public PluginOptions {
public:
    std::vector<std::wstring> m_Computers;
    LONG m_nCurrent = -1;
    LONG m_nEnumPos = 0;

    // corvel.cfg beside the module. Nothing about the file is ever shown.
    // Load also makes it the file that every later change is saved to.
    void Load();
    // Load, the first time any thread asks (the others wait for it); then
    // a change whose save failed is saved again, at most every few seconds.
    // Never from DllMain.
    void EnsureLoaded() noexcept;
    void Save();
    // Empty when the module's folder is not known.
    std::wstring SettingsPath() const;
    // Load and Save on a given file; false when nothing was read or written.
    // A file LoadFrom found but could not read is refused by every later
    // SaveTo of this object.
    bool LoadFrom(const std::wstring& path);
    bool SaveTo(const std::wstring& path) const;

    // The changes: each saves the settings as soon as it has changed them, so
    // that a host that is killed takes nothing with it.
    int AddComputer(const wchar_t* pszName);
    void AddComputerUnique(const wchar_t* pszName);
    void RemoveComputer(const wchar_t* pszName);
    void ApplyOptions(const PluginOptions& options);
    bool HasComputer(const wchar_t* pszName) const noexcept;
    void SetCurrentComputer(const wchar_t* pszName) noexcept;
    const wchar_t* GetCurrentComputer() const noexcept;
    void RestartComputerIteration() noexcept { m_nEnumPos = 0; }
    const wchar_t* NextComputer() noexcept;

    PluginOptions& Options() noexcept { return *this; }

    // The user name another computer is connected to with (its password is
    // never part of the settings); empty for the current user's own logon.
    void SetComputerUser(const wchar_t* pszName, const std::wstring& user);
    std::wstring ComputerUser(const wchar_t* pszName) const;
    const std::map<std::wstring, std::wstring>& ComputerUsers() const noexcept { return m_Users; }
    // Told of every computer removed from the list, after it is saved.
    void (*m_pOnComputerRemoved)(const wchar_t* pszName) = nullptr;
    // Told once the settings file has been read, before the caller goes on.
    void (*m_pOnLoaded)() = nullptr;

private:
    int IndexOf(const wchar_t* pszName) const noexcept;
    int AppendComputer(const wchar_t* pszName);
    void SaveChange() const;

    // By computer name; only listed computers.
    std::map<std::wstring, std::wstring> m_Users;
    // Where changes are saved; empty until Load has run.
    std::wstring m_strFile;
    // A file that was there at load but could not be read; never written.
    std::wstring m_strUnread;
    // 0 not read yet, 1 being read, 2 read.
    volatile LONG m_nLoadState = 0;
    // The last change could not be saved: retried at a later call.
    mutable bool m_bSavePending = false;
    mutable DWORD m_dwLastSaveTry = 0;
};

extern CPluginConfig g_Config;
