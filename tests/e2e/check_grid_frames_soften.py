"""A 160 x 160 BMP opened with "Ouvrir...": the grid tool from the "Outils"
menu makes a uniform grid of 8 and exports it, and a reader of the grid
file's layout finds the lines 8 to 152; the soften tool (Ctrl+8) dragged
along one row of a checkerboard changes pixels under the stroke only; the
frame tool draws a triangle panel, takes "Point" from the drawing colours
(both red) and "Générer" paints: the saved BMP holds one index inside the
triangle and red outside it."""
import os
import struct

from quillet_e2e import run_check

FICHIER_X = 25           # the "Fichier" title in the frame's menu bar
OUTILS_X = 175           # the "Outils" title
OPEN = 3                 # "Ouvrir...", from the top
SAVE_AS = 7              # "Enregistrer sous..." (separators skipped)
GRID_TOOL, FRAME_TOOL = 13, 14   # "Grille" and "Création de cases" in "Outils"
DIALOG_AT = (700, 40)    # where the tools' option dialogs open, beside the frame

WHITE, BLACK, GREY, RED = (255, 255, 255), (0, 0, 0), (128, 128, 128), (255, 0, 0)
SIDE = 160
BAND = range(20, 41)     # the checkerboard rows
STROKE_ROW, STROKE_FROM, STROKE_TO = 30, 12, 50
TRIANGLE = [(20, 60), (140, 60), (80, 150)]


def picture():
    rows = [[GREY] * SIDE for _ in range(SIDE)]
    for y in BAND:
        for x in range(SIDE):
            rows[y][x] = WHITE if (x + y) % 2 else BLACK
    rows[0][0] = RED
    return rows


def bmp8(rows, colours):
    table = list(colours) + [(i, 255 - i, (i * 7) % 256) for i in range(len(colours), 256)]
    index = {c: i for i, c in enumerate(colours)}
    stride = (SIDE + 3) & ~3
    data = b"".join(bytes(index[c] for c in row) + b"\0" * (stride - SIDE) for row in reversed(rows))
    off = 14 + 40 + 1024
    return (struct.pack("<2sIHHI", b"BM", off + len(data), 0, 0, off) +
            struct.pack("<IiiHHIIiiII", 40, SIDE, SIDE, 1, 8, 0, len(data), 2835, 2835, 256, 0) +
            b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in table) + data)


def find(image, colour):
    px = image.load()
    w, h = image.size
    return next(((x, y) for y in range(h) for x in range(w) if px[x, y] == colour), None)


def read_grid(path):
    """The grid block by its layout: size, counts, then the positions."""
    with open(path, "rb") as f:
        data = f.read()
    width, height, nx, ny = struct.unpack_from("<4I", data, 128)
    xs = list(struct.unpack_from("<%dH" % nx, data, 152))
    ys = list(struct.unpack_from("<%dH" % ny, data, 152 + 2 * nx))
    return width, height, xs, ys


def inside_triangle(x, y, margin):
    """Whether (x, y) lies inside the triangle by at least `margin` pixels."""
    (ax, ay), (bx, by), (cx, cy) = TRIANGLE
    def side(px, py, qx, qy):
        length = ((qx - px) ** 2 + (qy - py) ** 2) ** 0.5
        return ((qx - px) * (y - py) - (qy - py) * (x - px)) / length
    d = [side(ax, ay, bx, by), side(bx, by, cx, cy), side(cx, cy, ax, ay)]
    return all(v >= margin for v in d) or all(v <= -margin for v in d)


