#!/usr/bin/env python3
"""Draws the icon of each file-format plug-in (32 x 32, 16 colours, with a
transparency mask) and writes it as an ICO file held in a C++ byte array,
<Folder>/<folder>_icon.h, with the row that puts it in the plug-in's resource
table as icon 131. Run it again after changing a picture."""
import os
import struct

SIZE = 32
# 16 colours; 0 is never drawn (masked pixels keep it).
PALETTE = [(0, 0, 0), (0, 0, 0), (255, 255, 255), (128, 128, 128), (192, 192, 192), (200, 60, 40),
           (240, 200, 60), (60, 120, 210), (70, 160, 80), (150, 90, 50), (230, 170, 190), (120, 60, 150),
           (250, 240, 200), (40, 40, 100), (255, 140, 0), (100, 200, 220)]
CLEAR, K, WH, GR, LG, RED, YEL, BLUE, GREEN, BROWN, PINK, PURPLE, CREAM, NAVY, ORANGE, CYAN = range(16)


class Canvas:
    def __init__(self):
        self.p = [[CLEAR] * SIZE for _ in range(SIZE)]

    def dot(self, x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.p[y][x] = c

    def rect(self, x0, y0, x1, y1, fill, edge=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                border = x in (x0, x1) or y in (y0, y1)
                self.dot(x, y, edge if border and edge is not None else fill)

    def disc(self, cx, cy, r, fill, edge=None):
        for y in range(SIZE):
            for x in range(SIZE):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if d <= r * r:
                    self.dot(x, y, edge if edge is not None and d > (r - 1) ** 2 else fill)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.dot(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def arrow_down(self, x, y, c):
        # A 7-pixel-wide arrow whose tip is at (x + 3, y + 8).
        self.rect(x + 2, y, x + 4, y + 4, c)
        for i in range(4):
            self.line(x + i, y + 5 + i, x + 6 - i, y + 5 + i, c)


def paw(c, ox, oy, colour, s=1.0):
    c.disc(ox + 8.5 * s, oy + 12 * s, 5.2 * s, colour, K)
    for tx, ty in ((2, 5.5), (6, 2), (11, 2), (15, 5.5)):
        c.disc(ox + tx * s, oy + ty * s, 2.6 * s, colour, K)


def spinframe():
    # An hourglass: an animated wait cursor.
    c = Canvas()
    c.rect(7, 2, 24, 4, BROWN, K)
    c.rect(7, 27, 24, 29, BROWN, K)
    for y in range(5, 27):
        half = abs(y - 15.5)
        w = int(2 + half * 0.75)
        c.line(16 - w, y, 15 + w, y, CREAM)
        c.dot(16 - w - 1, y, K)
        c.dot(15 + w + 1, y, K)
        if y >= 20 or (8 <= y < 14 and half > 3):
            c.line(17 - w, y, 14 + w, y, YEL)
    c.line(15, 14, 15, 21, YEL)
    return c.p


def dollsheet():
    # A paw print.
    c = Canvas()
    paw(c, 2, 1, PINK, 1.6)
    return c.p


def dollpress():
    # Two paw prints on a sheet: a whole set.
    c = Canvas()
    c.rect(1, 1, 30, 30, CREAM, GR)
    paw(c, 2, 2, PINK)
    paw(c, 13, 12, PURPLE)
    return c.p


def chip(c, colour):
    c.rect(6, 6, 25, 25, colour, K)
    for i in range(8, 24, 3):
        c.line(i, 2, i, 5, LG)
        c.line(i, 26, i, 29, LG)
        c.line(2, i, 5, i, LG)
        c.line(26, i, 29, i, LG)
    for i, col in enumerate((RED, GREEN, BLUE, YEL)):
        c.rect(9 + 4 * i, 9, 11 + 4 * i, 11, col, K)


def vramprint():
    # Video memory with an arrow going in: written to the console's frame buffer.
    c = Canvas()
    chip(c, NAVY)
    c.arrow_down(19, 14, ORANGE)
    return c.p


def clutread():
    # Video memory with its colour lookup table: read from a TIM file.
    c = Canvas()
    chip(c, NAVY)
    for i, col in enumerate((RED, ORANGE, YEL, GREEN, CYAN, BLUE, PURPLE, PINK)):
        c.rect(9 + 2 * i, 16, 10 + 2 * i, 22, col)
    return c.p


def scroll(c):
    c.rect(6, 6, 25, 25, CREAM, K)
    c.disc(6, 6, 3, YEL, K)
    c.disc(25, 25, 3, YEL, K)
    for y in (10, 13, 16, 19):
        c.line(10, y, 21, y, GR)


def scrollmark():
    # A scroll being written: the MAG saver.
    c = Canvas()
    scroll(c)
    c.arrow_down(12, 16, RED)
    return c.p


def spiloader():
    # A scroll under a magnifying glass: MAG read through a viewer plug-in.
    c = Canvas()
    scroll(c)
    c.disc(19, 18, 7, CYAN, K)
    c.line(24, 23, 30, 29, BROWN)
    c.line(24, 24, 29, 29, BROWN)
    c.line(25, 23, 30, 28, K)
    return c.p


def pictoread():
    # Four small icons in a grid.
    c = Canvas()
    for i, col in enumerate((RED, GREEN, BLUE, YEL)):
        x, y = 3 + 14 * (i % 2), 3 + 14 * (i // 2)
        c.rect(x, y, x + 11, y + 11, col, K)
        c.rect(x + 3, y + 3, x + 5, y + 5, WH)
    return c.p


def reelwrite():
    # A film strip of three frames and an arrow going in: layers written as a video.
    c = Canvas()
    c.rect(4, 1, 27, 30, K)
    for y in range(3, 30, 4):
        c.rect(5, y, 6, y + 1, LG)
        c.rect(25, y, 26, y + 1, LG)
    for i, col in enumerate((RED, GREEN, BLUE)):
        y = 2 + 10 * i
        c.rect(8, y, 23, y + 7, CREAM, GR)
        c.disc(12 + 3 * i, y + 4, 2, col)
    c.arrow_down(20, 20, ORANGE)
    return c.p


def ico(p):
    """A one-image ICO file: 4-bit colour rows and a 1-bit mask, bottom-up;
    CLEAR pixels are masked."""
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    colour_rows = b""
    mask_rows = b""
    for y in reversed(range(SIZE)):
        colour_rows += bytes((p[y][x] << 4) | p[y][x + 1] for x in range(0, SIZE, 2))
        bits = 0
        for x in range(SIZE):
            bits = bits << 1 | (1 if p[y][x] == CLEAR else 0)
        mask_rows += bits.to_bytes(SIZE // 8, "big")
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0, len(colour_rows) + len(mask_rows), 0, 0, 16, 0)
    image = info + table + colour_rows + mask_rows
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return header + entry + image


PLUGINS = [
    ("Spinframe", "an hourglass", spinframe),
    ("Dollsheet", "a paw print", dollsheet),
    ("Dollpress", "two paw prints on a sheet", dollpress),
    ("Vramprint", "video memory and an arrow going in", vramprint),
    ("Clutread", "video memory and its colour table", clutread),
    ("Scrollmark", "a scroll being written", scrollmark),
    ("Spiloader", "a scroll under a magnifying glass", spiloader),
    ("Pictoread", "four small icons", pictoread),
    ("Reelwrite", "a film strip and an arrow going in", reelwrite),
]


def header_text(folder, what, data):
    lines = ["// Generated by ../make_format_icons.py: the plug-in's icon, %s," % what,
             "// as a 32 x 32, 16-colour ICO file with its mask.",
             "#pragma once",
             "",
             "// Its row, spliced into the plug-in's resource table.",
             "#define IDI_PLUGIN 131",
             "#define QL_PLUGIN_ICON {RT_GROUP_ICON, MAKEINTRESOURCEA(IDI_PLUGIN), kPluginIcon, sizeof kPluginIcon},",
             "",
             "namespace {",
             "",
             "const unsigned char kPluginIcon[] = {"]
    for k in range(0, len(data), 24):
        lines.append("    " + ", ".join(str(b) for b in data[k:k + 24]) + ",")
    lines += ["};", "", "}  // namespace", ""]
    return "\n".join(lines)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for folder, what, draw in PLUGINS:
        path = os.path.join(here, folder, folder.lower() + "_icon.h")
        with open(path, "w") as f:
            f.write(header_text(folder, what, ico(draw())))


if __name__ == "__main__":
    main()
