#pragma once
// The property sheet of one service (General, Advanced, Recovery,
// Dependencies and Settings pages on a working copy of its record), and the root's settings
// sheet (the Settings page alone). Both are modal on the host's main window.
#include "ui/SheetHost.h"
#include "window/PropertySheet.h"

#include <string>

class CServicePropertySheet : public CPropertySheet {
public:
    // The sheet of the service with this display name (exact, case-sensitive)
    // in that computer's list (null or empty: the local one's); every page
    // acts on that computer. False, and nothing shown, when the list has no
    // such service.
    static bool ShowServiceSheet(const wchar_t* pszComputer, const wchar_t* pszDisplayName, ISheetHost& host);
    // The Settings page alone, captioned "Corvel 2.4".
    static void ShowSettingsSheet(ISheetHost& host);

    // "<display name> properties (<computer>)", the computer being its name
    // or "local computer" in the user's language.
    static std::wstring ServiceCaption(const wchar_t* pszComputer, const wchar_t* pszDisplayName);
};
