"""The tool window of the real program with the ink pen found beside it: the
pen's button among the pens' shows its picture; the brush and the line mode picked
in the tool window draw a straight line one pen shape (one pixel) wide along
a drag; the ink pen then inks along a drag, without a tablet one light pixel
below each point."""
import os
import subprocess

from check_canvas_pencil import BLACK, EDITION_X, GREEN, PASTE_AS_NEW, WHITE, bmp8, box_of
from quillet_e2e import run_check

BRASS = (200, 170, 60)  # the ink pen's nib, a colour of its button alone


def check(s):
    s.write_settings({"startup_disp": 0, "tool_left": 700, "tool_top": 300})
    # The pen's dialog stands clear of the image.
    with open(s.settings_file, "a", encoding="utf-8") as f:
        f.write("[Software\\Halvorn!\\Quillet\\Add-In\\Wetnib]\n"
                '"wnd_left"=dword:000002bc\n"wnd_top"=dword:00000258\n')
    q = s.start()
    frame = s.wait_frame()
    tools = s.wait_window("Outils")
    s.wait_painted(tools)
    _, _, width, height = s.geometry(tools)
    # The window's client area is 96 x (rows + 108), the tool buttons' rows
    # of 24 pixels first; what is left is its frame.
    side = max(0, (width - 96) // 2)
    top = side
    rows = height - 2 * side - 108

    def at(x, y):
        return side + x, top + y

    picture = os.path.join(s.root, "green.bmp")
    with open(picture, "wb") as f:
        f.write(bmp8(160, 120, [BLACK, GREEN, WHITE], 1, (150, 110), 2))
    subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/bmp", "-i", picture], env=s.env(),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30, check=True)
    s.click_menu(frame, EDITION_X, down=PASTE_AS_NEW)
    s.wait_until(lambda: box_of(s.screenshot(frame), GREEN) is not None, "the pasted image showing")
    left, view_top, right, bottom = box_of(s.screenshot(frame), GREEN)

    # The pens follow the built-in tools in the order of their file names:
    # the ink pen's button is found by its picture.
    def nib():
        shot = s.screenshot(tools)
        px = shot.load()
        return next(((x, y) for y in range(shot.size[1]) for x in range(shot.size[0]) if px[x, y] == BRASS), None)
    s.wait_until(lambda: nib() is not None, "the ink pen's button showing its picture")
    pen_button = nib()

    def stroke(x0, x1, y):
        before = s.screenshot(frame)
        s.drag(left + x0, view_top + y, left + x1, view_top + y, window=frame)
        shots = []

        def changed():
            shots.append(s.screenshot(frame))
            a, b = before.load(), shots[-1].load()
            return [(x, yy) for yy in range(view_top, bottom) for x in range(left, right) if a[x, yy] != b[x, yy]]
        s.wait_until(lambda: bool(changed()), "the stroke showing")
        return changed()

    # A middle click on the view, which no tool takes, gives it the keyboard.
    s.click(left + 100, view_top + 100, button=2, window=frame)
    # The brush (slot 4) and the line mode (second mode button).
    s.click(*at(12, 24 + 12), window=tools)
    s.click(*at(24 + 12, rows + 4 + 12), window=tools)
    line = stroke(20, 120, 40)
    xs = sorted({x - left for x, _ in line})
    ys = sorted({y - view_top for _, y in line})
    s.check(ys == [40], "the line is not one row at image row 40: rows %r" % ys)
    s.check(xs == list(range(20, 121)), "the line does not run from pixel 20 to 120: %r..%r" % (xs[0], xs[-1]))
    q.check_alive()

    # The ink pen: one pixel below each point of the drag takes some ink.
    s.click(*pen_button, window=tools)
    ink = stroke(20, 120, 80)
    ys = sorted({y - view_top for _, y in ink})
    xs = sorted({x - left for x, _ in ink})
    s.check(ys == [81], "the ink is not on the row below the drag: rows %r" % ys)
    s.check(xs[0] >= 20 and xs[-1] <= 120 and len(xs) > 50, "the ink does not follow the drag: %r" % xs)
    q.check_alive()


if __name__ == "__main__":
    run_check(check)
