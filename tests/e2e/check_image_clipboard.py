"""Images to and from other programs through the clipboard. A BMP opened
from the command line gets a short pencil line, then Ctrl+C: xclip reads the
clipboard as a BMP with our palette and indexes and as a PNG with our
colours. Then images put by xclip (a Pillow 24-bit PNG, a Pillow palette
PNG, a netpbm 4-bit BMP) are pasted with Ctrl+V, left in place by choosing
the pencil, and saved with Ctrl+S: the saved BMP holds each pasted image at
the top left and the old picture elsewhere. Last, a netpbm 4-bit BMP goes
through the album's "Coller" and back into the image, and is saved too."""
import io
import os
import struct
import subprocess

from quillet_e2e import box_of, run_check

BLACK = (0, 0, 0)
GREEN = (0, 200, 0)
WHITE = (255, 255, 255)
RED = (255, 0, 0)
BLUE = (0, 0, 255)
PALETTE = [BLACK, GREEN, WHITE, RED, BLUE]
WIDTH, HEIGHT = 40, 30
DOT = (16, 3)   # white in the opened image
PENCIL_AT = (12, 9)  # the image window shows only its top left at first
EDITION_X = 75      # menu titles in the frame's menu bar
AFFICHAGE_X = 348
ALBUM_ITEM = 7      # "Album" in "Affichage", from the top
ALBUM_PASTE_ITEM = 11  # "Coller dans le presse-papier" in "Edition"


def bmp8(width, height, palette, index, dot, dot_index):
    """An 8-bit BMP filled with one palette index but for one pixel."""
    stride = (width + 3) & ~3
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    table += b"\0" * (4 * (256 - len(palette)))
    pixels = bytearray((bytes([index]) * width + b"\0" * (stride - width)) * height)
    pixels[(height - 1 - dot[1]) * stride + dot[0]] = dot_index
    rows = bytes(pixels)
    off = 14 + 40 + len(table)
    return (struct.pack("<2sIHHI", b"BM", off + len(rows), 0, 0, off) +
            struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(rows), 2835, 2835, 256, 0) +
            table + rows)


def xclip_out(s, mime):
    r = subprocess.run(["xclip", "-selection", "clipboard", "-t", mime, "-o"], env=s.env(),
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30)
    return r.stdout if r.returncode == 0 else b""


def xclip_in(s, mime, path):
    subprocess.run(["xclip", "-selection", "clipboard", "-t", mime, "-i", path], env=s.env(),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30, check=True)


def opened(data):
    from PIL import Image
    try:
        im = Image.open(io.BytesIO(data))
        im.load()
        return im
    except Exception:
        return None


def clipboard_images(s):
    """Pillow 24-bit PNG, Pillow palette PNG and netpbm 4-bit BMP, each with
    the pixels they should leave at the top left."""
    from PIL import Image
    made = []
    rgb = Image.new("RGB", (6, 4), RED)
    rgb.putpixel((2, 1), WHITE)
    path = os.path.join(s.root, "rgb.png")
    rgb.save(path)
    made.append(("24-bit PNG", "image/png", path, {(0, 0): RED, (2, 1): WHITE, (5, 3): RED}, (6, 4)))

    pal = Image.new("P", (5, 3), 0)
    pal.putpalette(list(BLUE) + list(GREEN) + list(WHITE))
    pal.putpixel((1, 1), 2)
    path = os.path.join(s.root, "palette.png")
    pal.save(path)
    made.append(("palette PNG", "image/png", path, {(0, 0): BLUE, (1, 1): WHITE, (4, 2): BLUE}, (5, 3)))

    ppm = os.path.join(s.root, "four.ppm")
    with open(ppm, "wb") as f:
        rows = [[GREEN] * 7 for _ in range(5)]
        rows[2][3] = RED
        rows[4][6] = BLACK
        f.write(b"P6 7 5 255\n" + b"".join(bytes(c) for row in rows for c in row))
    path = os.path.join(s.root, "four.bmp")
    with open(path, "wb") as out:
        subprocess.run(["ppmtobmp", "-bpp", "4", ppm], stdout=out, stderr=subprocess.DEVNULL, timeout=30,
                       check=True)
    made.append(("netpbm 4-bit BMP", "image/bmp", path, {(0, 0): GREEN, (3, 2): RED, (6, 4): BLACK}, (7, 5)))
    return made


