"""The text tool in the real program: a new white image, Ctrl+7, a click at
image point (20, 20), "Ab" typed and Enter; saved as BMP, the drawing colour
(black) lies only inside the box the text covers from the click point: one
cell of 16 pixels high, less than two cells wide."""
import os

from quillet_e2e import box_of, run_check, view_box

FICHIER_X = 25
NEW = 1
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
WIDTH, HEIGHT = 100, 80
AT = (20, 20)
SIZE = 16


def check(s):
    s.write_settings({"startup_disp": 0, "tool_left": 900, "tool_top": 500, "askSave": 0,
                      "defaultbmp_width": WIDTH, "defaultbmp_height": HEIGHT,
                      "font_left": 700, "font_top": 80, "input_fontSize": SIZE})
    q = s.start()
    frame = s.wait_frame()
    s.click_menu(frame, FICHIER_X, down=NEW)
    dialog = s.wait_window("Nouveau")
    s.key("Return", window=dialog)
    s.wait_until(lambda: view_box(s.screenshot(frame), (WHITE, BLACK), (60, 40)) is not None,
                 "the new white image showing")
    left, top, right, bottom = view_box(s.screenshot(frame), (WHITE, BLACK), (60, 40))

    # A middle click on the view, which no tool takes, gives it the keyboard.
    s.click(left + 60, top + 60, button=2, window=frame)
    s.key("ctrl+7")
    s.wait_window("Insérer du texte")
    s.click(left + AT[0], top + AT[1], window=frame)
    s.type_text("Ab")
    s.wait_until(lambda: box_of(s.screenshot(frame).crop((left, top, right, bottom)), BLACK) is not None,
                 "the text previewed")
    s.key("Return")
    q.check_alive()

    path = os.path.join(s.root, "text.bmp")
    s.save_image_as(frame, path, "b", "Bitmap")
    im = s.read_image(path).convert("RGB")
    box = box_of(im, BLACK)
    s.check(box is not None, "no text pixels in the saved image")
    l, t, r, b = box
    s.check(l >= AT[0] and t >= AT[1] and r <= AT[0] + 2 * SIZE and b <= AT[1] + SIZE,
            "text pixels outside the text's box from %r: %r" % (AT, box))
    q.check_alive()


if __name__ == "__main__":
    run_check(check)
