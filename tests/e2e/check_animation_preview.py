"""The animation preview of the real program over a three-frame GIF whose
frames wait for a click (made with Pillow, the wait bit set in each frame's
control block): opened by its toolbar button, it shows the first frame and
stays on it, then shows the second after a click in it."""
import os

from quillet_e2e import run_check

PREVIEW_BUTTON = (379, 35)  # main toolbar button of the animation preview
COLOURS = [(220, 30, 30), (30, 200, 30), (30, 30, 220)]


def waiting_gif(path):
    from PIL import Image
    frames = [Image.new("RGB", (24, 16), c).convert("P", palette=Image.ADAPTIVE, colors=4) for c in COLOURS]
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=100, loop=0)
    data = bytearray(open(path, "rb").read())
    # Each graphic control block: 21 F9 04 <packed> ...; bit 1 of packed is "wait for input".
    at = data.find(b"\x21\xf9\x04")
    count = 0
    while at >= 0:
        data[at + 3] |= 0x02
        count += 1
        at = data.find(b"\x21\xf9\x04", at + 4)
    with open(path, "wb") as f:
        f.write(data)
    return count


def check(s):
    s.write_settings({"startup_disp": 0, "tool_left": 900, "tool_top": 500, "gifanime_left": 700,
                      "gifanime_top": 80})
    picture = os.path.join(s.root, "wait.gif")
    s.check(waiting_gif(picture) == 3, "Pillow did not write one control block per frame")
    q = s.start(picture)
    frame = s.wait_frame()

    def shows(colour):
        shot = s.screenshot(s.wait_window("Animation"))
        w, h = shot.size
        return shot.crop((w - 20, h - 12, w, h)).getcolors() == [(240, colour)]

    s.click(*PREVIEW_BUTTON, window=frame)
    preview = s.wait_window("Animation")
    s.wait_until(lambda: shows(COLOURS[0]), "the preview showing the first frame")
    q.check_alive()
    # It waits: frame 1 is still there once the screen has been read again.
    s.check(shows(COLOURS[0]), "the preview went on without a click")
    s.click(10, 10, window=preview)
    s.wait_until(lambda: shows(COLOURS[1]), "the preview showing the second frame after a click")
    q.check_alive()


if __name__ == "__main__":
    run_check(check)
