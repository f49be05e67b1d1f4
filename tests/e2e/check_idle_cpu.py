"""At rest, with the frame and the About box (a window that keeps its own
DC) shown, quillet takes no CPU: over 5 s its CPU time grows by under 1 %
of the wall time."""
from quillet_e2e import run_check

FICHIER_X = 25
AIDE_X = 447  # the "?" title in the frame's menu bar


def check(s):
    s.write_settings({"startup_disp": 0, "tool_left": 900, "tool_top": 300})
    q = s.start()
    frame = s.wait_frame()
    share = s.idle_cpu_fraction(q, 5.0)
    s.check(share < 0.01, "the idle frame takes %.1f %% of a CPU" % (share * 100))

    before = len(s.find_windows(".*"))
    s.click_menu(frame, AIDE_X, up=1)  # "A propos de..."
    s.wait_until(lambda: len(s.find_windows(".*")) > before, "the About box")
    share = s.idle_cpu_fraction(q, 5.0)
    s.check(share < 0.01, "the idle frame with the About box takes %.1f %% of a CPU" % (share * 100))

    s.click_menu(frame, FICHIER_X, up=1)
    q.expect_exit(0)


if __name__ == "__main__":
    run_check(check)
