#pragma once
// Texts by id from the module's string table (English or Russian, as the
// platform's resource lookup chooses for the calling thread), and the
// plugin's message boxes.
#include <windows.h>
#include <initializer_list>
#include <string>

// The caption of every message box and of the settings sheet.
inline constexpr wchar_t kCaption[] = L"Corvel 2.4";

// The instance the resources are loaded from (the plugin module).
HINSTANCE ResourceInstance() noexcept;

// false (and an empty text) when the id has no text.
bool LoadResString(UINT uId, std::wstring& strText);
std::wstring LoadResString(UINT uId);
// The text of the id with each "%s" replaced by the next text (null counts
// as empty, a missing one too); "%%" is one percent sign.
std::wstring FormatResStringOf(UINT uId, std::initializer_list<const wchar_t*> texts);
void SetDlgItemFormatOf(HWND hDlg, int nId, std::initializer_list<const wchar_t*> texts);

// The same for texts given one by one: only UTF-16 texts are taken.
inline const wchar_t* FormatArgument(const wchar_t* psz) noexcept { return psz; }
inline const wchar_t* FormatArgument(const std::wstring& s) noexcept { return s.c_str(); }
template <class... Texts> std::wstring FormatResString(UINT uId, const Texts&... texts)
{
    return FormatResStringOf(uId, {FormatArgument(texts)...});
}
template <class... Texts> void SetDlgItemFormat(HWND hDlg, int nId, const Texts&... texts)
{
    SetDlgItemFormatOf(hDlg, nId, {FormatArgument(texts)...});
}
void LocalizeDialog(HWND hDlg);

std::wstring FormatErrorText(DWORD dwCode);
DWORD ShowErrorBox(DWORD dwCode);
DWORD ShowLastErrorBox();
int AskYesNo(UINT uId);
// A message box with the plugin's caption, owned by the foreground window.
int ShowMessageBox(const std::wstring& strText, UINT uType);

// FormatMessageW from a string: %1, %2, ... are the texts given. A pattern
// below 65536 is a string id.
void FormatInserts(wchar_t* pszOut, DWORD cchOut, const wchar_t* pszPattern, ...);
