/*
 * Measures one line of the stock GUI font on the screen and scales pixel sizes by it; a failed
 * measurement leaves sizes unscaled.
 */
#include "hostapp/FontMetrics.h"

namespace hostapp {

namespace {
constexpr int kLineAt96Dpi = 13;
}

int GuiFontLineHeight() noexcept
{
    int nHeight = 0;
    if (HDC hdc = ::GetDC(nullptr)) {
        HGDIOBJ hOld = ::SelectObject(hdc, ::GetStockObject(DEFAULT_GUI_FONT));
        TEXTMETRICW metrics{};
        if (::GetTextMetricsW(hdc, &metrics))
            nHeight = metrics.tmHeight + metrics.tmExternalLeading;
        ::SelectObject(hdc, hOld);
        ::ReleaseDC(nullptr, hdc);
    }
    return nHeight > 0 ? nHeight : kLineAt96Dpi;
}

int ScaledToFont(int nPixels) noexcept
{
    // Measured on the first call only, then kept for the process.
    static const int nLine = GuiFontLineHeight();
    // MulDiv rounds to nearest: 18 with a 16-pixel line gives 22.
    return ::MulDiv(nPixels, nLine, kLineAt96Dpi);
}

} // namespace hostapp
