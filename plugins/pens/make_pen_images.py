#!/usr/bin/env python3
"""Draws the tool buttons (20 x 20, 16-colour BMP) and cursors (32 x 32 CUR)
of the colour pencil, brush pen, sign pen, gradient tool and curve pen, and
writes each pen's pictures as C++ byte arrays into <pen>/<pen>_images.cpp.
Run it again after changing a picture."""
import math
import os
import struct

# 16 colours; 0 is the button face.
PALETTE = [(192, 192, 192), (0, 0, 0), (255, 255, 255), (128, 128, 128), (30, 40, 120), (200, 170, 60),
           (90, 90, 90), (60, 80, 200), (200, 40, 40), (240, 220, 60), (120, 70, 30), (40, 160, 60),
           (160, 200, 255), (230, 120, 40), (0, 0, 0), (0, 0, 0)]
FACE, K, WH, GR, INK, BRASS, DK, BLUE, RED, YEL, BROWN, GREEN, SKY, ORANGE = range(14)


def blank():
    return [[FACE] * 20 for _ in range(20)]


def diagonal(p, length, width, colour, tip, tip_colour, edge=None):
    """A stick from the top right down to a tip at the bottom left."""
    for i in range(length):
        for w in range(width):
            x, y = 17 - i + w, 2 + i
            if 0 <= x < 20 and 0 <= y < 20:
                p[y][x] = edge if edge is not None and w in (0, width - 1) else colour
    for i in range(tip):
        for w in range(max(1, width - i)):
            x, y = 17 - length - i + w + i // 2, 2 + length + i
            if 0 <= x < 20 and 0 <= y < 20:
                p[y][x] = tip_colour


def crayonette():
    p = blank()
    diagonal(p, 11, 4, YEL, 4, BROWN, edge=ORANGE)
    p[17][2] = RED
    for x, y in ((12, 16), (14, 17), (16, 16), (13, 18)):
        p[y][x] = RED
    return p


def plumebrush():
    p = blank()
    diagonal(p, 10, 3, BROWN, 5, K)
    for y in range(15, 19):
        for x in range(10, 17):
            if (x - 13) ** 2 / 9 + (y - 17) ** 2 / 2 <= 1:
                p[y][x] = K
    return p


def feltmark():
    p = blank()
    diagonal(p, 9, 5, BLUE, 4, K, edge=INK)
    for x in range(10, 18):
        p[17][x] = INK
        p[18][x] = INK
    return p


def rampfill():
    p = blank()
    colours = [INK, BLUE, SKY, WH]
    for y in range(3, 17):
        for x in range(2, 18):
            band = (x - 2) * 4 // 16
            p[y][x] = colours[band]
            if band < 3 and (x + y) % 2 == 0 and (x - 2) % 4 == 3:
                p[y][x] = colours[band + 1]
    for x in range(2, 18):
        p[2][x] = K
        p[17][x] = K
    for y in range(2, 18):
        p[y][1] = K
        p[y][18] = K
    return p


def bendline():
    p = blank()
    points = [(3, 15), (7, 5), (13, 15), (17, 4)]
    for t in range(200):
        s = t / 199
        x = (1 - s) ** 3 * 3 + 3 * (1 - s) ** 2 * s * 4 + 3 * (1 - s) * s * s * 16 + s ** 3 * 17
        y = (1 - s) ** 3 * 15 + 3 * (1 - s) ** 2 * s * -6 + 3 * (1 - s) * s * s * 26 + s ** 3 * 4
        xi, yi = int(round(x)), int(round(y))
        if 0 <= xi < 20 and 0 <= yi < 20:
            p[yi][xi] = K
    for x, y in points:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                if 0 <= x + dx < 20 and 0 <= y + dy < 20:
                    p[y + dy][x + dx] = RED
    return p


