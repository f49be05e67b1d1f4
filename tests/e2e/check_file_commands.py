"""A new image from "Nouveau..." (100 x 80, white), a pencil stroke along
image row 5, then "Enregistrer sous..." as the native file, BMP, PNG and GIF,
the type chosen in the file dialog and each option dialog confirmed, all
from the keyboard as a user may: Pillow reads the stroke's index as black and
the rest as white, index 255, in the three flat files. The image is closed
and the native file opened again with "Ouvrir...": the canvas shows what it
showed before."""
import os

from quillet_e2e import box_of, run_check, view_box

FICHIER_X = 25          # the "Fichier" title in the frame's menu bar
NEW = 1                 # "Nouveau...", from the top
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
WIDTH, HEIGHT = 100, 80
STROKE = [(x, 5) for x in range(2, 12)]


def white_view(s, frame):
    """The part of the white image the view shows (image pixel (0, 0) at
    its top left), as frame points: white, or black where drawn."""
    return view_box(s.screenshot(frame), (WHITE, BLACK), (60, 40))


def check(s):
    # The new-image dialog starts on the stored size: OK takes it.
    s.write_settings({"startup_disp": 0, "tool_left": 900, "tool_top": 500, "askSave": 0,
                      "defaultbmp_width": WIDTH, "defaultbmp_height": HEIGHT})
    q = s.start()
    frame = s.wait_frame()
    s.click_menu(frame, FICHIER_X, down=NEW)
    dialog = s.wait_window("Nouveau")
    s.key("Return", window=dialog)
    s.wait_until(lambda: white_view(s, frame) is not None, "the new white image showing")
    left, top, right, bottom = white_view(s, frame)

    # A middle click on the view, which no tool takes, gives it the keyboard.
    s.click(left + 30, top + 15, button=2, window=frame)
    s.key("ctrl+2")
    s.drag(left + STROKE[0][0], top + 5, left + STROKE[-1][0], top + 5, window=frame)
    s.wait_until(lambda: box_of(s.screenshot(frame).crop((left, top, right, bottom)), BLACK) is not None,
                 "the stroke showing")
    shown = s.screenshot(frame).crop((left, top, right, bottom))
    q.check_alive()

    files = {}
    for kind, letter, option in (("qlx", None, None), ("bmp", "b", "Bitmap"), ("png", "p", "PNG"),
                                 ("gif", "g", "GIF")):
        files[kind] = os.path.join(s.root, "drawing." + kind)
        s.save_image_as(frame, files[kind], letter, option)
        q.check_alive()

    from PIL import Image
    for kind in ("bmp", "png", "gif"):
        with Image.open(files[kind]) as im:
            s.check(im.mode == "P" and im.size == (WIDTH, HEIGHT), "%s: mode %s size %r" % (kind, im.mode, im.size))
            palette = im.getpalette()
            colour = lambda i: tuple(palette[3 * i:3 * i + 3])
            for y in range(HEIGHT):
                for x in range(WIDTH):
                    want = BLACK if (x, y) in STROKE else WHITE
                    got = colour(im.getpixel((x, y)))
                    s.check(got == want, "%s: pixel (%d, %d) is %r, not %r" % (kind, x, y, got, want))
            s.check(im.getpixel((0, 0)) == 255, "%s: the blank index is %r, not 255" % (kind, im.getpixel((0, 0))))

    # Closed (saved, so no question), then the native file opened again.
    s.close_image(frame)
    s.wait_until(lambda: white_view(s, frame) is None, "the image closing")
    s.open_image(frame, files["qlx"])
    s.wait_until(lambda: white_view(s, frame) is not None, "the native file showing again")
    again = s.screenshot(frame).crop(white_view(s, frame))
    s.check(again.size == shown.size and list(again.getdata()) == list(shown.getdata()),
            "the reopened image does not show as it was drawn")
    q.check_alive()


if __name__ == "__main__":
    run_check(check)
