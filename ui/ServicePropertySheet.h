#pragma once
// The property sheet of one service (General, Advanced, Dependencies and
// Settings pages on a working copy of its record), and the root's settings
// sheet (the Settings page alone). Both are modal on the host's main window.
#include "window/PropertySheet.h"

#include <string>

class CServicePropertySheet : public CPropertySheet {
public:
    // The sheet of the listed service with this display name (exact,
    // case-sensitive). False, and nothing shown, when no listed service has
    // it.
    static bool ShowServiceSheet(const wchar_t* pszDisplayName);
    // The Settings page alone, captioned "Corvel 2.4".
    static void ShowSettingsSheet();

    // "<display name> properties (<computer>)", the computer being the
    // current one's name or "local computer".
    static std::wstring ServiceCaption(const wchar_t* pszDisplayName);
};
