/*
 * Copies a window's rectangle from the screen and writes it as a PNG built by hand; separately,
 * measures whether a control's text fits. SaveWindowPng gathers RGB rows, ZlibStored wraps them,
 * PutChunk frames each part and WriteAll stores the result. Since the pixels come from the screen,
 * whatever covers the window is in the picture too.
 */
#include "support/Screenshot.h"

#include "platform/Handles.h"
#include "support/Paths.h"

#include <cstdint>
#include <vector>

namespace testbed {

namespace {

// The complement at both ends lets the result of one call be passed as `crc` to the next, to
// continue over more data.
uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG fields and the zlib checksum are big-endian: 0x0102 goes out as 00 00 01 02.
void PutBig32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts the data alone, while the CRC covers type and data, hence the joined body.
// `type` must have four characters.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    PutBig32(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutBig32(out, Crc32(body.data(), body.size()));
}

// A zlib stream of stored (uncompressed) blocks: plain, and enough for a
// picture of a dialog.
std::vector<uint8_t> ZlibStored(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t pos = 0;
    // The loop runs at least once, so empty input still gets the final block that a stream needs.
    do {
        // A stored block's length has 16 bits: 70000 bytes become a block of 65535 and a last one
        // of 4465.
        size_t n = raw.size() - pos < 65535 ? raw.size() - pos : 65535;
        bool last = pos + n == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(static_cast<uint8_t>(n >> 8));
        // The format repeats the length as its complement, low byte first like the length itself.
        out.push_back(static_cast<uint8_t>(~n));
        out.push_back(static_cast<uint8_t>(~n >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                   raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    // Adler-32 of the uncompressed bytes. The modulus keeps both sums below 65536, so they pack
    // into one 32-bit value.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(out, (b << 16) | a);
    return out;
}

bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    corvel::UniqueFile file(
        ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    // A file written only in part counts as a failure.
    return file && ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

} // namespace

std::string ScreenshotFolder()
{
    std::string folder = BinFolder() + "screenshots\\";
    ::CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

bool SaveWindowPng(HWND hWnd, const std::string& path)
{
    RECT rc{};
    if (!::GetWindowRect(hWnd, &rc))
        return false;
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0)
        return false;
    ::RedrawWindow(hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    HDC hScreen = ::GetDC(nullptr);
    corvel::UniqueDc hMem(::CreateCompatibleDC(hScreen));
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h; // top-down
    bi.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel, rows need no padding, so row y starts at byte 4 * w * y.
    bi.bmiHeader.biBitCount = 32;
    void* pBits = nullptr;
    corvel::UniqueGdiObject hBitmap(::CreateDIBSection(hScreen, &bi, DIB_RGB_COLORS, &pBits, nullptr, 0));
    bool ok = hMem && hBitmap && pBits;
    if (ok) {
        // GdiFlush completes pending drawing before the bits are read directly, and the bitmap is
        // selected out again before its handle is freed.
        HGDIOBJ hOld = ::SelectObject(hMem.get(), hBitmap.get());
        ok = ::BitBlt(hMem.get(), 0, 0, w, h, hScreen, rc.left, rc.top, SRCCOPY) != 0;
        ::GdiFlush();
        ::SelectObject(hMem.get(), hOld);
    }
    ::ReleaseDC(nullptr, hScreen);
    if (!ok)
        return false;

    std::vector<uint8_t> raw;
    // A filter byte for each row and three bytes for each pixel: 200 x 100 takes 100 * (1 + 600) =
    // 60100 bytes.
    raw.reserve(static_cast<size_t>(h) * (1 + 3 * static_cast<size_t>(w)));
    const auto* pixels = static_cast<const uint8_t*>(pBits);
    for (int y = 0; y < h; ++y) {
        raw.push_back(0); // no filter
        const uint8_t* row = pixels + static_cast<size_t>(y) * 4 * static_cast<size_t>(w);
        for (int x = 0; x < w; ++x) {
            // The bitmap holds blue, green, red and an unused byte; PNG wants red first.
            raw.push_back(row[4 * x + 2]);
            raw.push_back(row[4 * x + 1]);
            raw.push_back(row[4 * x + 0]);
        }
    }
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBig32(header, static_cast<uint32_t>(w));
    PutBig32(header, static_cast<uint32_t>(h));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", ZlibStored(raw));
    PutChunk(png, "IEND", {});
    return WriteAll(path, png);
}

// A control without text, or of a class other than Button and Static, is reported as fitting.
bool TextFits(HWND hControl, std::string& reason)
{
    int n = ::GetWindowTextLengthA(hControl);
    if (n <= 0)
        return true;
    // GetWindowTextA also writes a NUL, which needs room. The resize drops it and takes the real
    // length, which may be less than the first call promised.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    text.resize(static_cast<size_t>(::GetWindowTextA(hControl, text.data(), n + 1)));
    RECT client{};
    ::GetClientRect(hControl, &client);
    char cls[32] = {};
    ::GetClassNameA(hControl, cls, sizeof(cls));
    auto style = static_cast<DWORD>(::GetWindowLongPtrA(hControl, GWL_STYLE));
    int available = client.right;
    UINT format = DT_CALCRECT | DT_NOPREFIX;
    bool bButton = ::lstrcmpiA(cls, "Button") == 0;
    if (bButton) {
        DWORD type = style & BS_TYPEMASK;
        if (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX || type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON)
            available -= ::GetSystemMetrics(SM_CXMENUCHECK) + 4; // the box and the gap after it
        else
            available -= 6; // the push button's frame
        format |= (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
    } else if (::lstrcmpiA(cls, "Static") == 0) {
        format |= (style & SS_TYPEMASK) == SS_LEFTNOWORDWRAP ? DT_SINGLELINE : DT_WORDBREAK;
    } else {
        return true;
    }
    HDC hdc = ::GetDC(hControl);
    HGDIOBJ hOld = ::SelectObject(hdc, reinterpret_cast<HGDIOBJ>(::SendMessageA(hControl, WM_GETFONT, 0, 0)));
    // DT_CALCRECT draws nothing. Wrapped text keeps the given width and grows downward, while a
    // single line, or a word too long to wrap, pushes `right` past `available`.
    RECT need{0, 0, available, 0};
    ::DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &need, format);
    ::SelectObject(hdc, hOld);
    ::ReleaseDC(hControl, hdc);
    if (need.right > available || need.bottom > client.bottom) {
        reason = "\"" + text + "\" needs " + std::to_string(need.right) + " x " + std::to_string(need.bottom) +
                 " pixels, has " + std::to_string(available) + " x " + std::to_string(client.bottom);
        return false;
    }
    return true;
}

} // namespace testbed
