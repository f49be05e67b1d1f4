"""A French user prints with no printer, under a window manager.

An image of four coloured bands is opened and "Imprimer l'image..." chosen
from the "Fichier" menu. In the print dialog the "Source:" list is opened
(F4) and Return pressed in it: the list closes and the dialog stays. The picture
in the preview is dragged down and its bottom-right corner dragged up and
left. "Imprimer" asks where to write the PDF: the path of a file that is
already there is typed, and the toolkit's question whether to replace it is
answered with "o", the shortcut of its French "Oui" button. The program
then says where the page went. pdfimages takes the page image out of the
PDF without loss: it holds exactly the picture's four colours and the
paper's white, and the picture sits on the page where the preview showed
it after the drags."""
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
WHITE = (255, 255, 255)
A4 = 3507 / 2480   # the page's height over its width at 300 dpi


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


def picture_box(image):
    """Bounding box (right and bottom excluded) of the band colours, or None."""
    pixels = image.load()
    w, h = image.size
    xs, ys = [], []
    for y in range(h):
        for x in range(w):
            if pixels[x, y] in BANDS:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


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
    for tool in ("pdfimages", "openbox"):
        if not shutil.which(tool):
            raise Skip("%s is missing" % tool)
    # A French desktop; whether or not the C library has that locale, the
    # toolkit takes its language from here.
    os.environ["LANG"] = "fr_FR.UTF-8"
    os.environ.pop("LC_ALL", None)
    os.environ.pop("LC_MESSAGES", None)
    os.environ.pop("LANGUAGE", None)
    s.write_settings({"startup_disp": 0, "tool_left": 900, "tool_top": 500})
    picture = os.path.join(s.root, "bands.bmp")
    with open(picture, "wb") as f:
        f.write(bmp8())
    pdf = os.path.join(s.root, "page.pdf")
    with open(pdf, "wb") as f:
        f.write(b"an older file")
    q = s.start()
    frame = s.wait_frame()
    s.open_image(frame, picture)
    s.wait_until(lambda: view_box(s.screenshot(frame), BANDS, (WIDTH, HEIGHT)) is not None, "the image showing")

    s.click_menu(frame, FICHIER_X, down=PRINT)
    dialog = s.wait_window("Imprimer l'image")
    s.wait_until(lambda: picture_box(s.screenshot(dialog)) is not None, "the preview showing the picture")
    fitted = picture_box(s.screenshot(dialog))

    # Return in the open "Source:" list closes the list, not the dialog. The
    # list is the first control, which has the keyboard; F4 opens it.
    s.wait_focus(dialog)
    s.key("F4")
    s.key("Return")

    # The fitted picture spans the page's width, centred from top to bottom:
    # that gives the page in the preview.
    left, right = fitted[0], fitted[2]
    page_w = right - left
    page_h = page_w * A4
    page_top = (fitted[1] + fitted[3]) / 2 - page_h / 2
    # Move it down by 20 pixels, then pull its bottom-right corner up and in.
    mid_x, mid_y = (fitted[0] + fitted[2]) // 2, (fitted[1] + fitted[3]) // 2
    s.drag(mid_x, mid_y, mid_x, mid_y + 20, window=dialog)
    s.wait_until(lambda: picture_box(s.screenshot(dialog))[1] >= fitted[1] + 15, "the picture moving down")
    moved = picture_box(s.screenshot(dialog))
    s.drag(moved[2], moved[3], moved[2] - 30, moved[3] - 12, window=dialog)
    s.wait_until(lambda: picture_box(s.screenshot(dialog))[2] <= moved[2] - 20, "the corner moving")
    placed = picture_box(s.screenshot(dialog))
    s.check(placed[2] - placed[0] < moved[2] - moved[0] and placed[3] - placed[1] < moved[3] - moved[1],
            "the picture got smaller: %r from %r" % (placed, moved))
    s.check(s.find_windows("Imprimer l'image") == [dialog] and not s.find_windows("Print to PDF"),
            "Return in the list left the print dialog open")
    want = ((placed[0] - left) / page_w, (placed[1] - page_top) / page_h,
            (placed[2] - left) / page_w, (placed[3] - page_top) / page_h)

    # "Imprimer" (the default button) asks for the PDF file.
    s.key("Return", window=dialog)
    ask = s.wait_window("Print to PDF")
    s.wait_focus(ask)
    s.type_text(pdf)
    s.key("Return", window=ask)
    # The file is there: the toolkit asks, in French, whether to replace it.
    s.wait_until(lambda: len(s.find_windows("Print to PDF")) >= 2, "the question whether to replace the file")
    s.key("o")
    s.wait_until(lambda: not s.find_windows("Print to PDF"), "the save dialog closing")
    # The program says where the page went; OK closes the box.
    told = s.wait_window("Imprimer l'image")
    s.wait_until(lambda: whole_pdf(pdf), "the PDF written")
    s.key("Return", window=told)
    s.wait_until(lambda: not s.find_windows("Imprimer l'image"), "the box closing")
    q.check_alive()

    out = os.path.join(s.root, "img")
    subprocess.run(["pdfimages", "-png", pdf, out], check=True, timeout=60)
    images = sorted(n for n in os.listdir(s.root) if n.startswith("img-") and n.endswith(".png"))
    s.check(len(images) == 1, "one page image, found %r" % images)
    page = s.read_image(os.path.join(s.root, images[0])).convert("RGB")
    colours = sorted(c for _, c in page.getcolors(maxcolors=1 << 16))
    s.check(colours == sorted(BANDS + [WHITE]), "the page holds the picture's colours and white: %r" % colours[:12])
    pw, ph = page.size
    got = picture_box(page)
    where = (got[0] / pw, got[1] / ph, got[2] / pw, got[3] / ph)
    # The preview is about 100 pixels wide: a pixel there is 1 % of the page.
    s.check(all(abs(a - b) <= 0.02 for a, b in zip(where, want)),
            "the picture is at %r of the page, the preview showed %r" % (where, want))
    q.check_alive()


if __name__ == "__main__":
    run_check(check, wm=True)
