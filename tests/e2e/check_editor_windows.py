"""The editor windows on a new image (200 x 150, white): a Shift-drag in the
palette window swaps index 255 (white) with index 3, the layer window adds a
layer and renames it "encre" in its properties, the brush draws with pen
shape 15 on it; the palette window's "Copier" puts a bitmap with the layer's
colours on the clipboard. Saved as the native file, closed and opened
again: two layers, the top one "encre", index 3 white, and the canvas shows
what it showed before."""
import io
import os
import struct
import subprocess

from quillet_e2e import run_check, view_box

FICHIER_X, CALQUES_X, AFFICHAGE_X = 25, 286, 348   # titles in the frame's menu bar
NEW = 1                                             # "Nouveau...", from the top
LAYERS = 1                                          # "Afficher le menu des calques"
PALETTE = 4                                         # "Palette" in "Affichage"
PALETTE_EDITION_X = 75                              # "Edition" in the palette window's menu bar
WIDTH, HEIGHT = 200, 150
WHITE = (255, 255, 255)
# The palette grid: 16 x 16 cells of 16 x 12 pixels under the window's menu bar.
GRID_X, GRID_Y, CELL_W, CELL_H = 2, 21, 16, 12


def cell(index):
    return GRID_X + CELL_W * (index % 16) + CELL_W // 2, GRID_Y + CELL_H * (index // 16) + CELL_H // 2


def white_view(s, frame):
    """The part of the white image the view shows, as frame points."""
    return view_box(s.screenshot(frame), (WHITE,), (150, 100))


def layers_of(path):
    """(name, ...) of the layers of a native file, bottom first, and its palette."""
    with open(path, "rb") as f:
        data = f.read()
    flags, _, _, count = struct.unpack_from("<IiiI", data, 132)
    at = 160
    palette = []
    if flags & 1:
        palette = [tuple(data[at + 4 * i + k] for k in (2, 1, 0)) for i in range(256)]
        at += 1024
    names = []
    for _ in range(count):
        size, rflags, _, _, mask_bytes, _, pixel_bytes = struct.unpack_from("<IIiiIiI", data, at)
        names.append(data[at + 32:at + 96].split(b"\0")[0].decode())
        at += size + pixel_bytes + (mask_bytes if rflags & 1 else 0)
    return names, palette


def check(s):
    s.write_settings({"startup_disp": 0, "askSave": 0, "tool_left": 0, "tool_top": 530,
                      "pal_left": 690, "pal_top": 0, "layer_left": 690, "layer_top": 330,
                      "defaultbmp_width": WIDTH, "defaultbmp_height": HEIGHT})
    q = s.start()
    frame = s.wait_frame()
    s.click_menu(frame, FICHIER_X, down=NEW)
    dialog = s.wait_window("Nouveau")
    s.key("Return", window=dialog)
    s.wait_until(lambda: white_view(s, frame) is not None, "the new white image showing")
    s.click_menu(frame, AFFICHAGE_X, down=PALETTE)
    palette = s.wait_window("Palette")
    s.click_menu(frame, CALQUES_X, down=LAYERS)
    layers = s.wait_window("Calques")

    # Shift-drag from white (255) to index 3 in the palette grid.
    px, py, _, _ = s.geometry(palette)
    (x0, y0), (x1, y1) = cell(255), cell(3)
    s._x("xdotool", "mousemove", "--sync", str(px + x0), str(py + y0), "keydown", "shift", "mousedown", "1")
    for k in range(1, 5):
        s._x("xdotool", "mousemove", "--sync", str(px + x0 + (x1 - x0) * k // 4), str(py + y0 + (y1 - y0) * k // 4))
    s._x("xdotool", "mouseup", "1", "keyup", "shift")
    s.wait_until(lambda: s.screenshot(palette).load()[x1, y1] == WHITE, "index 3 turning white")

    # "Nouveau Calque", then "Propriétés": the name has the keyboard,
    # selected, and takes what is typed as it is typed.
    # The buttons sit in a bar 34 dialog units high at the bottom of the
    # window, whose client area is 196 x 200 units: a unit's size in pixels
    # follows the dialog font.
    _, _, lw, lh = s.geometry(layers)
    ux, uy = lw / 196.0, lh / 200.0
    bar_top = lh - 34 * uy
    s.click(int(35 * ux), int(bar_top + 9 * uy), window=layers)    # "Nouveau Calque", units 2 to 68
    s.click(int(30 * ux), int(bar_top + 25 * uy), window=layers)   # "Propriétés", units 2 to 58
    s.wait_window("Propriétés")
    s.type_text("encre")

    # Index 1 from the palette (0, black, is the new layer's see-through
    # colour); then the brush with pen shape 15 (Ctrl+Page up steps the
    # shape, up to 15).
    s.click(*cell(1), window=palette)
    left, top, right, bottom = white_view(s, frame)
    s.click(left + 150, top + 120, button=2, window=frame)
    s.key(*(["ctrl+Prior"] * 20 + ["ctrl+3"]))
    s.drag(left + 30, top + 75, left + 170, top + 75, window=frame)
    s.wait_until(lambda: s.screenshot(frame).load()[left + 100, top + 75] != WHITE, "the stroke showing")
    shown = s.screenshot(frame).crop((left, top, right, bottom))
    thick = sum(1 for y in range(shown.size[1]) if shown.getpixel((100, y)) != WHITE)
    s.check(thick >= 10, "the stroke of pen shape 15 is %d pixels thick" % thick)

    # The palette window's "Copier": a bitmap in the layer's colours.
    s.click_menu(palette, PALETTE_EDITION_X, down=1)
    from PIL import Image

    def copied():
        r = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/bmp", "-o"], env=s.env(),
                           capture_output=True, timeout=30)
        return r.stdout if r.returncode == 0 and r.stdout[:2] == b"BM" else None
    s.wait_until(lambda: copied() is not None, "the palette on the clipboard")
    with Image.open(io.BytesIO(copied())) as im:
        colours = im.getpalette()
        s.check(tuple(colours[9:12]) == WHITE and tuple(colours[765:768]) != WHITE,
                "the copied palette has %r at 3 and %r at 255" % (tuple(colours[9:12]), tuple(colours[765:768])))

    path = os.path.join(s.root, "layers.qlx")
    s.save_image_as(frame, path)
    names, colours = layers_of(path)
    s.check(names == ["Calque01", "encre"], "the saved layers are %r" % (names,))
    s.check(colours[3] == WHITE, "index 3 is %r in the saved palette" % (colours[3],))

    s.close_image(frame)
    s.wait_until(lambda: white_view(s, frame) is None, "the image closing")
    s.open_image(frame, path)
    s.wait_until(lambda: white_view(s, frame) is not None, "the native file showing again")
    again = s.screenshot(frame).crop(white_view(s, frame))
    s.check(again.size == shown.size and list(again.getdata()) == list(shown.getdata()),
            "the reopened image does not show as it was drawn")
    q.check_alive()


if __name__ == "__main__":
    run_check(check)
