"""A new image from "Nouveau..." (100 x 80, white), a pencil stroke along
image row 5, then "Enregistrer sous..." as the native file, BMP, PNG and GIF
(the type chosen in the file dialog, each option dialog confirmed): Pillow
reads the stroke's index as black and the rest as white, index 255, in the
three flat files."""
import os

from quillet_e2e import run_check

FICHIER_X = 25          # the "Fichier" title in the frame's menu bar
NEW = 1                 # "Nouveau...", from the top
SAVE_AS = 7             # "Enregistrer sous...", from the top (separators skipped)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
MDI_GREY = (128, 128, 128)
WIDTH, HEIGHT = 100, 80
STROKE = [(x, 5) for x in range(2, 12)]


def box_of(image, colour):
    pixels = image.load()
    w, h = image.size
    xs, ys = [], []
    for y in range(h):
        for x in range(w):
            if pixels[x, y] == colour:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def view_box(s, frame):
    """The part of the white image the view shows (its top left is image
    pixel (0, 0)), as frame points; the window may show less than the whole
    image. The first white pixel under the bars is the image's corner; the
    area runs right and down from it while it stays white or black."""
    shot = s.screenshot(frame)
    px = shot.load()
    w, h = shot.size
    first = next((y for y in range(h) if px[w // 2, y] == MDI_GREY), h)
    corner = next(((x, y) for y in range(first, h) for x in range(w) if px[x, y] == WHITE), None)
    if not corner:
        return None
    x0, y0 = corner
    x1 = x0
    while x1 < w and px[x1, y0] in (WHITE, BLACK):
        x1 += 1
    y1 = y0
    while y1 < h and px[x0, y1] in (WHITE, BLACK):
        y1 += 1
    return (x0, y0, x1, y1) if x1 - x0 >= 60 and y1 - y0 >= 40 else None


def press_in_dialog(s, dialog, du_x, du_y):
    """Clicks a point of a dialog given in dialog units (the template's)."""
    s.click(du_x * 7 // 4, du_y * 7 // 4 + 1, window=dialog)


# The OK button's centre of each option dialog, in dialog units.
OK_BUTTONS = {"Nouveau": (155, 15), "Bitmap": (135, 15), "PNG": (150, 15), "GIF": (211, 133)}


def save_as(s, frame, path, type_letter, option_dialog):
    s.click_menu(frame, FICHIER_X, down=SAVE_AS)
    dialog = s.wait_window("Save image")
    # The dialog starts in its name field with the name selected.
    s.type_text(path)
    if type_letter:
        # The "Files of type" list sits at the bottom, left of "Cancel".
        _, _, w, h = s.geometry(dialog)
        s.click(w // 2, h - 23, window=dialog)
        s.key(type_letter, "Return")
        # "Save", above "Cancel" at the right.
        s.click(w - 51, h - 53, window=dialog)
    else:
        s.key("Return")
    if option_dialog:
        s.wait_until(lambda: not s.find_windows("Save image"), "the save dialog closing")
        options = s.wait_window(option_dialog)
        press_in_dialog(s, options, *OK_BUTTONS[option_dialog])
    s.wait_until(lambda: os.path.exists(path) and os.path.getsize(path) > 0, "%s written" % path)
    s.wait_until(lambda: not s.find_windows("Save image"), "the save dialog closing")


def check(s):
    # The new-image dialog starts on the stored size: OK takes it.
    s.write_settings({"startup_disp": 0, "tool_left": 900, "tool_top": 500, "askSave": 0,
                      "defaultbmp_width": WIDTH, "defaultbmp_height": HEIGHT})
    q = s.start()
    frame = s.wait_frame()
    s.click_menu(frame, FICHIER_X, down=NEW)
    dialog = s.wait_window("Nouveau")
    press_in_dialog(s, dialog, *OK_BUTTONS["Nouveau"])
    s.wait_until(lambda: view_box(s, frame) is not None, "the new white image showing")
    left, top, right, bottom = view_box(s, frame)

    # A middle click on the view, which no tool takes, gives it the keyboard.
    s.click(left + 30, top + 15, button=2, window=frame)
    s.key("ctrl+2")
    s.drag(left + STROKE[0][0], top + 5, left + STROKE[-1][0], top + 5, window=frame)
    s.wait_until(lambda: box_of(s.screenshot(frame).crop((left, top, right, bottom)), BLACK) is not None,
                 "the stroke showing")
    q.check_alive()

    files = {}
    for kind, letter, option in (("qlx", None, None), ("bmp", "b", "Bitmap"), ("png", "p", "PNG"),
                                 ("gif", "g", "GIF")):
        files[kind] = os.path.join(s.root, "drawing." + kind)
        save_as(s, frame, files[kind], letter, option)
        q.check_alive()

    from PIL import Image
    for kind in ("bmp", "png", "gif"):
        with Image.open(files[kind]) as im:
            s.check(im.mode == "P" and im.size == (WIDTH, HEIGHT), "%s: mode %s size %r" % (kind, im.mode, im.size))
            palette = im.getpalette()
            colour = lambda i: tuple(palette[3 * i:3 * i + 3])
            for y in range(HEIGHT):
                for x in range(WIDTH):
                    want = BLACK if (x, y) in STROKE else WHITE
                    got = colour(im.getpixel((x, y)))
                    s.check(got == want, "%s: pixel (%d, %d) is %r, not %r" % (kind, x, y, got, want))
            s.check(im.getpixel((0, 0)) == 255, "%s: the blank index is %r, not 255" % (kind, im.getpixel((0, 0))))

    q.check_alive()


if __name__ == "__main__":
    run_check(check)
