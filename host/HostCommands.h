#pragma once
// The file manager's message for running one of its internal commands, and
// the two commands the plugin asks of it.
#include <windows.h>

inline constexpr UINT kHostCommandMessage = WM_USER + 51; // 1075
// Reread the active panel.
inline constexpr WPARAM kHostRereadPanel = 540;
// Put the names of the active panel's selected entries on the clipboard as
// text, one a line, CR LF between lines.
inline constexpr WPARAM kHostCopyNames = 2017;
