"""The program's windows on a desktop with a window manager (openbox), tried
as a new user would: the splash stands wholly on the screen; a 64 x 48 and a
320 x 200 picture open with every pixel shown at 100 %; each image window's
caption shows its title; an image window grows by a drag of its corner; the
brush picked with a click in the tool window shows its pen-shape preview and
the pointer's coordinates while the pointer moves over the image without a
click, and the preview goes when the pointer leaves; "Redimensionner
l'image..." puts the new size in the caption; the frame maximised through
the window manager keeps the tool window visible above it; the pen window's
system menu (F10: the window manager keeps Alt+Space) saves the pen shapes
with "Sauver Forme..." and "Charger Forme.." brings back shape 2 after an
edit."""
import os
import time

from quillet_e2e import run_check, box_of

IMAGE_X = 126                   # "Image" in the frame's menu bar
AFFICHAGE_X = 348               # "Affichage"
RESIZE = 4                      # "Redimensionner l'image...", from the top of "Image"
PEN_SIZE = 5                    # "Taille du crayon", from the top of "Affichage"
BRUSH_BUTTON = (12, 36)         # tool slot 4 in the tool window: column 0, row 1 of 24 x 24 buttons
ACTIVE_CAPTION = (10, 36, 106)
SMALL_RING, WIDE_RING = (255, 0, 255), (0, 255, 255)
BLACK, WHITE = (0, 0, 0), (255, 255, 255)


def picture(path, width, height, ring):
    """An 8-bit BMP: a one-pixel ring of its own colour around a gradient of
    palette entries 2 to 249 (never black or white, the drawing colours)."""
    from PIL import Image
    im = Image.new("P", (width, height))
    palette = [0, 0, 0] + list(ring)
    for i in range(2, 256):
        palette += [(i * 37) % 200 + 30, (i * 91) % 200 + 30, (i * 53) % 200 + 30]
    im.putpalette(palette)
    px = im.load()
    for y in range(height):
        for x in range(width):
            edge = x in (0, width - 1) or y in (0, height - 1)
            px[x, y] = 1 if edge else 2 + (x + 3 * y) % 248
    im.save(path)
    return im.convert("RGB")


def shown_whole(s, expected, ring):
    """The box of the picture on the screen when every pixel of it shows."""
    shot = s.screenshot()
    box = box_of(shot, ring)
    if not box or (box[2] - box[0], box[3] - box[1]) != expected.size:
        return None
    return box if list(shot.crop(box).getdata()) == list(expected.getdata()) else None


def caption_right(s, content, frame_box):
    """The right end of the active caption's colour on the caption row above
    an image window's client area (the window's width shows in it)."""
    shot = s.screenshot()
    y = content[1] - 9
    xs = [x for x in range(content[0], frame_box[2]) if shot.getpixel((x, y)) == ACTIVE_CAPTION]
    return max(xs) if xs else None


