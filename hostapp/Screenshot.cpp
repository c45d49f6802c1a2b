/*
 * Copies a window's rectangle from the screen and writes it as a PNG without an image library. The
 * pixels come from the screen device context, so whatever covers the window is in the picture too.
 * SaveWindowPng turns the bitmap into raw rows, StoredZlib wraps them, and PutChunk frames each
 * part with its length and checksum.
 */
#include "hostapp/Screenshot.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// The value is inverted on entry and on exit, so the result of one call can be passed as `crc` to
// continue over the next piece.
uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0)
{
    static uint32_t table[256];
    static bool s_bTable = false;
    if (!s_bTable) {
        for (uint32_t i = 0; i < 256; ++i) {
            // For i = 128, seven shifts bring c down to 1 and the eighth step yields 0xEDB88320,
            // which becomes table[128].
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        s_bTable = true;
    }
    crc = ~crc;
    for (size_t i = 0; i < n; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Highest byte first, as PNG wants its numbers: 0x01020304 is appended as 01 02 03 04.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    Put32(out, static_cast<uint32_t>(data.size()));
    // The checksum covers type and data but not the length, so the start is noted after the length
    // is written.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, Crc32(out.data() + start, out.size() - start));
}

// zlib data in stored (uncompressed) deflate blocks: plain, and enough for a
// picture looked at once.
std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t at = 0;
    // Runs once even for empty input, because the stream needs a final block. With 70000 bytes it
    // writes a block of 65535 flagged 0 and one of 4465 flagged 1.
    do {
        size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
        out.push_back(at + n == raw.size() ? 1 : 0);
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(static_cast<uint8_t>(n >> 8));
        // The length is followed by its complement, both low byte first, unlike the numbers from
        // Put32.
        out.push_back(static_cast<uint8_t>(~n));
        out.push_back(static_cast<uint8_t>(~n >> 8));
        out.insert(out.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
    } while (at < raw.size());
    // Adler-32 of the uncompressed bytes: a single byte 1 gives a = 2 and b = 2, stored as
    // 0x00020002.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    Put32(out, (b << 16) | a);
    return out;
}

} // namespace

bool SaveWindowPng(HWND hWnd, const std::wstring& strPath)
{
    RECT rc{};
    if (!::GetWindowRect(hWnd, &rc))
        return false;
    const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    if (cx <= 0 || cy <= 0)
        return false;
    HDC hScreen = ::GetDC(nullptr);
    HDC hMem = ::CreateCompatibleDC(hScreen);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = cx;
    // A negative height makes the bitmap top-down, so row 0 is the top line, as in PNG.
    bmi.bmiHeader.biHeight = -cy;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* pBits = nullptr;
    HBITMAP hBitmap = ::CreateDIBSection(hScreen, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0);
    bool ok = hMem && hBitmap && pBits;
    if (ok) {
        HGDIOBJ hOld = ::SelectObject(hMem, hBitmap);
        // GDI may batch its drawing, so the flush must come before the pixels are read through
        // pBits.
        ok = ::BitBlt(hMem, 0, 0, cx, cy, hScreen, rc.left, rc.top, SRCCOPY) != 0;
        ::GdiFlush();
        ::SelectObject(hMem, hOld);
    }
    std::vector<uint8_t> raw;
    if (ok) {
        raw.reserve(static_cast<size_t>(cy) * (1 + 3 * static_cast<size_t>(cx)));
        const auto* pixels = static_cast<const uint8_t*>(pBits);
        for (int y = 0; y < cy; ++y) {
            // Each row starts with a filter byte, 0 for none; this is the 1 in the reserved size.
            raw.push_back(0);
            const uint8_t* row = pixels + static_cast<size_t>(y) * cx * 4;
            for (int x = 0; x < cx; ++x) {
                // The bitmap stores blue, green, red and an unused byte, so the order is turned
                // round and the fourth byte dropped.
                raw.push_back(row[4 * x + 2]);
                raw.push_back(row[4 * x + 1]);
                raw.push_back(row[4 * x]);
            }
        }
    }
    // pBits dies with the bitmap, so the rows must have been copied by now.
    if (hBitmap)
        ::DeleteObject(hBitmap);
    if (hMem)
        ::DeleteDC(hMem);
    ::ReleaseDC(nullptr, hScreen);
    if (!ok)
        return false;

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    Put32(header, static_cast<uint32_t>(cx));
    Put32(header, static_cast<uint32_t>(cy));
    header.insert(header.end(), {8, 2, 0, 0, 0});
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", StoredZlib(raw));
    PutChunk(png, "IEND", {});
    FILE* f = ::_wfopen(strPath.c_str(), L"wb");
    if (!f)
        return false;
    ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose is evaluated first, so the file is closed after a short write too, and a failed final
    // flush counts as failure.
    return std::fclose(f) == 0 && ok;
}