def bmp4(p):
    size = len(p)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    stride = ((size + 1) // 2 + 3) & ~3
    rows = b""
    for y in reversed(range(size)):
        row = bytes((p[y][x] << 4) | (p[y][x + 1] if x + 1 < size else 0) for x in range(0, size, 2))
        rows += row + b"\0" * (stride - len(row))
    off = 14 + 40 + len(table)
    head = struct.pack("<2sIHHI", b"BM", off + len(rows), 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 4, 0, len(rows), 2835, 2835, 16, 0)
    return head + info + table + rows


def cross_cursor(hot):
    """A cross with a hollow centre at the hot spot, black with a white rim."""
    pix = [[(0, 0, 0, 0)] * 32 for _ in range(32)]
    hx, hy = hot
    for d in range(3, 11):
        for sx, sy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            x, y = hx + sx * d, hy + sy * d
            for w in (-1, 1):
                xx, yy = x + (w if sy else 0), y + (w if sx else 0)
                if 0 <= xx < 32 and 0 <= yy < 32:
                    pix[yy][xx] = (255, 255, 255, 255)
    for d in range(3, 11):
        for sx, sy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            x, y = hx + sx * d, hy + sy * d
            if 0 <= x < 32 and 0 <= y < 32:
                pix[y][x] = (0, 0, 0, 255)
    pix[hy][hx] = (0, 0, 0, 255)
    return pix


def curve_cursor(hot):
    """A small arrow with its point at the hot spot and a curve beside it."""
    pix = [[(0, 0, 0, 0)] * 32 for _ in range(32)]
    hx, hy = hot
    for i in range(12):
        for j in range(i // 2 + 1):
            x, y = hx + j, hy + i
            pix[y][x] = (0, 0, 0, 255) if j in (0, i // 2) or i == 11 else (255, 255, 255, 255)
    for t in range(60):
        a = t / 59 * math.pi
        x, y = 16 + int(round(t / 59 * 12)), 24 - int(round(math.sin(a) * 6))
        pix[y][x] = (0, 0, 0, 255)
    return pix


def cursor(pix, hot):
    size = 32
    xor = b"".join(bytes((b, g, r, a)) for y in reversed(range(size)) for (r, g, b, a) in pix[y])
    and_mask = b"\0" * (4 * size)
    info = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
    image = info + xor + and_mask
    header = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, hot[0], hot[1], len(image), 6 + 16)
    return header + entry + image


def array(name, data):
    out = ["extern const unsigned char %s[] = {" % name]
    for k in range(0, len(data), 24):
        out.append("    " + ", ".join(str(b) for b in data[k:k + 24]) + ",")
    out += ["};", "extern const unsigned %sSize = sizeof %s;" % (name, name), ""]
    return out


# pen folder, array prefix, button, cursor maker and hot spot (None: no cursor)
PENS = [
    ("Crayonette", "kCrayonette", crayonette, cross_cursor, (15, 15)),
    ("Plumebrush", "kPlumebrush", plumebrush, cross_cursor, (15, 16)),
    ("Feltmark", "kFeltmark", feltmark, cross_cursor, (15, 15)),
    ("Rampfill", "kRampfill", rampfill, None, None),
    ("Bendline", "kBendline", bendline, curve_cursor, (2, 2)),
]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for folder, prefix, button, make_cursor, hot in PENS:
        what = "tool button (20 x 20, 16-colour BMP)"
        if make_cursor:
            what += " and cursor (32 x 32 CUR, hot spot %d, %d)" % hot
        lines = ["// Generated by make_pen_images.py: the %s" % folder.lower(),
                 "// pen's %s." % what, ""]
        lines += array(prefix + "Button", bmp4(button()))
        if make_cursor:
            lines += array(prefix + "Cursor", cursor(make_cursor(hot), hot))
        os.makedirs(os.path.join(here, folder), exist_ok=True)
        with open(os.path.join(here, folder, folder.lower() + "_images.cpp"), "w") as f:
            f.write("\n".join(lines))


if __name__ == "__main__":
    main()
