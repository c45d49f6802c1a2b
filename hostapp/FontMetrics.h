#pragma once
// Heights that follow the host program's font (the system's GUI font, which
// grows with the display's DPI): a size given for a 13-pixel line is scaled
// to the font's own line.
#include <windows.h>

namespace hostapp {

// The height in pixels of one line of the GUI font.
int GuiFontLineHeight() noexcept;
// `nPixels` as drawn for a 13-pixel line (the font at 96 DPI), scaled to the
// font's line.
int ScaledToFont(int nPixels) noexcept;

} // namespace hostapp