def check(s):
    s.write_settings({"startup_disp": 0, "tool_left": 900, "tool_top": 500, "askSave": 0,
                      "grid_left": DIALOG_AT[0], "grid_top": DIALOG_AT[1], "grid_editmode": 0,
                      "frame_left": DIALOG_AT[0], "frame_top": DIALOG_AT[1], "frame_editmode": 1,
                      "frame_border": 0, "frame_edge": 0, "frame_masklayer": 0, "frame_newlayer": 0,
                      "intensity_left": DIALOG_AT[0], "intensity_top": DIALOG_AT[1]})
    q = s.start()
    frame = s.wait_frame()
    source = os.path.join(s.root, "board.bmp")
    with open(source, "wb") as f:
        f.write(bmp8(picture(), [WHITE, BLACK, GREY, RED]))

    s.click_menu(frame, FICHIER_X, down=OPEN)
    dialog = s.wait_window("Ouvrir    ")
    s.wait_focus(dialog)
    s.type_text(source)
    s.key("Return", window=dialog)
    s.wait_until(lambda: find(s.screenshot(frame), RED) is not None, "the image showing")
    left, top = find(s.screenshot(frame), RED)

    def at(p):
        fx, fy, _, _ = s.geometry(frame)
        return fx + left + p[0], fy + top + p[1]

    def control(window, template, dlu):
        """The screen point of a dialog unit point of a dialog of `template` size."""
        x, y, w, h = s.geometry(window)
        return x + dlu[0] * w // template[0], y + dlu[1] * h // template[1]

    def press_control(window, template, dlu):
        x, y = control(window, template, dlu)
        s.click(x, y)

    # ---- The grid: uniform 8 x 8, exported ----
    s.click_menu(frame, OUTILS_X, down=GRID_TOOL)
    grid = s.wait_window("Grille")
    s.wait_painted(grid)
    for edit in ((68, 52), (68, 68)):
        press_control(grid, (124, 170), edit)
        s.key("End", "BackSpace", "BackSpace", "BackSpace", window=grid)
        s.type_text("8")
    press_control(grid, (124, 170), (62, 87))     # "Créer une grille uniforme"
    exported = os.path.join(s.root, "lines.qgr")
    press_control(grid, (124, 170), (62, 138))    # "Exporter une grille"
    save = s.wait_window("Save grid")
    s.wait_focus(save)
    s.type_text(exported)
    s.key("Return", window=save)
    s.wait_until(lambda: os.path.exists(exported) and os.path.getsize(exported) >= 152, "the grid file written")
    width, height, xs, ys = read_grid(exported)
    s.check((width, height) == (SIDE, SIDE), "the grid file's size is %r" % ((width, height),))
    s.check(xs == list(range(8, SIDE, 8)) and ys == list(range(8, SIDE, 8)),
            "the grid file's lines are %r and %r" % (xs, ys))
    q.check_alive()

    # ---- Soften along one row of the checkerboard ----
    s.click(*at((5, 5)), button=2)
    s.key("ctrl+8")
    s.wait_window("Intensité")
    x0, y0 = at((STROKE_FROM, STROKE_ROW))
    x1, y1 = at((STROKE_TO, STROKE_ROW))
    s.drag(x0, y0, x1, y1)

    def save_bmp(name):
        path = os.path.join(s.root, name)
        # A click on the empty MDI client gives the frame the activation back
        # from a tool dialog, so that its menu opens at the first click.
        s.click(400, 300, window=frame)
        s.click_menu(frame, FICHIER_X, down=SAVE_AS)
        dialog = s.wait_window("Save image")
        s.wait_focus(dialog)
        s.type_text(path)
        # An image opened from a BMP starts the dialog on the BMP row.
        s.key("Return", window=dialog)
        options = s.wait_window("Bitmap")
        s.key("Return", window=options)
        s.wait_until(lambda: os.path.exists(path) and os.path.getsize(path) > 0, "%s written" % name)
        from PIL import Image
        with Image.open(path) as im:
            return im.convert("RGB").copy(), im.copy()

    softened, _ = save_bmp("softened.bmp")
    want = picture()
    changed = [(x, y) for y in range(SIDE) for x in range(SIDE) if softened.getpixel((x, y)) != want[y][x]]
    s.check(changed, "the soften stroke changed nothing")
    far = [(x, y) for x, y in changed
           if abs(y - STROKE_ROW) > 16 or x < STROKE_FROM - 16 or x > STROKE_TO + 16]
    s.check(not far, "the soften stroke changed pixels away from it: %r" % far[:10])
    q.check_alive()

    # ---- A triangle panel generated with a red ground ----
    s.click_menu(frame, OUTILS_X, down=FRAME_TOOL)
    panels = s.wait_window("Création de cases")
    s.wait_painted(panels)
    red = at((0, 0))
    s.pointer(red[0], red[1], "click", "3")
    s.pointer(red[0], red[1], "keydown", "shift", "click", "3",
         "keyup", "shift")
    press_control(panels, (154, 136), (62, 44))    # the "Point" swatch
    a, b, c = (at(p) for p in TRIANGLE)
    s.drag(a[0], a[1], a[0], a[1], steps=1)
    s.click(*b)
    s.pointer(c[0], c[1], "click", "--repeat", "2", "--delay", "80", "1")
    press_control(panels, (154, 136), (37, 121))   # "Générer"
    s.wait_until(lambda: s.screenshot(frame).getpixel((left + 5, top + 150)) == RED, "the ground pattern showing")
    generated, indexed = save_bmp("generated.bmp")
    pixels = indexed.load()
    inner = {pixels[x, y] for y in range(SIDE) for x in range(SIDE) if inside_triangle(x, y, 2)}
    outer = {generated.getpixel((x, y)) for y in range(SIDE) for x in range(SIDE) if not inside_triangle(x, y, -2)}
    s.check(len(inner) == 1, "the triangle holds indexes %r, not one" % sorted(inner))
    s.check(outer == {RED}, "outside the triangle the colours are %r, not red" % sorted(outer))
    inner_rgb = {generated.getpixel((x, y)) for y in range(SIDE) for x in range(SIDE) if inside_triangle(x, y, 2)}
    s.check(inner_rgb != {RED}, "the triangle is red as its ground")
    q.check_alive()


if __name__ == "__main__":
    run_check(check)
