"""The zoom (tile) editor of the real program over a small BMP opened from
the command line: a pencil stroke, a line drawn with Shift held and a
rectangle drawn with Ctrl held in the enlarged view reach the image, and the
saved file holds them pixel for pixel. Then the magnifier, opened by its
toolbar button, shows the pixels around the pointer as 16 x 16 squares."""
import os

from check_canvas_pencil import BLACK, GREEN, WHITE, bmp8
from quillet_e2e import box_of, run_check

FICHIER_X = 20
SAVE = 6  # "Enregistrer", from the top of "Fichier"
ZOOM_BUTTON = (271, 35)  # main toolbar button of the zoom window
MINI_BUTTON = (352, 35)  # main toolbar button of the magnifier
M = 10  # magnification


def indexes(s, path):
    image = s.read_image(path)
    return image.load(), image.size


def check(s):
    s.write_settings({"startup_disp": 0, "tool_left": 900, "tool_top": 500, "zoom_left": 420,
                      "zoom_top": 120, "zoom_ShowGrid": 0, "zoom_DefZoom": M, "zoom_SizeMode": 146,
                      "mini_left": 860, "mini_top": 60})
    picture = os.path.join(s.root, "tile.bmp")
    with open(picture, "wb") as f:
        f.write(bmp8(24, 24, [BLACK, GREEN, WHITE], 1, (22, 22), 2))
    before = os.stat(picture).st_mtime_ns
    q = s.start(picture)
    frame = s.wait_frame()
    s.wait_until(lambda: box_of(s.screenshot(frame), GREEN) is not None, "the image showing")

    s.click(*ZOOM_BUTTON, window=frame)
    zoom = s.wait_window("pos:.*")
    s.wait_until(lambda: box_of(s.screenshot(zoom), GREEN) is not None, "the zoom view showing the image")
    left, top, right, bottom = box_of(s.screenshot(zoom), GREEN)
    s.check(right - left >= 21 * M and bottom - top >= 21 * M,
            "the zoom view shows less than the image: %r" % ((left, top, right, bottom),))

    def at(px, py):
        return left + px * M + M // 2, top + py * M + M // 2

    def drawn(px, py):
        shot = s.screenshot(zoom)
        return shot.getpixel(at(px, py)) == BLACK

    # Pencil along row 3, from pixel 2 to pixel 8.
    s.drag(*at(2, 3), *at(8, 3), window=zoom)
    s.wait_until(lambda: drawn(8, 3), "the pencil stroke showing")
    # A line with Shift: from (2, 6) to (12, 16).
    s._x("xdotool", "keydown", "shift")
    s.drag(*at(2, 6), *at(12, 16), window=zoom)
    s._x("xdotool", "keyup", "shift")
    s.wait_until(lambda: drawn(12, 16), "the line showing")
    # A rectangle with Ctrl: from (15, 2) to (19, 5).
    s._x("xdotool", "keydown", "ctrl")
    s.drag(*at(15, 2), *at(19, 5), window=zoom)
    s._x("xdotool", "keyup", "ctrl")
    s.wait_until(lambda: drawn(15, 5) and drawn(19, 2), "the rectangle showing")
    q.check_alive()

    s.click_menu(frame, FICHIER_X, down=SAVE)
    # "Overwrite?" then the BMP depth: both answered with their default button.
    s.key("Return", window=s.wait_window("Réécrire.*"))
    s.key("Return", window=s.wait_window("Bitmap"))
    s.wait_until(lambda: os.stat(picture).st_mtime_ns != before, "the image being saved")
    s.wait_until(lambda: s.read_image(picture).size == (24, 24), "the saved file being whole")
    pixels, _ = indexes(s, picture)
    black = {(x, y) for y in range(24) for x in range(24) if pixels[x, y] == 0}
    pencil = {(x, 3) for x in range(2, 9)}
    rectangle = {(x, y) for x in range(15, 20) for y in range(2, 6)}
    line = black - pencil - rectangle
    s.check(pencil <= black, "the pencil stroke is not in the file: %r" % sorted(pencil - black))
    s.check(rectangle <= black, "the rectangle is not in the file: %r" % sorted(rectangle - black))
    s.check((2, 6) in line and (12, 16) in line and len(line) == 11,
            "the line in the file is not one pixel per column from (2, 6) to (12, 16): %r" % sorted(line))
    s.check(pixels[22, 22] == 2 and pixels[0, 0] == 1, "the rest of the image changed")
    q.check_alive()

    # The magnifier follows the pointer over the image view: over image
    # pixel (0, 0) it shows green in its framed centre square and black
    # left of and above it, where the image ends.
    s.click(*MINI_BUTTON, window=frame)
    mini = s.wait_window("Vue globale")
    view = box_of(s.screenshot(frame), GREEN)
    fx, fy, _, _ = s.geometry(frame)
    # A middle click, which no tool takes, gives the image view the keyboard:
    # it reports pointer moves only then.
    s.click(view[0] + 2, view[1] + 2, button=2, window=frame)
    for dx, dy in ((1, 1), (0, 1), (0, 0)):
        s.pointer(fx + view[0] + dx, fy + view[1] + dy)

    def magnified():
        shot = s.screenshot(mini)
        w, h = shot.size
        # The client area is the bottom-right 144 x 144 of the window.
        ox, oy = w - 144, h - 144
        centre = shot.crop((ox + 65, oy + 65, ox + 79, oy + 79)).getcolors()
        cut = shot.crop((ox, oy, ox + 62, oy + 62)).getcolors()
        return centre == [(14 * 14, GREEN)] and cut == [(62 * 62, BLACK)]
    s.wait_until(magnified, "the magnifier showing pixel (0, 0) with black beyond the image")
    q.check_alive()

if __name__ == "__main__":
    run_check(check)
