#pragma once
// Whether a control's text fits it, measured in its own font: what a person
// looking at a page for clipped texts would see.
#include <windows.h>
#include <string>

namespace testbed {

// Labels that wrap within their height, single-line buttons and check boxes
// on one line (multi-line ones wrapped). `reason` says what did not fit.
bool TextFits(HWND hControl, std::string& reason);

} // namespace testbed
