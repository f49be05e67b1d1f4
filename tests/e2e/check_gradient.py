"""The gradient tool as a new user would try it: an image opened in quillet
(white, from a PNG), the drawing colours picked with the colour keys, the
gradient's button in the "Outils" window, the filled-rectangle mode, "左右
のみ" in the gradient's dialog, a drag over the image, and "Enregistrer"
from the File menu. Pillow reads the saved PNG: the drag's start shows the
first ramp colour (the primary), its end the last (the secondary), both
dithered between, and nothing outside the rectangle changed."""
import os

from quillet_e2e import run_check, view_box as white_run

FICHIER_X = 25          # the "Fichier" title in the frame's menu bar
SAVE = 6                # "Enregistrer", from the top (separators skipped)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
RED = (200, 0, 0)
SKY = (160, 200, 255)   # a colour of the gradient's button alone
WIDTH, HEIGHT = 160, 100
START, END = (20, 20), (140, 80)   # the drag, in image pixels (the view at 100 %)
RAMP_DIALOG = (222, 148)           # the gradient dialog's size in dialog units
TWO_COLOURS = (181, 94)            # the centre of its "左右のみ" button, in dialog units


def write_png(path):
    from PIL import Image
    im = Image.new("P", (WIDTH, HEIGHT), 255)
    palette = [0, 0, 0, 200, 0, 0] + [90, 90, 90] * 253 + [255, 255, 255]
    im.putpalette(palette)
    im.save(path)


def view_box(s, frame):
    """The image's area in the frame (its top left is image pixel (0, 0)):
    the white run of the image's size below the bars."""
    box = white_run(s.screenshot(frame), (WHITE,), (WIDTH, HEIGHT))
    return box if box and (box[2] - box[0], box[3] - box[1]) == (WIDTH, HEIGHT) else None


def find_colour(image, colour):
    px = image.load()
    w, h = image.size
    return next(((x, y) for y in range(h) for x in range(w) if px[x, y] == colour), None)


def check(s):
    s.write_settings({"startup_disp": 0, "tool_left": 880, "tool_top": 40, "askSave": 0})
    # The gradient's dialog stands clear of the image.
    with open(s.settings_file, "a", encoding="utf-8") as f:
        f.write("[Software\\Halvorn!\\Quillet\\Add-In\\Rampfill]\n"
                '"wnd_left"=dword:00000258\n"wnd_top"=dword:00000190\n')
    path = os.path.join(s.root, "gradient.png")
    write_png(path)
    written = os.path.getmtime(path)
    q = s.start(path)
    frame = s.wait_frame()
    tools = s.wait_window("Outils")
    s.wait_painted(tools)
    s.wait_until(lambda: view_box(s, frame) is not None, "the image showing")
    left, top, _, _ = view_box(s, frame)

    # A middle click on the view, which no tool takes, gives it the keyboard:
    # red (entry 1) becomes the secondary colour, black (entry 0) the primary.
    s.click(left + 100, top + 50, button=2, window=frame)
    s.key("2", "Tab", "1", window=None)

    # The gradient's button, found by its picture, and the filled-rectangle mode
    # (the fifth mode button, first of the second row, 68 pixels above the window's bottom).
    s.wait_until(lambda: find_colour(s.screenshot(tools), SKY) is not None, "the gradient's button showing")
    bx, by = find_colour(s.screenshot(tools), SKY)
    s.click(bx, by, window=tools)
    dialog = s.wait_window("グラデーション")
    s.wait_painted(dialog)
    _, _, tw, th = s.geometry(tools)
    side = max(0, (tw - 96) // 2)
    s.click(side + 12, th - side - 68, window=tools)

    # "左右のみ": the ramp becomes the primary and the secondary colour.
    _, _, dw, dh = s.geometry(dialog)
    s.click(TWO_COLOURS[0] * dw // RAMP_DIALOG[0], TWO_COLOURS[1] * dh // RAMP_DIALOG[1], window=dialog)
    q.check_alive()

    before = s.screenshot(frame)
    s.drag(left + START[0], top + START[1], left + END[0], top + END[1], window=frame)
    s.wait_until(lambda: s.screenshot(frame).getpixel((left + START[0], top + START[1])) == BLACK,
                 "the gradient showing")
    q.check_alive()

    s.click_menu(frame, FICHIER_X, down=SAVE)
    # Saving over the opened file is confirmed first ("Yes" is the default).
    s.wait_until(lambda: any(n == "PNG" or n.startswith("Réécrire") for n in s.window_names()),
                 "the save asking before it replaces the file")
    if "PNG" not in s.window_names():
        s.key("Return")
    options = s.wait_window("PNG")
    s.key("Return", window=options)
    s.wait_until(lambda: os.path.getmtime(path) != written and not s.find_windows("PNG"), "the PNG saved")

    from PIL import Image
    with Image.open(path) as im:
        s.check(im.size == (WIDTH, HEIGHT), "the saved image is %r" % (im.size,))
        rgb = im.convert("RGB")
    s.check(rgb.getpixel(START) == BLACK, "the start is %r, not the first ramp colour" % (rgb.getpixel(START),))
    s.check(rgb.getpixel(END) == RED, "the end is %r, not the last ramp colour" % (rgb.getpixel(END),))
    # Half way along the diagonal both colours alternate.
    middle = [rgb.getpixel((x, y)) for y in range(46, 54) for x in range(76, 84)]
    s.check(BLACK in middle and RED in middle, "the middle is not dithered: %r" % sorted(set(middle)))
    inside = {rgb.getpixel((x, y)) for y in range(START[1], END[1] + 1) for x in range(START[0], END[0] + 1)}
    s.check(inside == {BLACK, RED}, "the rectangle holds %r" % sorted(inside))
    outside = [(x, y) for y in range(HEIGHT) for x in range(WIDTH)
               if not (START[0] <= x <= END[0] and START[1] <= y <= END[1]) and rgb.getpixel((x, y)) != WHITE]
    s.check(not outside, "pixels outside the rectangle changed: %r" % outside[:5])
    q.check_alive()


if __name__ == "__main__":
    run_check(check)
