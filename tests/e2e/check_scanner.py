"""Scanner import with the test scanner beside the stand-in source manager:
"Sélection du scanner par défaut..." then "Importer une image à partir d'un
scanner..." from the "Fichier" menu. The scanned picture (an 8-bit BMP the
check made, handed over by the test scanner) opens as a new untitled image;
saved as BMP with "Enregistrer sous...", Pillow reads the same pixels and
colours back."""
import os
import struct

from quillet_e2e import Skip, run_check, view_box

FICHIER_X = 25   # the "Fichier" title in the frame's menu bar
IMPORT, SELECT = 4, 3   # from the bottom of "Fichier"
COLOURS = [(200, 30, 30), (30, 160, 60), (40, 60, 220), (250, 220, 40)]
WIDTH, HEIGHT = 96, 64


def index_at(x, y):
    """Four blocks, one colour each, and a diagonal from the top left in the
    next colour: any flip or shift shows."""
    return (x * 2 // WIDTH + 2 * (y * 2 // HEIGHT) + (1 if x == y else 0)) % 4


def bmp8():
    stride = (WIDTH + 3) & ~3
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in COLOURS)
    table += b"\0" * (4 * (256 - len(COLOURS)))
    rows = b"".join(bytes(index_at(x, y) for x in range(WIDTH)) + b"\0" * (stride - WIDTH)
                    for y in reversed(range(HEIGHT)))   # bottom-up
    off = 14 + 40 + len(table)
    return (struct.pack("<2sIHHI", b"BM", off + len(rows), 0, 0, off) +
            struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 0, len(rows), 2835, 2835, 256, 0) +
            table + rows)


def check(s):
    folder = os.path.dirname(s.program)
    sources = os.path.join(folder, "twain_test_sources")
    if not os.path.exists(os.path.join(folder, "TWAIN_32.DLL")) or not os.path.isdir(sources):
        raise Skip("the stand-in source manager or the test scanner is not built")
    picture = os.path.join(s.root, "scanned.bmp")
    with open(picture, "wb") as f:
        f.write(bmp8())
    os.environ["QL_TWAIN_SOURCES"] = sources
    os.environ["QL_TEST_SOURCE_BMP"] = picture
    os.environ.pop("QL_WINDOWS_DIR", None)
    s.write_settings({"startup_disp": 0, "tool_left": 900, "tool_top": 500, "askSave": 0})
    q = s.start()
    frame = s.wait_frame()

    # The stand-in manager has no selection dialog: the test scanner is
    # confirmed as the default, and nothing opens.
    s.click_menu(frame, FICHIER_X, up=SELECT)
    q.check_alive()
    s.click_menu(frame, FICHIER_X, up=IMPORT)
    s.wait_until(lambda: view_box(s.screenshot(frame), COLOURS, (WIDTH // 2, HEIGHT // 2)) is not None,
                 "the scanned image showing")
    q.check_alive()

    saved = os.path.join(s.root, "scanned-saved.bmp")
    s.save_image_as(frame, saved, "b", "Bitmap")
    from PIL import Image
    with Image.open(saved) as im:
        s.check(im.mode == "P" and im.size == (WIDTH, HEIGHT), "mode %s size %r" % (im.mode, im.size))
        palette = im.getpalette()
        for y in range(HEIGHT):
            for x in range(WIDTH):
                i = im.getpixel((x, y))
                got = tuple(palette[3 * i:3 * i + 3])
                want = COLOURS[index_at(x, y)]
                s.check(got == want, "pixel (%d, %d) is %r, not %r" % (x, y, got, want))
    q.check_alive()


if __name__ == "__main__":
    run_check(check)
