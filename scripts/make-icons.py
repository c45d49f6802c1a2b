#!/usr/bin/env python3
"""Draws the plugin's icons and writes them to res/icons/*.ico.

Every image is written twice: 32-bit with alpha (edges smoothed by
supersampling) and 8-bit with an AND mask (sampled at pixel centres, so it
holds only the flat colours of the drawing) for displays without alpha.
The output is deterministic: rerunning the script reproduces the files.

    python3 scripts/make-icons.py [output folder]
"""
import math
import os
import struct
import sys

# ---------------------------------------------------------------- shapes
# A shape is a predicate over normalised coordinates (0..1, y downwards).


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 < r * r


def ring(cx, cy, r_out, r_in):
    return lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 < r_out * r_out


def polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
            if (ya > y) != (yb > y) and x < xa + (y - ya) * (xb - xa) / (yb - ya):
                hit = not hit
        return hit
    return inside


def gear(cx, cy, r_body, r_teeth, r_hole, teeth=8, duty=0.5):
    def inside(x, y):
        dx, dy = x - cx, y - cy
        r = math.hypot(dx, dy)
        if r < r_hole or r >= r_teeth:
            return False
        if r < r_body:
            return True
        phase = (math.atan2(dy, dx) / (2 * math.pi) * teeth + 0.25) % 1.0
        return phase < duty
    return inside


def inset(shape, cx, cy, scale):
    """The shape drawn smaller, around (cx, cy)."""
    return lambda x, y: shape(cx + (x - cx) / scale, cy + (y - cy) / scale)


def moved(shape, dx, dy):
    return lambda x, y: shape(x - dx, y - dy)


def both(a, b):
    return lambda x, y: a(x, y) and b(x, y)


# ---------------------------------------------------------------- drawings
# A drawing is a list of (shape, colour), painted in order.

OUTLINE = (40, 40, 48)


def gear_layers(cx=0.5, cy=0.5, size=1.0):
    def g(body, teeth, hole):
        return gear(cx, cy, body * size, teeth * size, hole * size)
    light = both(g(0.36, 0.47, 0.15), lambda x, y: (x - cx) + (y - cy) < 0)
    return [
        (g(0.38, 0.49, 0.12), (52, 62, 80)),
        (g(0.33, 0.44, 0.17), (120, 136, 160)),
        (both(light, g(0.33, 0.44, 0.17)), (168, 184, 206)),
        (ring(cx, cy, 0.21 * size, 0.17 * size), (70, 80, 100)),
    ]


def monitor_layers(x0=0.06, y0=0.08, x1=0.94, y1=0.94):
    w, h = x1 - x0, y1 - y0

    def at(fx0, fy0, fx1, fy1):
        return rect(x0 + fx0 * w, y0 + fy0 * h, x0 + fx1 * w, y0 + fy1 * h)
    return [
        (at(0.00, 0.00, 1.00, 0.74), OUTLINE),
        (at(0.06, 0.08, 0.94, 0.66), (150, 160, 172)),
        (at(0.12, 0.14, 0.88, 0.60), (30, 90, 180)),
        (at(0.12, 0.14, 0.50, 0.34), (70, 140, 220)),
        (at(0.40, 0.74, 0.60, 0.86), (110, 116, 128)),
        (at(0.18, 0.86, 0.82, 1.00), OUTLINE),
        (at(0.22, 0.88, 0.78, 0.97), (150, 160, 172)),
    ]


def plus_layers(cx, cy, r):
    t = r * 0.36
    return [
        (circle(cx, cy, r), (20, 100, 30)),
        (circle(cx, cy, r * 0.84), (50, 170, 60)),
        (rect(cx - r * 0.6, cy - t / 2, cx + r * 0.6, cy + t / 2), (255, 255, 255)),
        (rect(cx - t / 2, cy - r * 0.6, cx + t / 2, cy + r * 0.6), (255, 255, 255)),
    ]


def info_layers():
    return [
        (circle(0.5, 0.5, 0.48), (20, 60, 140)),
        (circle(0.5, 0.5, 0.42), (40, 110, 210)),
        (circle(0.5, 0.27, 0.08), (255, 255, 255)),
        (rect(0.42, 0.42, 0.58, 0.80), (255, 255, 255)),
        (rect(0.34, 0.42, 0.50, 0.50), (255, 255, 255)),
        (rect(0.34, 0.74, 0.66, 0.82), (255, 255, 255)),
    ]


# The 8x8 badges are drawn pixel by pixel: at that size shapes lose their
# edges. Drawn in the lower right quarter of the small service icon, they
# must read at a glance.
BADGE_COLOURS = {
    "G": (0, 90, 0), "g": (40, 200, 40), "h": (150, 240, 150),
    "Y": (120, 90, 0), "y": (250, 210, 0), "j": (255, 245, 170),
    "R": (110, 0, 0), "r": (225, 30, 30), "s": (250, 150, 150),
}

BADGE_RUNNING = [
    "GG......",
    "GhGG....",
    "GgggGG..",
    "GggggggG",
    "GggggggG",
    "GgggGG..",
    "GgGG....",
    "GG......",
]

