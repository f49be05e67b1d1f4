"""quillet starts on a fresh home, Préférences unticks "Image au démarrage",
quitting keeps it in the settings file; then a second start from another
folder hands over to the running copy and exits 0 without a window."""
import os

from quillet_e2e import run_check

FICHIER_X = 25  # the "Fichier" title in the frame's menu bar


def check(s):
    # Only the tool window's place is stored: away from the frame's menu bar.
    s.write_settings({"tool_left": 900, "tool_top": 300})
    first = s.start()
    frame = s.wait_frame()

    # "Fichier", then from the bottom: "Quitter", "Préférences".
    s.click_menu(frame, FICHIER_X, up=2)
    prefs = s.wait_window("Préférences")
    # The focus starts on the first box; four tabs reach "Image au démarrage".
    s.key("Tab", "Tab", "Tab", "Tab", "space", "Return", window=prefs)
    s.wait_until(lambda: not s.find_windows("Préférences"), "the Préférences dialog closing")
    first.check_alive()

    s.click_menu(frame, FICHIER_X, up=1)  # "Quitter"
    first.expect_exit(0)
    settings = s.read_settings()
    s.check(settings.get("startup_disp") == 0,
            "startup_disp is %r after unticking it, not 0" % settings.get("startup_disp"))

    # No splash now; the running copy takes a second start's names.
    running = s.start()
    s.wait_frame()
    windows_before = s.find_windows(".*")
    elsewhere = os.path.join(s.root, "elsewhere")
    os.makedirs(elsewhere)
    second = s.start("picture.bmp", cwd=elsewhere)
    second.expect_exit(0, timeout=30)
    s.check(sorted(s.find_windows(".*")) == sorted(windows_before), "the second start changed the windows on the screen")
    running.check_alive()
    s.click_menu(s.wait_frame(), FICHIER_X, up=1)
    running.expect_exit(0)


if __name__ == "__main__":
    run_check(check)
