"""The tile pen of the real program, as a new user would try it: a BMP opened
with "Ouvrir...", the tile pen chosen in the tool window, a 4 x 4 tile of four
colours captured with a right-button drag, a stroke painted elsewhere, and
the image saved as PNG: Pillow finds every painted pixel in the colour the
tile has at that place (its phase counted from the capture's corner), and
more than one of them along the stroke. Then, with transparency on (Ctrl+T)
and the primary colour stepped onto the transparent index (S), a polygon
drawn in polygon mode (A twice) leaves the image alone and goes to the
clipboard: xclip reads it as a BMP of the image's size holding the image's
indexes inside the polygon and the transparent index everywhere else."""
import io
import os
import subprocess

from check_filters import bmp8, find
from quillet_e2e import run_check

WHITE, RED, GREEN, BLUE, YELLOW = (255, 255, 255), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)
WIDTH, HEIGHT = 160, 120
TRANSPARENT = 255  # a new layer's transparent index
# An octagon of radius 10 around the captured square. The X server may merge
# pointer moves when the program is slow, so a corner can be lost: the check
# asks only for the core near the centre to be inside and the far parts out.
CENTRE = (12, 12)
POLYGON = [(22, 12), (19, 19), (12, 22), (5, 19), (2, 12), (5, 5), (12, 2), (19, 5)]
CORE, OUTSIDE = 2, 11  # distances from the centre: always inside, never inside
TILE = (10, 10)  # the captured 4 x 4 square: red, blue / yellow, green quarters of 2 x 2


