"""A 40 x 30 image with a one-pixel line that steps down one row at x 20,
put on the clipboard as a BMP by xclip and pasted as a new image, its
window fitted to it, then "Adoucir les contours..." from the "Image" menu
with the size typed as 8:
the eight pixels on each side of the step that touch the line blend
(the two touching it twice, the others by how far the step lies), the
ninth keeps its colour, and so does every other pixel, in the view and
in the image saved as BMP."""
import os

from quillet_e2e import bmp8, run_check

IMAGE_X = 140      # "Image" in the frame's menu bar
AFFICHAGE_X = 348  # "Affichage": its last item, "Taille convenable de fenêtre", fits the window to the image
SMOOTH = 6        # "Adoucir les contours...", the sixth item of "Image"
WIDTH, HEIGHT = 40, 30
STEP_X, ROW = 20, 10  # the line: row 10 left of x 20, row 11 from there
SIZE = 8
INK, PAPER = (250, 20, 20), (20, 20, 250)  # colours nothing else on screen has


def line_at(x, y):
    return y == (ROW if x < STEP_X else ROW + 1)


def stepped_line():
    """The line in index 0 (the line colour the command starts with), the
    paper in index 255, a ramp from ink to paper between, so that every
    blend has a colour of its own."""
    table = [tuple(round(i + (p - i) * k / 255) for i, p in zip(INK, PAPER)) for k in range(256)]
    return bmp8(WIDTH, HEIGHT, table, lambda x, y: 0 if line_at(x, y) else 255)


# The pixels that blend: on the row below the line left of the step and on
# the row above it right of the step, the next step at most SIZE away.
BLENDED = ({(x, ROW + 1) for x in range(STEP_X - SIZE, STEP_X)} |
           {(x, ROW) for x in range(STEP_X, STEP_X + SIZE)})
# One pixel farther along: the step lies SIZE + 1 away.
BEYOND = [(STEP_X - SIZE - 1, ROW + 1), (STEP_X + SIZE, ROW)]


def paper_pixels(image):
    px = image.load()
    w, h = image.size
    return {(x, y) for y in range(h) for x in range(w) if px[x, y] == PAPER}


def check(s):
    s.write_settings({"startup_disp": 0, "tool_left": 900, "tool_top": 500, "askSave": 0})
    q = s.start()
    frame = s.wait_frame()
    paper = WIDTH * HEIGHT - WIDTH
    s.paste_as_new_image(frame, stepped_line())
    s.wait_until(lambda: paper_pixels(s.screenshot(frame)), "the pasted image showing")
    s.click_menu(frame, AFFICHAGE_X, up=1)
    s.wait_until(lambda: len(paper_pixels(s.screenshot(frame))) == paper, "the whole image showing")
    shown = paper_pixels(s.screenshot(frame))
    left, top = min(x for x, _ in shown), min(y for _, y in shown)
    q.check_alive()

    s.click_menu(frame, IMAGE_X, down=SMOOTH)
    dialog = s.wait_window("Adoucir les contours")
    # The size field has the keyboard; its "1" replaced by the size.
    s.key("End", "BackSpace", "BackSpace", window=dialog)
    s.type_text(str(SIZE))
    s.key("Return", window=dialog)
    s.wait_until(lambda: not s.find_windows("Adoucir les contours"), "the dialog closing")
    want_shown = {(left + x, top + y) for x in range(WIDTH) for y in range(HEIGHT)
                  if not line_at(x, y) and (x, y) not in BLENDED}
    s.wait_until(lambda: paper_pixels(s.screenshot(frame)) == want_shown, "the blended pixels in the view")

    saved = os.path.join(s.root, "smoothed.bmp")
    s.save_image_as(frame, saved, "b", "Bitmap")

    rgb = s.read_image(saved).convert("RGB")
    s.check(rgb.size == (WIDTH, HEIGHT), "size %r" % (rgb.size,))
    for y in range(HEIGHT):
        for x in range(WIDTH):
            got = rgb.getpixel((x, y))
            if (x, y) in BLENDED:
                s.check(got not in (INK, PAPER), "pixel (%d, %d) kept %r" % (x, y, got))
            else:
                want = INK if line_at(x, y) else PAPER
                s.check(got == want, "pixel (%d, %d) is %r, not %r" % (x, y, got, want))
    for x, y in BEYOND:
        s.check(rgb.getpixel((x, y)) == PAPER, "pixel (%d, %d) past the size changed" % (x, y))
    q.check_alive()


if __name__ == "__main__":
    run_check(check)
