#pragma once
// Texts by id from the module's string table (English or Russian, as the
// platform's resource lookup chooses for the calling thread), and the
// plugin's message boxes.
#include <windows.h>
#include <string>

// The caption of every message box and of the settings sheet.
inline constexpr char kCaption[] = "Corvel 2.4";

// The instance the resources are loaded from (the plugin module).
HINSTANCE ResourceInstance() noexcept;

// false (and an empty text) when the id has no text.
bool LoadResString(UINT uId, std::string& strText);
std::string LoadResString(UINT uId);
std::string FormatResString(UINT uId, ...);
void SetDlgItemFormat(HWND hDlg, int nId, ...);
void LocalizeDialog(HWND hDlg);

std::string FormatErrorText(DWORD dwCode);
DWORD ShowErrorBox(DWORD dwCode);
// The same, owned by the window given (a dialog, the sheet, the host).
DWORD ShowErrorBoxOn(HWND hOwner, DWORD dwCode);
DWORD ShowLastErrorBox();
int AskYesNo(UINT uId);
int AskYesNoOn(HWND hOwner, UINT uId);

// FormatMessageA from a string: %1, %2, ... are the texts given. A pattern
// below 65536 is a string id.
void FormatInserts(char* pszOut, DWORD cchOut, const char* pszPattern, ...);
