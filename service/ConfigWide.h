#pragma once
// The computer list of the settings as UTF-16, over their 8-bit interface:
// the one place where the plugin's text meets it.
#include <windows.h>

namespace corvel {

// Null for the local computer. Valid until the current computer changes.
const wchar_t* CurrentComputer() noexcept;
bool HasComputer(const wchar_t* pszName) noexcept;
void SetCurrentComputer(const wchar_t* pszName) noexcept;
// The next computer of the listing's walk, null after the last.
const wchar_t* NextComputer() noexcept;
void RemoveComputer(const wchar_t* pszName);
void AddComputerUnique(const wchar_t* pszName);

} // namespace corvel
