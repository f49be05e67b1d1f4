"""An image pasted as a new image (a BMP that xclip put on the clipboard),
the pencil chosen with Ctrl+2, the view zoomed to 400 % with Ctrl+numpad +
three times, then a drag along one image row: the view shows the primary
colour (black) along the stroke in whole 4 x 4 blocks, and nothing else of
the image changed. The image is green with one white pixel, which shows the
zoom."""
import os
import struct
import subprocess

from quillet_e2e import box_of, run_check

EDITION_X = 75  # the "Edition" title in the frame's menu bar
PASTE_AS_NEW = 5  # "Coller comme nouvelle image", from the top
GREEN = (0, 200, 0)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)


def bmp8(width, height, palette, index, dot, dot_index):
    """An 8-bit BMP filled with one palette index but for one pixel."""
    stride = (width + 3) & ~3
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    table += b"\0" * (4 * (256 - len(palette)))
    pixels = bytearray((bytes([index]) * width + b"\0" * (stride - width)) * height)
    pixels[(height - 1 - dot[1]) * stride + dot[0]] = dot_index   # rows bottom-up
    rows = bytes(pixels)
    off = 14 + 40 + len(table)
    return (struct.pack("<2sIHHI", b"BM", off + len(rows), 0, 0, off) +
            struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(rows), 2835, 2835, 256, 0) +
            table + rows)


def check(s):
    s.write_settings({"startup_disp": 0, "tool_left": 900, "tool_top": 500})
    q = s.start()
    frame = s.wait_frame()
    picture = os.path.join(s.root, "green.bmp")
    with open(picture, "wb") as f:
        f.write(bmp8(160, 120, [BLACK, GREEN, WHITE], 1, (20, 20), 2))
    subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/bmp", "-i", picture], env=s.env(),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30, check=True)

    s.click_menu(frame, EDITION_X, down=PASTE_AS_NEW)
    s.wait_until(lambda: box_of(s.screenshot(frame), GREEN) is not None, "the pasted image showing")
    # A middle click on the view, which no tool takes, gives it the keyboard.
    green = box_of(s.screenshot(frame), GREEN)
    s.click(green[0] + 100, green[1] + 100, button=2, window=frame)
    s.key("ctrl+2")
    s.key("ctrl+KP_Add", "ctrl+KP_Add", "ctrl+KP_Add")
    # At 400 % the white pixel (20, 20) shows as a 4 x 4 block.
    shots = []

    def zoomed():
        shots.append(s.screenshot(frame))
        view = box_of(shots[-1], GREEN)
        white = view and box_of(shots[-1].crop(view), WHITE)
        return white is not None and (white[2] - white[0], white[3] - white[1]) == (4, 4)
    s.wait_until(zoomed, "the view zooming to 400 %")
    before = shots[-1]
    left, top, right, bottom = box_of(before, GREEN)
    q.check_alive()

    # Along image row 5, from pixel 2 to pixel 11 (window points of the view).
    y = top + 5 * 4 + 2
    s.drag(left + 2 * 4 + 2, y, left + 11 * 4 + 2, y, window=frame)
    s.wait_until(lambda: box_of(s.screenshot(frame).crop((left, top, right, bottom)), BLACK) is not None,
                 "the stroke showing")
    after = s.screenshot(frame)

    a, b = before.load(), after.load()
    changed = [(x, yy) for yy in range(top, bottom) for x in range(left, right) if a[x, yy] != b[x, yy]]
    s.check(changed, "the drag changed nothing in the view")
    s.check(all(b[x, yy] == BLACK for x, yy in changed), "the stroke is not all in the primary colour")
    xs = [x for x, _ in changed]
    ys = [yy for _, yy in changed]
    cl, ct, cr, cb = min(xs), min(ys), max(xs) + 1, max(ys) + 1
    s.check((cl, ct, cr, cb) == (left + 8, top + 20, left + 48, top + 24),
            "the stroke covers %r, not image pixels 2 to 11 of row 5 at 4 x 4 each" %
            ((cl - left, ct - top, cr - left, cb - top),))
    s.check(len(changed) == (cr - cl) * (cb - ct), "the stroke leaves holes in its 4 x 4 blocks")
    q.check_alive()


if __name__ == "__main__":
    run_check(check)
