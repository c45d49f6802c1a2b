#pragma once
// Driving a property sheet that runs on a thread of its own, as a user would:
// tabs and buttons are pressed by posted messages, every wait is bounded.
#include "support/Ui.h"

#include <windows.h>
#include <commctrl.h>
#include <string>
#include <vector>

namespace sheetbed {

// The sheet's Apply button.
constexpr int kApplyId = 0x3021;

HWND WaitForSheet(const char* caption, DWORD threadId, DWORD timeoutMs = 10000);
HWND WaitForSheet(const wchar_t* caption, DWORD threadId, DWORD timeoutMs = 10000);
// Replaces the text of a field in UTF-16.
void TypeTextW(HWND hDlg, int nId, const std::wstring& text);
HWND CurrentPage(HWND hSheet);
std::vector<std::string> TabTitles(HWND hSheet);
// Shows the page at `index` and waits until it is the current page.
HWND ShowPage(HWND hSheet, int index);
// Replaces the text of a field of another thread as typing would.
void TypeText(HWND hDlg, int nId, const std::string& text);
// Selects a list entry as the user would (CBN_SELCHANGE to the page).
void SelectListEntry(HWND hDlg, int nId, int index);
std::vector<std::string> ListEntries(HWND hDlg, int nId);
int ListSelection(HWND hDlg, int nId);

// The sheet as a picture, bin\screenshots\<name>.png, taken once the sheet's
// thread has painted all of it (the capture reads the screen).
void SavePicture(HWND hSheet, const std::string& name);

} // namespace sheetbed
