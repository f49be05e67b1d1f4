"""One program per user: two starts at the same moment, and a second start
0.5 s after the first while its splash is up, leave one program running
that holds both images (the other start exits 0); names with a double quote
and a blank, a tab, and accents open whole from a second start."""
import os
import re
import time

from PIL import Image

from quillet_e2e import run_check

FICHIER_X = 25  # the "Fichier" title in the frame's menu bar


def quit_program(s, frame, program):
    """"Quitter": the last item of "Fichier" but for the recent files after it."""
    s.click_menu(frame, FICHIER_X, up=1 + len(recent(s)))
    program.expect_exit(0)


def unescape(text):
    """A string value as the settings file escapes it (backslash, quote, \\xNN)."""
    raw = re.sub(rb"\\x([0-9a-fA-F]{2})", lambda m: bytes([int(m.group(1), 16)]),
                 text.encode("utf-8", "surrogateescape"))
    return raw.replace(b'\\"', b'"').replace(b"\\\\", b"\\").decode("utf-8", "replace")


def recent(s):
    values = s.read_settings()
    return {unescape(values[k]) for k in ("latest_%d" % i for i in range(5)) if k in values}


def make_image(path, index):
    image = Image.new("P", (6, 4), index)
    image.putpalette([(i * 37) % 256 for i in range(768)])
    image.save(path, "BMP")


def one_program_holds(s, programs, names, what):
    """Exactly one of `programs` keeps running, the others exit 0, and the
    running one opened every name (its recent list holds them)."""
    s.wait_until(lambda: sum(p.alive() for p in programs) == 1, what + ": all but one start ending")
    running = [p for p in programs if p.alive()][0]
    for p in programs:
        if p is not running:
            p.expect_exit(0)
    s.wait_until(lambda: set(names) <= recent(s), what + ": every image opened in the running program "
                 "(recent list %r)" % sorted(recent(s)))
    frame = s.wait_frame()
    running.check_alive()
    quit_program(s, frame, running)


def check(s):
    pictures = os.path.join(s.root, "pictures")
    os.makedirs(pictures)
    names = {}
    for key, file_name in (("a", "a.bmp"), ("b", "b.bmp"), ("quote", 'q "uote" x.bmp'), ("tab", "t\tab.bmp"),
                           ("accents", "été à Noël.bmp")):
        names[key] = os.path.join(pictures, file_name)
        make_image(names[key], len(names))

    # The splash is on (no setting says otherwise). Two starts at the same moment.
    both = [s.start(names["a"]), s.start(names["b"])]
    one_program_holds(s, both, [names["a"], names["b"]], "two starts at once")

    # The second 0.5 s after the first, while the first is behind its splash.
    first = s.start(names["b"])
    time.sleep(0.5)
    second = s.start("a.bmp", cwd=pictures)
    one_program_holds(s, [first, second], [names["a"], names["b"]], "a start 0.5 s after the first")

    # Odd names, relative to the second start's folder, from a second start.
    running = s.start()
    frame = s.wait_frame()
    odd = [os.path.basename(names[k]) for k in ("quote", "tab", "accents")]
    second = s.start(*odd, cwd=pictures)
    second.expect_exit(0)
    wanted = {names[k] for k in ("quote", "tab", "accents")}
    s.wait_until(lambda: wanted <= recent(s), "the names with a quote, a tab and accents opening "
                 "(recent list %r)" % sorted(recent(s)))
    running.check_alive()
    quit_program(s, frame, running)


if __name__ == "__main__":
    run_check(check)
