#pragma once
// Pictures of real windows under Xvfb, written as PNG files for a person to
// look at (clipped or overlapping texts), and a measure of whether a
// control's text fits it.
#include <windows.h>
#include <string>

namespace testbed {

// The window as it is on the screen now, as a PNG file (folders made as
// needed). False when it could not be taken or written.
bool SaveWindowPng(HWND hWnd, const std::string& path);

// The folder the test programs put their pictures in: bin\screenshots\.
std::string ScreenshotFolder();

// Whether the text of a label, button or check box fits inside it in its own
// font: single-line controls on one line, labels that wrap within their
// height. `reason` says what did not fit.
bool TextFits(HWND hControl, std::string& reason);

} // namespace testbed
