#pragma once
// Texts with line breaks and other control characters written on one line,
// for a batch file: cmd ends a command at a line break even inside quotes,
// so dump writes such data escaped and set-escaped reads it back.
#include <string>

namespace corvel::runwrap {

// True when `text` holds a character below U+0020 (CR, LF, tab, ...).
bool HoldsControl(const std::wstring& text) noexcept;

// \\ for a backslash, \r \n \t, and \uXXXX (four hex digits) for the other
// control characters; everything else as it stands.
std::wstring EscapeControls(const std::wstring& text);

// The reverse; false with `reason` for a backslash that starts no escape
// above.
bool UnescapeControls(const std::wstring& text, std::wstring& out, std::wstring& reason);

} // namespace corvel::runwrap
