#!/usr/bin/env python3
"""Draws the fifteen built-in tool buttons (24 x 24, 8-bit BMP) and the nine
tool cursors (32 x 32 PNG with transparency, the hot spot in the middle) and
writes them as C++ byte arrays (tool_images.cpp).
Run it again after changing a picture: python3 make_tool_images.py"""
import os
import struct
import zlib

# Button colours; index 0 is the button face (light grey).
PALETTE = [
    (192, 192, 192), (0, 0, 0), (255, 255, 255), (128, 128, 128),
    (200, 40, 40), (40, 160, 40), (40, 60, 200), (230, 200, 40),
    (160, 100, 40), (40, 180, 200), (200, 60, 200), (255, 140, 0),
    (80, 80, 80), (230, 230, 230),
]
FACE, K, WH, GR, RD, GN, BL, YE, BR, CY, MG, OR, DK, LT = range(14)


class Picture:
    def __init__(self, size, fill):
        self.size = size
        self.pix = [[fill] * size for _ in range(size)]

    def put(self, x, y, c):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.pix[y][x] = c

    def rect(self, x0, y0, x1, y1, c, fill=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                if x in (x0, x1) or y in (y0, y1):
                    self.put(x, y, c)
                elif fill is not None:
                    self.put(x, y, fill)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.put(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def circle(self, cx, cy, r, c, fill=None):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if r * r - r <= d <= r * r + r:
                    self.put(x, y, c)
                elif fill is not None and d < r * r - r:
                    self.put(x, y, fill)


# ---- Pictures shared by buttons and cursors (drawn around an offset) ----

def magnifier(p, ox, oy):
    p.circle(ox + 8, oy + 8, 5, K, WH)
    for i in range(4):
        p.line(ox + 12 + i, oy + 13 + i, ox + 13 + i, oy + 12 + i, BR)


def hand(p, ox, oy):
    for f in range(4):
        p.rect(ox + 4 + 3 * f, oy + 3 + (f % 2), ox + 6 + 3 * f, oy + 10, K, OR)
    p.rect(ox + 4, oy + 9, ox + 15, oy + 17, K, OR)
    p.rect(ox + 1, oy + 8, ox + 4, oy + 12, K, OR)


def pencil(p, ox, oy):
    for i in range(12):
        p.line(ox + 4 + i, oy + 16 - i, ox + 6 + i, oy + 18 - i, YE)
    p.line(ox + 3, oy + 17, ox + 15, oy + 5, K)
    p.line(ox + 6, oy + 19, ox + 18, oy + 7, K)
    p.line(ox + 1, oy + 19, ox + 3, oy + 17, K)
    p.put(ox + 1, oy + 19, K)


def brush(p, ox, oy):
    p.rect(ox + 10, oy + 1, ox + 13, oy + 10, K, BR)
    p.rect(ox + 9, oy + 11, ox + 14, oy + 13, K, GR)
    for y in range(14, 19):
        p.line(ox + 9 + (y - 14) // 2, oy + y, ox + 14 - (y - 14) // 2, oy + y, RD)


def arrows(p, ox, oy):
    p.line(ox + 3, oy + 6, ox + 15, oy + 6, K)
    p.line(ox + 12, oy + 3, ox + 15, oy + 6, K)
    p.line(ox + 12, oy + 9, ox + 15, oy + 6, K)
    p.line(ox + 3, oy + 14, ox + 15, oy + 14, K)
    p.line(ox + 3, oy + 14, ox + 6, oy + 11, K)
    p.line(ox + 3, oy + 14, ox + 6, oy + 17, K)


def letter_a(p, ox, oy):
    p.line(ox + 4, oy + 18, ox + 10, oy + 2, K)
    p.line(ox + 10, oy + 2, ox + 16, oy + 18, K)
    p.line(ox + 7, oy + 12, ox + 13, oy + 12, K)


def drop(p, ox, oy, colour):
    p.circle(ox + 10, oy + 12, 5, K, colour)
    p.line(ox + 10, oy + 3, ox + 6, oy + 9, K)
    p.line(ox + 10, oy + 3, ox + 14, oy + 9, K)
    for y in range(5, 10):
        p.line(ox + 10 - (y - 3) // 2 + 1, oy + y, ox + 10 + (y - 3) // 2 - 1, oy + y, colour)


# ---- Buttons, 24 x 24 ----
BUTTONS = [
    ("QL_ZOOM_BUTTON", lambda p: magnifier(p, 2, 2)),
    ("QL_HAND_BUTTON", lambda p: hand(p, 3, 2)),
    ("QL_SELECT_BUTTON", lambda p: [p.put(x, y, K) for x in range(3, 21) for y in (4, 19) if x % 3 != 2]
     + [p.put(x, y, K) for y in range(4, 20) for x in (3, 20) if y % 3 != 2]),
    ("QL_ROT_BUTTON", lambda p: pencil(p, 2, 1)),
    ("QL_PEN_BUTTON", lambda p: brush(p, 1, 2)),
    ("QL_FILL_BUTTON", lambda p: (p.rect(4, 8, 14, 19, K, WH), p.line(14, 9, 19, 16, BL),
                                  p.rect(17, 16, 19, 19, BL, BL))),
    ("QL_RECT_BUTTON", lambda p: (p.rect(7, 3, 20, 13, K, CY), p.rect(3, 9, 16, 20, K, GN))),
    ("QL_EXCHANGE_BUTTON", lambda p: (arrows(p, 2, 2), p.rect(3, 3, 6, 6, RD, RD), p.rect(17, 17, 20, 20, BL, BL))),
    ("QL_CHAR_BUTTON", lambda p: letter_a(p, 2, 2)),
    ("QL_BOKASI_BUTTON", lambda p: drop(p, 2, 1, CY)),
    ("QL_DARKEN_BUTTON", lambda p: drop(p, 2, 1, DK)),
    ("QL_LIGHTEN_BUTTON", lambda p: drop(p, 2, 1, LT)),
    ("QL_GRID_BUTTON", lambda p: [p.line(3, y, 20, y, K) for y in (3, 9, 15, 20)]
     + [p.line(x, 3, x, 20, K) for x in (3, 9, 15, 20)]),
    ("QL_FRAME_BUTTON", lambda p: (p.rect(2, 2, 21, 21, K, WH), p.rect(4, 4, 19, 10, K), p.rect(4, 12, 10, 19, K),
                                   p.rect(12, 12, 19, 19, K))),
    ("QL_SHAPE_BUTTON", lambda p: (p.circle(12, 10, 8, K, WH), p.line(7, 16, 4, 21, K), p.line(4, 21, 11, 17, K))),
]

# ---- Cursors, 32 x 32, drawn so that the working point sits in the middle ----
T = 255   # transparent
CURSORS = [
    ("ZOOM_CURSOR", lambda p: magnifier(p, 8, 8)),
    ("HAND_CURSOR", lambda p: hand(p, 7, 6)),
    ("ROT_CURSOR", lambda p: pencil(p, 15, -3)),
    ("PEN_CURSOR", lambda p: brush(p, 6, -2)),
    ("EXCHANGE_CURSOR", lambda p: (arrows(p, 16, -3), p.line(12, 16, 20, 16, K), p.line(16, 12, 16, 20, K))),
    ("CHAR_CURSOR", lambda p: (p.line(16, 8, 16, 24, K), p.line(13, 8, 19, 8, K), p.line(13, 24, 19, 24, K))),
    ("BOKASI_CURSOR", lambda p: (drop(p, 16, -3, CY), p.line(12, 16, 20, 16, K), p.line(16, 12, 16, 20, K))),
    ("DARKEN_CURSOR", lambda p: (drop(p, 16, -3, DK), p.line(12, 16, 20, 16, K), p.line(16, 12, 16, 20, K))),
    ("LIGHTEN_CURSOR", lambda p: (drop(p, 16, -3, LT), p.line(12, 16, 20, 16, K), p.line(16, 12, 16, 20, K))),
]


def bmp(p):
    size = p.size
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    table += b"\0" * (4 * (256 - len(PALETTE)))
    rows = b"".join(bytes(p.pix[y]) for y in reversed(range(size)))   # 24 is a multiple of 4
    off = 14 + 40 + len(table)
    head = struct.pack("<2sIHHI", b"BM", off + len(rows), 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 8, 0, len(rows), 2835, 2835, 256, 0)
    return head + info + table + rows


def png(p):
    size = p.size
    raw = b""
    for y in range(size):
        raw += b"\0"
        for x in range(size):
            c = p.pix[y][x]
            raw += bytes((0, 0, 0, 0)) if c == T else bytes(PALETTE[c] + (255,))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def array(name, data):
    out = ["extern const unsigned char %s[] = {" % name]
    for k in range(0, len(data), 24):
        out.append("    " + ", ".join(str(b) for b in data[k:k + 24]) + ",")
    out += ["};", "extern const unsigned %sSize = sizeof %s;" % (name, name), ""]
    return out


def ident(resource):
    return "k" + "".join(part.capitalize() for part in resource.lower().split("_"))


def main():
    lines = ["// Generated by make_tool_images.py: the built-in tools' button bitmaps (24 x 24,",
             "// 8-bit BMP) and cursors (32 x 32 PNG, hot spot in the middle).",
             '#include "resources/canvas_resources.h"', ""]
    rows = []
    for name, draw in BUTTONS:
        p = Picture(24, FACE)
        draw(p)
        lines += array(ident(name), bmp(p))
        rows.append(("RT_BITMAP", name))
    for name, draw in CURSORS:
        p = Picture(32, T)
        draw(p)
        lines += array(ident(name), png(p))
        rows.append(("RT_CURSOR", name))
    header = ["// The built-in tools' button bitmaps and cursors (tool_images.cpp, made by",
              "// make_tool_images.py). The rows are spliced into the program's resource table.",
              "#pragma once", "", '#include "qlwin.h"', ""]
    for _, name in rows:
        header.append("extern const unsigned char %s[];" % ident(name))
        header.append("extern const unsigned %sSize;" % ident(name))
    header += ["", "#define QL_CANVAS_RESOURCES \\"]
    for kind, name in rows:
        header.append('    {%s, "%s", %s, %sSize}, \\' % (kind, name, ident(name), ident(name)))
    header += ["", ""]
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "tool_images.cpp"), "w") as f:
        f.write("\n".join(lines))
    with open(os.path.join(here, "canvas_resources.h"), "w") as f:
        f.write("\n".join(header))


if __name__ == "__main__":
    main()
