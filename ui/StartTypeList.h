#pragma once
// The General page's list of startup types: Automatic (delayed start) where
// the service's system has it, Automatic, Manual and Disabled, in the user's
// language. Each entry carries the start type it stands for.
#include <windows.h>

struct StartTypeChoice {
    DWORD dwStartType = SERVICE_NO_CHANGE;
    bool bDelayed = false;

    bool operator==(const StartTypeChoice&) const = default;
};

// `bTriggerStart`: a trigger starts the service, and the automatic and
// manual entries say so ("Manual (trigger start)").
void FillStartTypes(HWND hList, bool bWithDelayed, bool bTriggerStart = false);
// A start type the list does not hold (boot, system) selects nothing.
void SelectStartType(HWND hList, const StartTypeChoice& choice);
// False when nothing is selected.
bool SelectedStartType(HWND hList, StartTypeChoice& choice);