BADGE_PAUSED = [
    "YYY..YYY",
    "YjY..YjY",
    "YyY..YyY",
    "YyY..YyY",
    "YyY..YyY",
    "YyY..YyY",
    "YyY..YyY",
    "YYY..YYY",
]

BADGE_STOPPED = [
    "RRRRRRRR",
    "RssrrrrR",
    "RsrrrrrR",
    "RrrrrrrR",
    "RrrrrrrR",
    "RrrrrrrR",
    "RrrrrrrR",
    "RRRRRRRR",
]


def pixels(grid, colours):
    """A drawing from a grid of characters, one per pixel; '.' is clear."""
    n = len(grid)
    return [(rect(x / n, y / n, (x + 1) / n, (y + 1) / n), colours[ch])
            for y, row in enumerate(grid) for x, ch in enumerate(row) if ch != "."]


def badge_running():
    return pixels(BADGE_RUNNING, BADGE_COLOURS)


def badge_paused():
    return pixels(BADGE_PAUSED, BADGE_COLOURS)


def badge_stopped():
    return pixels(BADGE_STOPPED, BADGE_COLOURS)


def service_layers():
    return gear_layers()


def remote_layers():
    return monitor_layers(0.02, 0.06, 0.84, 0.84) + plus_layers(0.72, 0.72, 0.27)


def computer_layers():
    return monitor_layers()


def dialog_layers():
    return monitor_layers(0.02, 0.02, 0.80, 0.78) + gear_layers(0.68, 0.68, 0.62)


# ---------------------------------------------------------------- rendering


def sample(layers, x, y):
    colour = None
    for shape, c in layers:
        if shape(x, y):
            colour = c
    return colour


def render_rgba(layers, size, grid=4):
    """Rows of (r, g, b, a), top row first, supersampled grid x grid."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = n = 0
            for sy in range(grid):
                for sx in range(grid):
                    c = sample(layers, (px + (sx + 0.5) / grid) / size, (py + (sy + 0.5) / grid) / size)
                    if c:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        n += 1
            if n:
                row.append((r // n, g // n, b // n, 255 * n // (grid * grid)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def render_flat(layers, size):
    """Rows of colours or None (transparent), sampled at pixel centres."""
    return [[sample(layers, (px + 0.5) / size, (py + 0.5) / size) for px in range(size)] for py in range(size)]


# ---------------------------------------------------------------- ICO format


def and_mask(transparent, size):
    stride = ((size + 31) // 32) * 4
    out = bytearray()
    for row in reversed(transparent):
        bits = bytearray(stride)
        for x, t in enumerate(row):
            if t:
                bits[x // 8] |= 0x80 >> (x % 8)
        out += bits
    return bytes(out)


def bitmap_header(size, bits, image_bytes):
    return struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, image_bytes, 0, 0, 0, 0)


def image_32(layers, size):
    rows = render_rgba(layers, size)
    pixels = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    mask = and_mask([[p[3] == 0 for p in row] for row in rows], size)
    return bitmap_header(size, 32, len(pixels) + len(mask)) + bytes(pixels) + mask


def image_8(layers, size):
    rows = render_flat(layers, size)
    palette = [(0, 0, 0)]
    for row in rows:
        for c in row:
            if c and c not in palette:
                palette.append(c)
    if len(palette) > 256:
        raise ValueError("more than 256 colours in an 8-bit image")
    stride = (size + 3) // 4 * 4
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, c in enumerate(row):
            line[x] = palette.index(c) if c else 0
        pixels += line
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette) + bytes(4 * (256 - len(palette)))
    mask = and_mask([[c is None for c in row] for row in rows], size)
    return bitmap_header(size, 8, len(pixels) + len(mask)) + table + bytes(pixels) + mask


def ico(images):
    """images: list of (size, bits, data)."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, bits, data in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, bits, len(data), offset)
        blobs += data
        offset += len(data)
    return header + entries + blobs


# ---------------------------------------------------------------- the icons

# file name: (drawing, sizes); every size in 32-bit and 8-bit colour.
ICONS = {
    "dialog.ico": (dialog_layers, (32, 16)),
    "service.ico": (service_layers, (32,)),
    "service_small.ico": (service_layers, (16,)),
    "remote_big.ico": (remote_layers, (32,)),
    "remote_small.ico": (remote_layers, (16,)),
    # The small icons of the lists: the system's small icon size at 96, 120,
    # 144 and 192 DPI (badges half of it).
    "nodeps.ico": (info_layers, (16, 20, 24, 32)),
    "service_base.ico": (service_layers, (16, 20, 24, 32)),
    "badge_running.ico": (badge_running, (8, 10, 12, 16)),
    "badge_paused.ico": (badge_paused, (8, 10, 12, 16)),
    "badge_stopped.ico": (badge_stopped, (8, 10, 12, 16)),
    "computer.ico": (computer_layers, (32, 16)),
}


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "res", "icons")
    os.makedirs(folder, exist_ok=True)
    for name, (drawing, sizes) in ICONS.items():
        layers = drawing()
        images = []
        for size in sizes:
            images.append((size, 32, image_32(layers, size)))
            images.append((size, 8, image_8(layers, size)))
        with open(os.path.join(folder, name), "wb") as f:
            f.write(ico(images))
    return 0


if __name__ == "__main__":
    sys.exit(main())
