"""The shape tool in the real program, on a white BMP opened with
"Ouvrir...": "Outil Forme" from the "Outils" menu, "Nouveau", a speech
bubble dragged out over the image (red fill, black outline); "Modifier", a
click on the bubble and "Insérer du texte", where "Bonjour é" is typed in
blue; saved as the native file, whose shape chunk (read from the file layout
alone) holds the bubble with its bounds, colours and text. Then "à un
calque" paints the bubble into a new layer; saved as BMP, Pillow finds the
fill, the outline and the text, all inside the dragged box, and the rest of
the picture white."""
import ctypes
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from quillet_e2e import box_of, run_check  # noqa: E402
from read_qlx_shapes import read_file  # noqa: E402

FICHIER_X = 25           # the "Fichier" title in the frame's menu bar
OUTILS_X = 175           # the "Outils" title
OPEN = 3                 # "Ouvrir...", from the top
SHAPE_TOOL = 15          # "Outil Forme ( ex: Bulle BD )", the last built-in tool of "Outils"
DIALOG_AT = (700, 40)    # where SHAPE_DIALOG opens, beside the frame
TEXT_AT = (600, 330)     # and SHAPE_TEXT_DIALOG

WHITE, BLACK, RED, BLUE, GREEN = (255, 255, 255), (0, 0, 0), (255, 0, 0), (0, 0, 255), (0, 160, 0)
COLOURS = [BLACK, WHITE, RED, BLUE, GREEN]
W, H = 200, 140
BOX = (20, 20, 180, 120)   # the drag: from (left, top) to (right, bottom)
TEXT = "Bonjour é"

# Dialog templates (dialog units) and the centres of the controls used.
SHAPE_DIALOG = (204, 166)
MODIFY, CREATE = (104, 9), (150, 9)
INSERT_TEXT, TO_LAYER = (168, 137), (171, 153)
TEXT_DIALOG = (210, 186)
OK = (134, 173)


def bmp8(width, height):
    """A white picture with a green mark at (0, 0) that finds the view."""
    table = COLOURS + [(i, 255 - i, (i * 7) % 256) for i in range(len(COLOURS), 256)]
    stride = (width + 3) & ~3
    rows = []
    for y in range(height):
        row = bytes([4 if (x, y) == (0, 0) else 1 for x in range(width)])
        rows.append(row + b"\0" * (stride - width))
    data = b"".join(reversed(rows))
    off = 14 + 40 + 1024
    return (struct.pack("<2sIHHI", b"BM", off + len(data), 0, 0, off) +
            struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(data), 2835, 2835, 256, 0) +
            b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in table) + data)


