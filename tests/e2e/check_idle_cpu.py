"""At rest quillet takes no CPU: over 5 s its CPU time grows by under 1 % of
the wall time, with the frame alone and with an image open (its view keeps
its own DC, which must not make the message loop spin)."""
import os

from quillet_e2e import run_check

FICHIER_X = 25


def check(s):
    from PIL import Image
    picture = os.path.join(s.root, "still.bmp")
    Image.new("P", (64, 48), 3).save(picture)
    s.write_settings({"startup_disp": 0, "tool_left": 900, "tool_top": 300})

    q = s.start()
    frame = s.wait_frame()
    share = s.idle_cpu_fraction(q, 5.0)
    s.check(share < 0.01, "the idle frame takes %.1f %% of a CPU" % (share * 100))
    s.click_menu(frame, FICHIER_X, up=1)
    q.expect_exit(0)

    q = s.start(picture)
    frame = s.wait_frame()
    # The image window sits at the top left of the client, which is plain grey without it.
    def image_shown():
        shot = s.screenshot(frame).crop((4, 95, 60, 140))
        return any(c != (128, 128, 128) for _, c in shot.getcolors(maxcolors=4096) or [(0, (0, 0, 0))])
    s.wait_until(image_shown, "the image window")
    share = s.idle_cpu_fraction(q, 5.0)
    s.check(share < 0.01, "the idle frame with an image takes %.1f %% of a CPU" % (share * 100))


if __name__ == "__main__":
    run_check(check)