def check(s):
    s.write_settings({"startup_disp": 0, "tool_left": 900, "tool_top": 500, "DecTo8": 0, "DecTo8Ask": 0,
                      "askSave": 0, "scrap_left": 700, "scrap_top": 0})
    picture = os.path.join(s.root, "picture.bmp")
    with open(picture, "wb") as f:
        f.write(bmp8(WIDTH, HEIGHT, PALETTE, 1, DOT, 2))
    q = s.start(picture)
    frame = s.wait_frame()
    s.wait_until(lambda: box_of(s.screenshot(frame), GREEN) is not None, "the image showing")
    view = box_of(s.screenshot(frame), GREEN)

    # A short pencil line in the primary colour, then Ctrl+C.
    s.click(view[0] + 2, view[1] + 2, button=2, window=frame)
    s.key("ctrl+2")
    s.drag(view[0] + PENCIL_AT[0], view[1] + PENCIL_AT[1], view[0] + PENCIL_AT[0] + 3, view[1] + PENCIL_AT[1],
           window=frame)
    s.wait_until(lambda: s.screenshot(frame).getpixel((view[0] + PENCIL_AT[0], view[1] + PENCIL_AT[1])) == BLACK,
                 "the pencil dot showing")
    s.key("ctrl+c")
    bmp = []
    s.wait_until(lambda: bmp.append(opened(xclip_out(s, "image/bmp"))) or (bmp[-1] and bmp[-1].size ==
                                                                          (WIDTH, HEIGHT)),
                 "the copied image on the clipboard as a BMP")
    im = bmp[-1]
    s.check(im.mode == "P", "the clipboard BMP is %s, not indexed" % im.mode)
    palette = im.getpalette()[:3 * len(PALETTE)]
    s.check(palette == [v for c in PALETTE for v in c], "the clipboard BMP's palette is %r" % (palette,))
    s.check(im.getpixel((0, 0)) == 1 and im.getpixel(DOT) == 2 and im.getpixel(PENCIL_AT) == 0,
            "the clipboard BMP's indexes are %r" % ([im.getpixel(p) for p in ((0, 0), DOT, PENCIL_AT)],))
    png = opened(xclip_out(s, "image/png"))
    s.check(png is not None, "the clipboard offers no PNG")
    png = png.convert("RGB")
    s.check(png.size == (WIDTH, HEIGHT) and png.getpixel((0, 0)) == GREEN and png.getpixel(DOT) == WHITE and
            png.getpixel(PENCIL_AT) == BLACK, "the clipboard PNG's colours are wrong")

    # Images of other programs pasted with Ctrl+V and saved.
    for name, mime, path, expected, size in clipboard_images(s):
        xclip_in(s, mime, path)
        s.key("ctrl+v")
        first = list(expected.items())[1]
        shown = (view[0] + first[0][0], view[1] + first[0][1])
        s.wait_until(lambda: s.screenshot(frame).getpixel(shown) == first[1], "the %s pasted" % name)
        # Another tool leaves the pasted image in place.
        s.key("ctrl+3")
        s.key("ctrl+2")
        before = os.stat(picture).st_mtime_ns
        s.key("ctrl+s")
        bitmap = s.wait_window("Bitmap")
        s.key("Return", window=bitmap)
        s.wait_until(lambda: os.stat(picture).st_mtime_ns != before, "the %s saved" % name)
        s.wait_until(lambda: not s.find_windows("^Bitmap$"), "the Bitmap dialog closing")
        saved = []
        s.wait_until(lambda: saved.append(opened(open(picture, "rb").read())) or saved[-1] is not None,
                     "the saved file readable")
        saved_rgb = saved[-1].convert("RGB")
        for (x, y), colour in expected.items():
            s.check(saved_rgb.getpixel((x, y)) == colour, "%s: saved pixel (%d, %d) is %r, not %r" %
                    (name, x, y, saved_rgb.getpixel((x, y)), colour))
        s.check(saved_rgb.getpixel(DOT) == WHITE and saved_rgb.getpixel(PENCIL_AT) == BLACK and
                saved_rgb.getpixel((size[0] + 1, size[1] + 1)) in (GREEN, RED, BLUE),
                "%s: the saved picture lost its old pixels" % name)

    # The album's "Coller" takes a palette image from the clipboard; the
    # image window's "Coller dans le presse-papier" pastes the album's entry.
    ppm = os.path.join(s.root, "album.ppm")
    with open(ppm, "wb") as f:
        rows = [[BLUE] * 4 for _ in range(3)]
        rows[1][2] = WHITE
        f.write(b"P6 4 3 255\n" + b"".join(bytes(c) for row in rows for c in row))
    path = os.path.join(s.root, "album.bmp")
    with open(path, "wb") as out:
        subprocess.run(["ppmtobmp", "-bpp", "4", ppm], stdout=out, stderr=subprocess.DEVNULL, timeout=30,
                       check=True)
    xclip_in(s, "image/bmp", path)
    # The frame has the keyboard again once the save's dialog is gone.
    s.wait_focus(frame)
    s.click_menu(frame, AFFICHAGE_X, down=ALBUM_ITEM)
    album = s.wait_window("Album")
    s.wait_painted(album)
    _, _, aw, ah = s.geometry(album)
    # "Coller" sits at (132, 24) and is 50 x 14 in the album's 188 x 206 dialog units.
    s.click(aw * 157 // 188, ah * 31 // 206, window=album)
    s.wait_until(lambda: box_of(s.screenshot(album), BLUE) is not None, "the album showing its pasted entry")
    s.click_menu(frame, EDITION_X, down=ALBUM_PASTE_ITEM)
    s.wait_until(lambda: s.screenshot(frame).getpixel((view[0] + 2, view[1] + 1)) == WHITE, "the album entry pasted")
    s.key("ctrl+3")
    s.key("ctrl+2")
    before = os.stat(picture).st_mtime_ns
    s.key("ctrl+s")
    bitmap = s.wait_window("Bitmap")
    s.key("Return", window=bitmap)
    s.wait_until(lambda: os.stat(picture).st_mtime_ns != before, "the album entry saved")
    saved = []
    s.wait_until(lambda: saved.append(opened(open(picture, "rb").read())) or saved[-1] is not None,
                 "the saved file readable")
    saved_rgb = saved[-1].convert("RGB")
    got = [saved_rgb.getpixel(p) for p in ((0, 0), (2, 1), (3, 2), (6, 4))]
    s.check(got == [BLUE, WHITE, BLUE, BLACK], "album paste: saved pixels %r" % (got,))
    q.check_alive()


if __name__ == "__main__":
    run_check(check)