def map_keysym(display, keysym):
    """Gives `keysym` a free keycode of the X server for good, as a keyboard
    that has the key would. xdotool otherwise binds a scratch keycode only
    while it types the character and takes it back at once; a program that
    reads the keymap after that (a loaded machine) never sees the character."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
    x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                           ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        return False
    low, high, per = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
    x11.XDisplayKeycodes(dpy, ctypes.byref(low), ctypes.byref(high))
    count = high.value - low.value + 1
    syms = x11.XGetKeyboardMapping(dpy, low.value, count, ctypes.byref(per))
    free = None
    for k in range(count - 1, -1, -1):
        if all(syms[k * per.value + i] == 0 for i in range(per.value)):
            free = low.value + k
            break
    x11.XFree(syms)
    if free is not None:
        x11.XChangeKeyboardMapping(dpy, free, 1, (ctypes.c_ulong * 1)(keysym), 1)
        x11.XSync(dpy, 0)
    x11.XCloseDisplay(dpy)
    return free is not None


def find(image, colour):
    px = image.load()
    w, h = image.size
    return next(((x, y) for y in range(h) for x in range(w) if px[x, y] == colour), None)


def inside(box, outer):
    return box[0] >= outer[0] and box[1] >= outer[1] and box[2] <= outer[2] and box[3] <= outer[3]


def check(s):
    s.write_settings({"startup_disp": 0, "tool_left": 900, "tool_top": 500, "askSave": 0,
                      "shape_left": DIALOG_AT[0], "shape_top": DIALOG_AT[1],
                      "shapetxt_left": TEXT_AT[0], "shapetxt_top": TEXT_AT[1],
                      "shape_editmode": 0, "shape_shape": 4, "shape_v": 8, "shape_size": 2,
                      "shape_LC": 2, "shape_RC": 2, "shape_mix": 0, "shape_BLC": 0, "shape_BRC": 0, "shape_Bmix": 0,
                      "shapetxt_fontsize": 14, "shapetxt_fontcolor": 3, "shapetxt_vert": 0, "shapetxt_align": 1,
                      "shapetxt_bold": 0, "shapetxt_italic": 0, "shapetxt_spacing": 0, "shapetxt_CharSpacing": 0})
    s.check(map_keysym(s.env()["DISPLAY"], 0xE9), "no free keycode for \"é\"")
    q = s.start()
    frame = s.wait_frame()
    source = os.path.join(s.root, "page.bmp")
    with open(source, "wb") as f:
        f.write(bmp8(W, H))
    s.open_image(frame, source)
    s.wait_until(lambda: find(s.screenshot(frame), GREEN) is not None, "the image showing")
    left, top = find(s.screenshot(frame), GREEN)

    def at(p):
        fx, fy, _, _ = s.geometry(frame)
        return fx + left + p[0], fy + top + p[1]

    def press_control(window, template, dlu):
        x, y, w, h = s.geometry(window)
        s.click(x + dlu[0] * w // template[0], y + dlu[1] * h // template[1])

    def view():
        return s.screenshot(frame).crop((left, top, left + W, top + H))

    # ---- A bubble dragged out in creation mode ----
    s.click_menu(frame, OUTILS_X, down=SHAPE_TOOL)
    shapes = s.wait_window("Outil Forme")
    s.wait_painted(shapes)
    press_control(shapes, SHAPE_DIALOG, CREATE)
    x0, y0 = at(BOX[:2])
    x1, y1 = at(BOX[2:])
    s.drag(x0, y0, x1, y1)
    s.wait_until(lambda: find(view(), RED) is not None, "the bubble showing")
    q.check_alive()

    # ---- Its text, through the text dialog ----
    press_control(shapes, SHAPE_DIALOG, MODIFY)
    s.click(*at(((BOX[0] + BOX[2]) // 2, (BOX[1] + BOX[3]) // 2)))
    press_control(shapes, SHAPE_DIALOG, INSERT_TEXT)
    text = s.wait_window("Insérer du texte")
    s.wait_focus(text)
    s.type_text(TEXT)
    press_control(text, TEXT_DIALOG, OK)
    s.wait_until(lambda: not s.find_windows("Insérer du texte"), "the text dialog closing")
    s.wait_until(lambda: find(view(), BLUE) is not None, "the text showing in the bubble")
    q.check_alive()

    # A click on the empty MDI client gives the frame the activation back.
    s.click(400, 300, window=frame)
    native = os.path.join(s.root, "bubble.qlx")
    s.save_image_as(frame, native, "q")
    saved = read_file(native)
    s.check(saved["flags"] & 0x40, "the native file's flags %#x lack the shapes" % saved["flags"])
    s.check(len(saved["shapes"]) == 1, "the native file holds %d shapes" % len(saved["shapes"]))
    bubble = saved["shapes"][0]
    s.check(bubble["kind"] == 5 and bubble["colours"][:2] == [2, 2] and bubble["colours"][3:5] == [0, 0] and
            bubble["border_width"] == 2, "the saved bubble is %r" % (bubble,))
    # The curve's bounds come from its points, truncated: within a pixel of the drag.
    s.check(all(abs(b - e) <= 1 for b, e in zip(bubble["bounds"], BOX)),
            "the saved bubble's bounds are %r" % (bubble["bounds"],))
    s.check(bubble["text"] is not None and bubble["text"]["text"] == TEXT,
            "the saved bubble's text is %r" % (bubble["text"],))
    s.check(inside(bubble["text"]["box"], BOX), "the text box %r leaves the bubble" % (bubble["text"]["box"],))
    q.check_alive()

    # ---- Painted into a new layer, saved flat ----
    press_control(shapes, SHAPE_DIALOG, TO_LAYER)
    s.wait_until(lambda: find(view(), RED) is not None, "the bubble showing from its layer")
    s.click(400, 300, window=frame)
    flat = os.path.join(s.root, "bubble.bmp")
    s.save_image_as(frame, flat, "b", "Bitmap")
    im = s.read_image(flat).convert("RGB")
    s.check(im.size == (W, H), "the saved picture is %r" % (im.size,))
    # The outline may reach the drag's right and bottom edge pixels.
    bounds = (BOX[0], BOX[1], BOX[2] + 1, BOX[3] + 1)
    for name, colour in (("fill", RED), ("outline", BLACK), ("text", BLUE)):
        box = box_of(im, colour)
        s.check(box is not None, "no %s pixels in the saved picture" % name)
        s.check(inside(box, bounds), "%s pixels outside the bubble: %r" % (name, box))
    px = im.load()
    others = [(x, y) for y in range(H) for x in range(W)
              if not (bounds[0] <= x < bounds[2] and bounds[1] <= y < bounds[3]) and (x, y) != (0, 0) and
              px[x, y] != WHITE]
    s.check(not others, "outside the bubble the picture changed at %r" % others[:10])
    # The text sits on the bubble: every text pixel has bubble pixels left and right of it on its row.
    for x, y in ((x, y) for y in range(H) for x in range(W) if px[x, y] == BLUE):
        row = [px[i, y] for i in range(W)]
        s.check(RED in row[:x] and RED in row[x + 1:], "the text pixel %r is not over the bubble" % ((x, y),))
    q.check_alive()


if __name__ == "__main__":
    run_check(check)
