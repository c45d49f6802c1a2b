// The host's password store, and the tie between the settings' user names
// and the connections made with them.
#include "config/PluginConfig.h"
#include "plugin/LogonSettings.h"
#include "service/ComputerLogon.h"
#include "ui/PasswordPromptDlg.h"

namespace {

void OnComputerRemoved(const wchar_t* pszName) { corvel::ForgetLogon(pszName); }

} // namespace

void ConnectLogonsToSettings() noexcept
{
    g_Config.m_pOnComputerRemoved = OnComputerRemoved;
    corvel::SetPasswordPrompt(AskComputerPassword);
    for (const auto& [computer, user] : g_Config.ComputerUsers())
        corvel::SetLogonUser(computer.c_str(), user.c_str());
}

extern "C" {

// Flags bit 1 (the master password is set) changes nothing here: the store
// asks for it when it needs it.
void __stdcall FsSetCryptCallbackW(corvel::CryptProcW pCryptProc, int nCryptoNr, int)
{
    corvel::SetLogonStoreW(pCryptProc, nCryptoNr);
}

void __stdcall FsSetCryptCallback(corvel::CryptProcA pCryptProc, int nCryptoNr, int)
{
    corvel::SetLogonStoreA(pCryptProc, nCryptoNr);
}

} // extern "C"
