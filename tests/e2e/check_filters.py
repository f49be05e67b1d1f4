"""A small BMP opened with "Ouvrir...", the drawing colours picked from its
pixels with right clicks (Shift for the secondary), then "Swap Color",
"Contour réhaussé" and "Palette sort " run from the "Filtre    " menu, and
the image saved as BMP: Pillow finds the red row turned yellow, the blue
square ringed in green, and a palette sorted down to the four colours
still used, each pixel keeping its colour."""
import os
import struct

from quillet_e2e import run_check

IMAGE_X = 140           # the "Image" title in the frame's menu bar
FILTRE = 8              # the "Filtre    " popup, the eighth item of "Image"
# Items of "Filtre    " below its first: the plug-ins in file-name order
# (Hemline, Insetline, Rimline, Tintswap, Tonesift).
CONTOUR, SWAP, SORT = 2, 3, 4

WHITE, RED, GREEN, BLUE, YELLOW = (255, 255, 255), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)
SIDE = 160
SQUARE = range(60, 100)
RED_ROW = [(x, 20) for x in range(20, 50)]
YELLOW_DOT, GREEN_DOT = (120, 130), (130, 130)


def picture():
    """The image as rows of colours."""
    rows = [[WHITE] * SIDE for _ in range(SIDE)]
    for y in SQUARE:
        for x in SQUARE:
            rows[y][x] = BLUE
    for x, y in RED_ROW:
        rows[y][x] = RED
    rows[YELLOW_DOT[1]][YELLOW_DOT[0]] = YELLOW
    rows[GREEN_DOT[1]][GREEN_DOT[0]] = GREEN
    return rows


def bmp8(rows, colours):
    """An 8-bit BMP of `rows`; the colours first in the table, every other
    entry a grey of its own (none of them black)."""
    table = list(colours) + [(i, i, i) for i in range(len(colours), 256)]
    index = {c: i for i, c in enumerate(colours)}
    height, width = len(rows), len(rows[0])
    stride = (width + 3) & ~3
    data = b"".join(bytes(index[c] for c in row) + b"\0" * (stride - width) for row in reversed(rows))
    off = 14 + 40 + 1024
    return (struct.pack("<2sIHHI", b"BM", off + len(data), 0, 0, off) +
            struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(data), 2835, 2835, 256, 0) +
            b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in table) + data)


def expected():
    """After the swap (red to yellow) and the outline (blue ringed in green)."""
    rows = picture()
    for x, y in RED_ROW:
        rows[y][x] = YELLOW
    for k in SQUARE:
        for x, y in ((k, SQUARE[0] - 1), (k, SQUARE[-1] + 1), (SQUARE[0] - 1, k), (SQUARE[-1] + 1, k)):
            rows[y][x] = GREEN
    return rows


def find(image, colour):
    px = image.load()
    w, h = image.size
    return next(((x, y) for y in range(h) for x in range(w) if px[x, y] == colour), None)


def run_filter(s, frame, item):
    # Return on the popup opens it; Right would too. Then the item.
    s.click_menu(frame, IMAGE_X, down=FILTRE, then=["Down"] * item + ["Return"])


def check(s):
    s.write_settings({"startup_disp": 0, "tool_left": 900, "tool_top": 500, "askSave": 0})
    q = s.start()
    frame = s.wait_frame()
    source = os.path.join(s.root, "shapes.bmp")
    with open(source, "wb") as f:
        f.write(bmp8(picture(), [WHITE, RED, GREEN, BLUE, YELLOW]))

    s.open_image(frame, source)
    # The view's corner from the first red pixel, the row's first.
    s.wait_until(lambda: find(s.screenshot(frame), RED) is not None, "the image showing")
    rx, ry = find(s.screenshot(frame), RED)
    left, top = rx - RED_ROW[0][0], ry - RED_ROW[0][1]

    def at(p):
        fx, fy, _, _ = s.geometry(frame)
        return str(fx + left + p[0]), str(fy + top + p[1])

    def pick(p, secondary=False):
        x, y = at(p)
        s.pointer(x, y, *(["keydown", "shift", "click", "3", "keyup", "shift"] if secondary else ["click", "3"]))

    # A middle click on the view, which no tool takes, gives it the keyboard;
    # the pencil, as any drawing tool, picks colours with the right button.
    s.click(left + 30, top + 2, button=2, window=frame)
    s.key("ctrl+2")
    pick(RED_ROW[0])
    pick(YELLOW_DOT, secondary=True)
    run_filter(s, frame, SWAP)
    s.wait_until(lambda: find(s.screenshot(frame), RED) is None, "the red row turning yellow")

    pick((SQUARE[0], SQUARE[0]))
    pick(GREEN_DOT, secondary=True)
    run_filter(s, frame, CONTOUR)
    ring = (left + SQUARE[0], top + SQUARE[0] - 1)
    s.wait_until(lambda: s.screenshot(frame).load()[ring] == GREEN, "the square's green ring showing")

    run_filter(s, frame, SORT)
    sort = s.wait_window("Palette sort \\(v0.06\\)")
    s.key("Return", window=sort)
    s.wait_until(lambda: not s.find_windows("Palette sort \\(v0.06\\)"), "the palette sort dialog closing")
    q.check_alive()

    saved = os.path.join(s.root, "filtered.bmp")
    s.save_image_as(frame, saved, "b", "Bitmap")

    from PIL import Image
    with Image.open(saved) as im:
        s.check(im.mode == "P" and im.size == (SIDE, SIDE), "mode %s, size %r" % (im.mode, im.size))
        palette = im.getpalette()[:768]
        entries = [tuple(palette[3 * i:3 * i + 3]) for i in range(256)]
        rgb = im.convert("RGB")
        want = expected()
        for y in range(SIDE):
            for x in range(SIDE):
                s.check(rgb.getpixel((x, y)) == want[y][x],
                        "pixel (%d, %d) is %r, not %r" % (x, y, rgb.getpixel((x, y)), want[y][x]))
        kept = sorted(set(e for e in entries if e != (0, 0, 0)))
        s.check(kept == sorted({WHITE, GREEN, BLUE, YELLOW}),
                "the sorted palette keeps %r, not the four colours in use" % (kept,))
    q.check_alive()


if __name__ == "__main__":
    run_check(check)
