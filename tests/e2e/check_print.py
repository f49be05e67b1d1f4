"""An image of four coloured bands opened with "Ouvrir...", then "Imprimer
l'image..." from the "Fichier" menu and the print dialog answered with
Return ("Imprimer"). With no printer the page goes to a PDF file in the
scratch home; pdftoppm renders it, and the bands show across the whole page
width, in order and of equal widths, centred from top to bottom: the
image fitted to the page as the dialog placed it."""
import os
import shutil
import struct
import subprocess

from quillet_e2e import Skip, run_check, view_box

FICHIER_X = 25   # the "Fichier" title in the frame's menu bar
PRINT = 11       # "Imprimer l'image...", from the top
BANDS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)]
BAND_WIDTH, HEIGHT = 40, 80
WIDTH = BAND_WIDTH * len(BANDS)
DPI = 40


def bmp8():
    """An 8-bit BMP of vertical bands, one palette index each."""
    stride = (WIDTH + 3) & ~3
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in BANDS)
    table += b"\0" * (4 * (256 - len(BANDS)))
    row = bytes(x // BAND_WIDTH for x in range(WIDTH)) + b"\0" * (stride - WIDTH)
    rows = row * HEIGHT
    off = 14 + 40 + len(table)
    return (struct.pack("<2sIHHI", b"BM", off + len(rows), 0, 0, off) +
            struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 0, len(rows), 2835, 2835, 256, 0) +
            table + rows)


def box_near(image, colour, within=48):
    """The bounding box (right and bottom excluded) of the pixels within
    `within` of `colour` on every channel, or None: the page's picture passes
    through the PDF's image compression, which moves colours a little."""
    pixels = image.load()
    w, h = image.size
    xs, ys = [], []
    for y in range(h):
        for x in range(w):
            if all(abs(a - b) <= within for a, b in zip(pixels[x, y], colour)):
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def pdf_files(folder):
    found = []
    for here, _, names in os.walk(folder):
        found += [os.path.join(here, n) for n in names if n.lower().endswith(".pdf")]
    return found


def whole_pdf(path):
    """True once the file ends with the PDF end mark (the writer is done)."""
    try:
        with open(path, "rb") as f:
            f.seek(0, os.SEEK_END)
            f.seek(max(0, f.tell() - 64))
            return b"%%EOF" in f.read()
    except OSError:
        return False


def check(s):
    if not shutil.which("pdftoppm"):
        raise Skip("pdftoppm is missing")
    s.write_settings({"startup_disp": 0, "tool_left": 900, "tool_top": 500})
    picture = os.path.join(s.root, "bands.bmp")
    with open(picture, "wb") as f:
        f.write(bmp8())
    q = s.start()
    frame = s.wait_frame()
    s.open_image(frame, picture)
    s.wait_until(lambda: view_box(s.screenshot(frame), BANDS, (WIDTH, HEIGHT)) is not None, "the image showing")

    s.click_menu(frame, FICHIER_X, down=PRINT)
    dialog = s.wait_window("Imprimer l'image")
    s.wait_painted(dialog)
    s.key("Return", window=dialog)
    s.wait_until(lambda: not s.find_windows("Imprimer l'image"), "the print dialog closing")
    s.wait_until(lambda: any(whole_pdf(p) for p in pdf_files(s.home)), "the PDF file written in the home")
    q.check_alive()
    pdfs = pdf_files(s.home)
    s.check(len(pdfs) == 1, "one PDF file expected, found %r" % pdfs)

    page = os.path.join(s.root, "page")
    subprocess.run(["pdftoppm", "-r", str(DPI), "-png", "-singlefile", pdfs[0], page], check=True, timeout=60)
    shot = s.read_image(page + ".png").convert("RGB")
    width, height = shot.size
    boxes = [box_near(shot, colour) for colour in BANDS]
    s.check(all(boxes), "every band shows on the page: %r" % boxes)
    # Fitted to the page: 2:1, the full width, centred from top to bottom.
    tolerance = 3
    want_height = width * HEIGHT // WIDTH
    want_top = (height - want_height) // 2
    s.check(abs(boxes[0][0]) <= tolerance and abs(boxes[-1][2] - width) <= tolerance,
            "the bands run %d to %d across a page %d wide" % (boxes[0][0], boxes[-1][2], width))
    for i, (left, top, right, bottom) in enumerate(boxes):
        s.check(abs(top - want_top) <= tolerance and abs(bottom - (want_top + want_height)) <= tolerance,
                "band %d runs %d to %d down a page %d high, not %d to %d" %
                (i, top, bottom, height, want_top, want_top + want_height))
        want_left = width * i // len(BANDS)
        s.check(abs(left - want_left) <= tolerance and abs(right - (want_left + width // len(BANDS))) <= tolerance,
                "band %d runs %d to %d, not from %d" % (i, left, right, want_left))
    # Nothing of the picture outside its rectangle: white above and below.
    above = shot.crop((0, 0, width, max(1, want_top - tolerance)))
    below = shot.crop((0, min(height - 1, want_top + want_height + tolerance), width, height))
    s.check(all(min(p) >= 250 for part in (above, below) for p in part.getdata()),
            "the page is not white above and below the picture")
    q.check_alive()


if __name__ == "__main__":
    run_check(check)