def wait_splash(s):
    """The splash: the program's first window, 320 x 240 and without title."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        for w in s.program_windows():
            g = s.geometry(w)
            if g[2:] == (320, 240):
                return g
        s._x("xdotool", "sleep", "0.05")
    s.fail("no splash within 60 s")


def check(s):
    s.write_settings({"askSave": 0})
    small_path = os.path.join(s.root, "s.bmp")
    wide_path = os.path.join(s.root, "w.bmp")
    small = picture(small_path, 64, 48, SMALL_RING)
    wide = picture(wide_path, 320, 200, WIDE_RING)
    s.start()

    x, y, w, h = wait_splash(s)
    s.check(x >= 0 and y >= 0 and x + w <= 1024 and y + h <= 768,
            "the splash stands at (%d, %d), not wholly on the 1024 x 768 screen" % (x, y))

    frame = s.wait_frame()
    tool = s.wait_window("Outils")
    fx, fy, fw, fh = s.geometry(frame)
    frame_box = (fx, fy, fx + fw, fy + fh)

    # Each picture whole at 100 %.
    s.open_image(frame, small_path)
    s.wait_until(lambda: shown_whole(s, small, SMALL_RING), "every pixel of the 64 x 48 picture showing")
    s.open_image(frame, wide_path)
    s.wait_until(lambda: shown_whole(s, wide, WIDE_RING), "every pixel of the 320 x 200 picture showing")
    content = shown_whole(s, wide, WIDE_RING)

    # The caption of the active image window holds its title's text.
    shot = s.screenshot()
    bar = shot.crop((content[0] + 2, content[1] - 16, content[0] + 120, content[1] - 2))
    text = sum(1 for p in bar.getdata() if p != ACTIVE_CAPTION)
    s.check(text > 40, "the image window's caption shows no title (%d text pixels)" % text)

    # A drag from the square between the scroll bars makes the window larger.
    before = caption_right(s, content, frame_box)
    s.check(before is not None, "no active caption above the 320 x 200 picture")
    corner = (content[2] + 8, content[3] + 8)
    s.drag(corner[0], corner[1], corner[0] + 80, corner[1] + 40)
    s.wait_until(lambda: (caption_right(s, content, frame_box) or 0) >= before + 70,
                 "the image window growing by the drag of its corner")

    # The brush picked in the tool window: the preview follows the pointer
    # over the image, with the coordinates in the status bar, no click.
    s.click(*BRUSH_BUTTON, window=tool)
    status = (fx + 185, fy + fh - 16, fx + 355, fy + fh - 3)
    spot = (content[0] + 100, content[1] + 80)
    colour = wide.getpixel((100, 80))
    s._x("xdotool", "mousemove", "--sync", str(spot[0] - 30), str(spot[1] - 20))
    s._x("xdotool", "mousemove", "--sync", str(spot[0]), str(spot[1]))
    s.wait_until(lambda: s.screenshot().getpixel(spot) != colour, "the pen-shape preview under the pointer")
    coordinates = s.screenshot().crop(status)
    s._x("xdotool", "mousemove", "--sync", str(spot[0] + 40), str(spot[1] + 30))
    s.wait_until(lambda: s.screenshot().getpixel(spot) == colour, "the preview following the pointer")
    s.wait_until(lambda: list(s.screenshot().crop(status).getdata()) != list(coordinates.getdata()),
                 "the status bar's coordinates following the pointer")
    later = (spot[0] + 40, spot[1] + 30)
    s.check(s.screenshot().getpixel(later) != wide.getpixel((140, 110)), "no preview at the pointer's new place")
    # Off the image, into the empty part of the MDI area: the preview goes.
    s._x("xdotool", "mousemove", "--sync", str(fx + fw - 60), str(fy + fh - 60))
    s.wait_until(lambda: s.screenshot().getpixel(later) == wide.getpixel((140, 110)),
                 "the preview going when the pointer leaves the image")

    # "Redimensionner l'image...": the caption shows the new size.
    caption = s.screenshot().crop((content[0] + 2, content[1] - 16, content[2], content[1] - 2))
    s.click_menu(frame, IMAGE_X, down=RESIZE)
    dialog = s.wait_window("Redimensionner l'image")
    s.key(*(["BackSpace"] * 5), window=dialog)
    s.type_text("240")
    s.key("Return", window=dialog)
    s.wait_until(lambda: not s.find_windows("Redimensionner l'image"), "the resize dialog closing")
    s.wait_until(lambda: list(s.screenshot().crop((content[0] + 2, content[1] - 16, content[2], content[1] - 2))
                              .getdata()) != list(caption.getdata()),
                 "the caption showing the new size")

    # The frame maximised by the window manager: the tool window stays above.
    tx, ty, tw, th = s.geometry(tool)
    tool_shown = s.screenshot().crop((tx, ty, tx + tw, ty + th))
    s.wm_double_click_title(frame)
    s.wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_VERT" in s.wm_state(frame), "the frame maximised")
    s.wait_until(lambda: s.geometry(frame)[2] > fw, "the maximised frame growing")
    s.wait_painted(frame)
    stack = s.stacking()
    s.check(tool in stack and frame in stack and stack.index(tool) > stack.index(frame),
            "the tool window (%d) is not above the maximised frame (%d): %r" % (tool, frame, stack))
    s.wait_until(lambda: list(s.screenshot().crop((tx, ty, tx + tw, ty + th)).getdata()) ==
                 list(tool_shown.getdata()), "the tool window showing over the maximised frame")

    # The pen window's system menu saves the shapes and loads them back.
    s.click_menu(frame, AFFICHAGE_X, down=PEN_SIZE)
    pens = s.wait_window("Formes   ")
    s.wait_painted(pens)
    shapes = os.path.join(s.root, "formes.qln")

    def system_menu(down):
        s.activate(pens)
        count = len(s.find_windows(".*"))
        s.key("F10", window=pens)
        s.wait_until(lambda: len(s.find_windows(".*")) > count, "the pen window's system menu opening")
        s.key(*(["Down"] * down + ["Return"]))

    system_menu(1)
    save = s.wait_window("Save pen shape")
    s.wait_focus(save)
    s.type_text(shapes)
    s.key("Return", window=save)
    s.wait_until(lambda: os.path.exists(shapes) and os.path.getsize(shapes) == 144 + 16 * 1024,
                 "the pen shapes saved")
    with open(shapes, "rb") as f:
        data = f.read()
    s.check(data[:2] == b"PN", "the saved file is not a pen-shape file")
    corner_of_shape_2 = 144 + 2 * 1024 + 31 * 32   # top-left pixel: the last row of its rows
    s.check(data[corner_of_shape_2] == 255, "shape 2's corner is not outside the pen in the saved file")

    # Shape 2 picked and edited: its top-left pixel goes inside the pen.
    px, py, _, _ = s.geometry(pens)
    button = (px + 80, py, px + 120, py + 40)
    s._x("xdotool", "mousemove", "--sync", str(px + 100), str(py + 20), "click", "--repeat", "2", "--delay", "80", "1")
    editor = s.wait_window("Editer Forme  ")
    s.wait_painted(editor)
    saved_button = s.screenshot().crop(button)   # shape 2 picked, as saved
    s.click(5, 5, window=editor)
    s.wait_until(lambda: s.pixel(editor, 5, 5) == BLACK, "shape 2 edited in the editor")
    s.wait_until(lambda: list(s.screenshot().crop(button).getdata()) != list(saved_button.getdata()),
                 "the pen window's button 2 showing the edit")

    system_menu(2)
    load = s.wait_window("Load pen shape")
    s.wait_focus(load)
    s.type_text(shapes)
    s.key("Return", window=load)
    s.wait_until(lambda: s.pixel(editor, 5, 5) == WHITE, "shape 2 loaded back as saved")
    s.wait_until(lambda: list(s.screenshot().crop(button).getdata()) == list(saved_button.getdata()),
                 "the pen window's button 2 as saved")


if __name__ == "__main__":
    run_check(check, wm=True)
