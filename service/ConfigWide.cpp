/*
 * Passes UTF-16 computer names to and from the 8-bit settings object g_Config. Names read go
 * through Hold into one of two file-level buffers, and names written go through Narrow. The
 * noexcept functions absorb a failed conversion, while RemoveComputer and AddComputerUnique let it
 * reach their caller.
 */
#include "service/ConfigWide.h"

#include "config/PluginConfig.h"
#include "platform/Text.h"

#include <string>

namespace corvel {

namespace {

const wchar_t* Hold(std::wstring& held, const char* pszName) noexcept
{
    if (!pszName)
        return nullptr;
    try {
        held = AnsiToWide(pszName);
    } catch (...) {
        held.clear();
    }
    // After a failed conversion this is an empty string, not null, so a walk that ends at null
    // goes on.
    return held.c_str();
}

// The wide copies the pointers handed out point into. Not function-local
// statics: their guarded start would bring in the threads runtime.
std::wstring g_strCurrent;
// Kept apart from g_strCurrent so that walking the list leaves the pointer from CurrentComputer
// valid.
std::wstring g_strNext;

std::string Narrow(const wchar_t* pszName) { return WideToAnsi(pszName ? pszName : L""); }

} // namespace

const wchar_t* CurrentComputer() noexcept
{
    return Hold(g_strCurrent, g_Config.GetCurrentComputer());
}

bool HasComputer(const wchar_t* pszName) noexcept
{
    try {
        return pszName && g_Config.HasComputer(Narrow(pszName).c_str());
    } catch (...) {
        return false;
    }
}

void SetCurrentComputer(const wchar_t* pszName) noexcept
{
    try {
        g_Config.SetCurrentComputer(pszName ? Narrow(pszName).c_str() : nullptr);
    } catch (...) {
        g_Config.SetCurrentComputer(nullptr);
    }
}

const wchar_t* NextComputer() noexcept
{
    return Hold(g_strNext, g_Config.NextComputer());
}

void RemoveComputer(const wchar_t* pszName) { g_Config.RemoveComputer(Narrow(pszName).c_str()); }

void AddComputerUnique(const wchar_t* pszName) { g_Config.AddComputerUnique(Narrow(pszName).c_str()); }

} // namespace corvel