def tile_colour(x, y):
    dx, dy = (x - TILE[0]) % 4, (y - TILE[1]) % 4
    return [[RED, BLUE], [YELLOW, GREEN]][dy // 2][dx // 2]


def picture():
    rows = [[WHITE] * WIDTH for _ in range(HEIGHT)]
    for y in range(TILE[1], TILE[1] + 4):
        for x in range(TILE[0], TILE[0] + 4):
            rows[y][x] = tile_colour(x, y)
    return rows


def check(s):
    slots, tool_count = s.pen_slots()
    slot = slots["Mosaicnib.so"]
    rows = (tool_count + 3) // 4 * 24  # four buttons a row
    s.write_settings({"startup_disp": 0, "tool_left": 700, "tool_top": 300, "askSave": 0})
    q = s.start()
    frame = s.wait_frame()
    tools = s.wait_window("Outils")
    s.wait_painted(tools)
    _, _, width, height = s.geometry(tools)
    # The window's client area is 96 x (rows + 108); what is left is its frame.
    side = max(0, (width - 96) // 2)
    top_edge = max(0, height - (rows + 108) - side)

    source = os.path.join(s.root, "tile.bmp")
    with open(source, "wb") as f:
        f.write(bmp8(picture(), [WHITE, RED, GREEN, BLUE, YELLOW]))
    s.open_image(frame, source)
    s.wait_until(lambda: find(s.screenshot(frame), RED) is not None, "the image showing")
    rx, ry = find(s.screenshot(frame), RED)
    left, top = rx - TILE[0], ry - TILE[1]

    # A middle click on the view, which no tool takes, gives it the keyboard;
    # then the tile pen's button.
    s.click(left + 80, top + 80, button=2, window=frame)
    s.click(side + slot % 4 * 24 + 12, top_edge + slot // 4 * 24 + 12, window=tools)

    # The capture: a right-button drag over the square, its end column and row left out.
    s.drag(left + TILE[0], top + TILE[1], left + TILE[0] + 4, top + TILE[1] + 4, button=3, window=frame)
    q.check_alive()
    before = s.screenshot(frame)
    s.drag(left + 40, top + 70, left + 130, top + 70, window=frame)

    def stroke_shows():
        shot = s.screenshot(frame).load()
        b = before.load()
        return any(shot[left + x, top + y] != b[left + x, top + y] for y in range(40, 100) for x in range(20, 150))
    s.wait_until(stroke_shows, "the stroke showing")
    q.check_alive()

    saved = os.path.join(s.root, "tiled.png")
    s.save_image_as(frame, saved, "p", "PNG")

    from PIL import Image
    with Image.open(saved) as im:
        s.check(im.size == (WIDTH, HEIGHT), "size %r" % (im.size,))
        rgb = im.convert("RGB")
    painted = []
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if TILE[0] <= x < TILE[0] + 4 and TILE[1] <= y < TILE[1] + 4:
                continue
            colour = rgb.getpixel((x, y))
            if colour != WHITE:
                painted.append((x, y))
                s.check(colour == tile_colour(x, y), "pixel (%d, %d) is %r, not the tile's %r there" %
                        (x, y, colour, tile_colour(x, y)))
    s.check(len(painted) >= 80, "the stroke painted %d pixels" % len(painted))
    seen = {rgb.getpixel(p) for p in painted}
    s.check(len(seen) >= 2, "the stroke shows only %r of the tile" % (seen,))
    q.check_alive()

    polygon_to_clipboard(s, q, frame, left, top)


def clipboard_bmp(s):
    """The clipboard read by xclip as a BMP opened by Pillow, or None."""
    from PIL import Image
    r = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/bmp", "-o"], env=s.env(),
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30)
    if r.returncode != 0 or not r.stdout:
        return None
    try:
        im = Image.open(io.BytesIO(r.stdout))
        im.load()
        return im
    except Exception:
        return None


def polygon_to_clipboard(s, q, frame, left, top):
    # Transparency on, the primary colour from index 0 one step down onto 255,
    # then polygon mode: free hand, paint, polygon. A middle click gives the view the keyboard.
    s.click(left + 80, top + 100, button=2, window=frame)
    s.key("ctrl+t", window=frame)
    s.key("s", "a", "a", window=frame)
    before = s.screenshot(frame)
    points = [(left + x, top + y) for x, y in POLYGON]
    wx, wy, _, _ = s.geometry(frame)
    s.pointer(wx + points[0][0], wy + points[0][1], "mousedown", "1")
    for x, y in points[1:]:
        s.pointer(wx + x, wy + y)
    s._x("xdotool", "mouseup", "1")

    got = []
    s.wait_until(lambda: got.append(clipboard_bmp(s)) or (got[-1] is not None and got[-1].size == (WIDTH, HEIGHT)),
                 "the polygon on the clipboard as a BMP")
    q.check_alive()
    im = got[-1]
    s.check(im.mode == "P", "the clipboard's BMP is %s, not a palette image" % im.mode)
    palette = im.getpalette()
    colour_of = {tuple(palette[3 * i:3 * i + 3]): i for i in range(4, -1, -1)}
    rows = picture()
    inside = set()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            own = colour_of[rows[y][x]]
            got_index = im.getpixel((x, y))
            s.check(got_index in (own, TRANSPARENT), "clipboard pixel (%d, %d) is index %d, neither the image's %d "
                    "nor the transparent %d" % (x, y, got_index, own, TRANSPARENT))
            far = max(abs(x - CENTRE[0]), abs(y - CENTRE[1]))
            if far <= CORE:
                s.check(got_index == own, "clipboard pixel (%d, %d) inside the polygon is %d, not the image's %d" %
                        (x, y, got_index, own))
            if far >= OUTSIDE:
                s.check(got_index == TRANSPARENT, "clipboard pixel (%d, %d) outside the polygon is %d" %
                        (x, y, got_index))
            if got_index == own != TRANSPARENT:
                inside.add(rows[y][x])
    s.check({RED, GREEN, BLUE, YELLOW} <= inside, "the polygon's copy holds only %r" % (inside,))

    # The image itself is unchanged: the view shows what it showed before (the
    # edges drawn while the polygon was open are gone).
    def same_as_before():
        shot = s.screenshot(frame).load()
        b = before.load()
        return all(shot[left + x, top + y] == b[left + x, top + y] for y in range(0, 40) for x in range(0, 40))
    s.wait_until(same_as_before, "the view showing the image unchanged")
    q.check_alive()


if __name__ == "__main__":
    run_check(check)
