"""A 40 x 30 image with a solid 5 x 5 square, put on the clipboard as
a BMP by xclip and pasted as a new image, then "Netteté" from the "Image"
menu: the view shows the square's centre alone, and the image saved as BMP
holds that one pixel of the square's colour."""
import os

from quillet_e2e import bmp8, run_check

IMAGE_X = 140     # "Image" in the frame's menu bar
SHARPEN = 7       # "Netteté", the seventh item of "Image"
WIDTH, HEIGHT = 40, 30
SQUARE = range(10, 15)
CENTRE = (12, 12)
INK, PAPER = (220, 30, 50), (40, 190, 70)  # colours nothing else on screen has


def square():
    """The square in index 0, the paper around it in index 255 (the layers'
    background index), greys between."""
    table = [INK] + [(i, i, i) for i in range(1, 255)] + [PAPER]
    return bmp8(WIDTH, HEIGHT, table, lambda x, y: 0 if (x in SQUARE and y in SQUARE) else 255)


def ink_pixels(image):
    px = image.load()
    w, h = image.size
    return [(x, y) for y in range(h) for x in range(w) if px[x, y] == INK]


def check(s):
    s.write_settings({"startup_disp": 0, "tool_left": 900, "tool_top": 500, "askSave": 0})
    q = s.start()
    frame = s.wait_frame()
    s.paste_as_new_image(frame, square())
    s.wait_until(lambda: len(ink_pixels(s.screenshot(frame))) == 25, "the pasted square showing")
    left, top = ink_pixels(s.screenshot(frame))[0]
    left, top = left - SQUARE[0], top - SQUARE[0]
    q.check_alive()

    s.click_menu(frame, IMAGE_X, down=SHARPEN)
    s.wait_until(lambda: ink_pixels(s.screenshot(frame)) == [(left + CENTRE[0], top + CENTRE[1])],
                 "the square thinned to its centre in the view")

    saved = os.path.join(s.root, "thinned.bmp")
    s.save_image_as(frame, saved, "b", "Bitmap")

    from PIL import Image
    with Image.open(saved) as im:
        s.check(im.size == (WIDTH, HEIGHT), "size %r" % (im.size,))
        rgb = im.convert("RGB")
        for y in range(HEIGHT):
            for x in range(WIDTH):
                want = INK if (x, y) == CENTRE else PAPER
                s.check(rgb.getpixel((x, y)) == want,
                        "pixel (%d, %d) is %r, not %r" % (x, y, rgb.getpixel((x, y)), want))
    q.check_alive()


if __name__ == "__main__":
    run_check(check)
