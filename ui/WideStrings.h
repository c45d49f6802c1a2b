#pragma once
// Texts of the string table as UTF-16, and message boxes that show them.
#include <windows.h>
#include <initializer_list>
#include <string>
#include <string_view>

// The text of the id, in the language the platform picks for this thread;
// empty when the id has none.
std::wstring LoadWideString(UINT uId);

// The text of the id with each "%s" replaced by the next insert, in order.
// Inserts are taken as they stand: a '%' in one is not read again.
std::wstring FormatWideString(UINT uId, std::initializer_list<std::wstring_view> inserts);

// A message box with the plugin's caption, owned by the foreground window;
// its answer (IDNO when it could not be shown and asked Yes or No).
int ShowWideMessage(const std::wstring& text, UINT uType);
