"""End-to-end harness: runs the real quillet on a private X server and drives
it as a person would.

    from quillet_e2e import run_check

    def check(s):                      # s is a Session
        q = s.start()                  # quillet with a scratch home and settings file
        frame = s.wait_window("Quillet")
        s.click_menu(frame, "Fichier", up=1)   # the last item of "Fichier"
        ...
        q.wait_exit()                  # fails with the program's output on a hang

    if __name__ == "__main__":
        run_check(check)

`run_check` skips (exit code 77) when Xvfb, xdotool or Pillow is missing,
and on any failure prints what went wrong with everything quillet wrote.
Every wait is on a condition (a window, a file, an exit) with a time limit;
nothing sleeps for a fixed time except `idle_cpu_fraction`, which measures
over a span by nature.
"""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77
DEFAULT_TIMEOUT = 60.0


class CheckFailed(AssertionError):
    pass


class Skip(Exception):
    pass


def _which(name):
    return shutil.which(name)


class Program:
    """One running quillet."""

    def __init__(self, session, args, cwd, env):
        self.session = session
        self.log_path = os.path.join(session.root, "quillet-%d.log" % len(session.programs))
        self.log = open(self.log_path, "wb")
        self.proc = subprocess.Popen([session.program] + list(args), cwd=cwd, env=env,
                                     stdout=self.log, stderr=subprocess.STDOUT)
        self.pid = self.proc.pid

    def output(self):
        self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def alive(self):
        return self.proc.poll() is None

    def check_alive(self):
        code = self.proc.poll()
        if code is not None:
            self.session.fail("quillet ended early with code %s" % code)

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.session.fail("quillet did not end within %d s (hang?)" % timeout)

    def expect_exit(self, code=0, timeout=DEFAULT_TIMEOUT):
        got = self.wait_exit(timeout)
        if got != code:
            self.session.fail("quillet ended with code %s, expected %s" % (got, code))

    def cpu_seconds(self):
        """User plus system CPU time so far, from /proc."""
        with open("/proc/%d/stat" % self.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        ticks = os.sysconf("SC_CLK_TCK")
        return (int(fields[11]) + int(fields[12])) / ticks

    def stop(self):
        if self.alive():
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


class Session:
    """A private X server, a scratch home, and the programs started in it."""

    def __init__(self, program, width=1024, height=768, wm=False):
        self.program = os.path.abspath(program)
        self.root = tempfile.mkdtemp(prefix="quillet-e2e-")
        self.home = os.path.join(self.root, "home")
        self.config = os.path.join(self.home, ".config")
        self.runtime = os.path.join(self.root, "run")
        self.settings_file = os.path.join(self.root, "registry")
        for d in (self.home, self.config, self.runtime):
            os.makedirs(d, mode=0o700, exist_ok=True)
        self.programs = []
        self.xvfb = None
        self.wm = None
        self.display = None
        self._start_xvfb(width, height)
        if wm:
            self._start_wm()

    # ---- set-up and tear-down ----
    def _start_xvfb(self, width, height):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 30
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline or self.xvfb.poll() is not None:
                    raise CheckFailed("Xvfb did not start")
                chunk = pipe.read(1)
                if not chunk:
                    raise CheckFailed("Xvfb did not report its display")
                number += chunk
        self.display = ":" + number.decode().strip()

    def _start_wm(self):
        """openbox on the private server, as a desktop user has a window
        manager: it frames, stacks and maximises the program's windows. Ready
        once it has published its desktops on the root window."""
        env = self.env()
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while True:
            r = subprocess.run(["xdotool", "get_num_desktops"], env=env, capture_output=True, timeout=30)
            if r.returncode == 0 and r.stdout.strip().isdigit() and int(r.stdout) > 0:
                return
            if self.wm.poll() is not None or time.monotonic() > deadline:
                raise CheckFailed("openbox did not start")
            time.sleep(0.1)

    def close(self):
        for p in self.programs:
            p.stop()
        if self.wm and self.wm.poll() is None:
            self.wm.terminate()
            try:
                self.wm.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.wm.kill()
        if self.xvfb and self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
        shutil.rmtree(self.root, ignore_errors=True)

    def env(self):
        env = dict(os.environ)
        env.update({
            "DISPLAY": self.display,
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "XDG_RUNTIME_DIR": self.runtime,
            "QL_REGISTRY_FILE": self.settings_file,
            "QT_QPA_PLATFORM": "xcb",
        })
        env.pop("QL_INSTANCE_SOCKET", None)
        return env

    def pen_slots(self):
        """The tool-window slots of the pen libraries beside the program, by
        file name, and the number of tools: the built-in tools take slots 0
        to 14 and the pens follow in the byte order of their file names, as
        the program's scan finds them (a pen exports _QLPen)."""
        folder = os.path.dirname(self.program)
        pens = []
        for name in sorted(os.listdir(folder)):
            if not name.lower().endswith(".so"):
                continue
            symbols = subprocess.run(["nm", "-D", "--defined-only", os.path.join(folder, name)],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30).stdout
            if b" _QLPen\n" in symbols:
                pens.append(name)
        return {name: 15 + i for i, name in enumerate(pens)}, 15 + len(pens)

    # ---- programs ----
    def start(self, *args, cwd=None):
        program = Program(self, args, cwd or self.home, self.env())
        self.programs.append(program)
        return program

    def write_settings(self, values):
        """Writes the settings file: {name: int or str} under the program's key."""
        lines = ["Quillet registry 1", "[Software\\Halvorn!\\Quillet\\2.00]"]
        for name, value in values.items():
            if isinstance(value, int):
                lines.append('"%s"=dword:%08x' % (name, value & 0xFFFFFFFF))
            else:
                lines.append('"%s"="%s"' % (name, value.replace("\\", "\\\\").replace('"', '\\"')))
        with open(self.settings_file, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")

    def read_settings(self):
        """The program's values as {name: int or str} (dword and string values)."""
        values = {}
        if not os.path.exists(self.settings_file):
            return values
        with open(self.settings_file, encoding="utf-8", errors="replace") as f:
            for line in f:
                line = line.strip()
                if not line.startswith('"') or '"=' not in line:
                    continue
                name, data = line[1:].split('"=', 1)
                if data.startswith("dword:"):
                    values[name] = int(data[6:], 16)
                elif data.startswith('"') and data.endswith('"'):
                    values[name] = data[1:-1]
        return values

    # ---- failures ----
    def fail(self, message):
        parts = [message]
        keep = os.environ.get("QL_E2E_SCREENSHOTS")
        if keep and self.xvfb and self.xvfb.poll() is None:
            try:
                os.makedirs(keep, exist_ok=True)
                path = os.path.join(keep, "failure-%d.png" % os.getpid())
                self.screenshot().save(path)
                parts.append("screen at the failure: " + path)
            except Exception:  # the report matters more than the picture
                pass
        for p in self.programs:
            parts.append("---- output of quillet (pid %d) ----\n%s" % (p.pid, p.output()))
        raise CheckFailed("\n".join(parts))

    def check(self, condition, message):
        if not condition:
            self.fail(message)

    # ---- X tools ----
    def _x(self, *args, timeout=30, check=True):
        try:
            r = subprocess.run(list(args), env=self.env(), capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            self.fail("%s did not finish within %d s" % (" ".join(args), timeout))
        if check and r.returncode != 0:
            self.fail("%s failed: %s" % (" ".join(args), r.stderr.decode(errors="replace")))
        return r.stdout.decode(errors="replace")

    def find_windows(self, name):
        """Visible windows whose title is exactly `name`."""
        out = self._x("xdotool", "search", "--onlyvisible", "--name", "^%s$" % name, check=False)
        return [int(w) for w in out.split()]

    def window_names(self):
        """The titles of the visible windows."""
        out = self._x("xdotool", "search", "--onlyvisible", "--name", ".*", "getwindowname", "%@", check=False)
        return out.splitlines()

    def wait_window(self, name, timeout=DEFAULT_TIMEOUT):
        """Waits for a visible window titled `name`; fails with the output on a
        crash of every program or when time runs out."""
        deadline = time.monotonic() + timeout
        while True:
            found = self.find_windows(name)
            if found:
                return found[0]
            if self.programs and not any(p.alive() for p in self.programs):
                self.fail("quillet ended while waiting for the window %r" % name)
            if time.monotonic() > deadline:
                self.fail("no window %r within %d s" % (name, timeout))
            self._x("xdotool", "sleep", "0.1")

    def wait_painted(self, window, timeout=DEFAULT_TIMEOUT):
        """Waits until the window shows more than one colour (it has painted)."""
        def painted():
            colours = self.screenshot(window).getcolors(maxcolors=4)
            return colours is None or len(colours) > 1
        self.wait_until(painted, "window %d painting" % window, timeout)

    def wait_frame(self, timeout=DEFAULT_TIMEOUT):
        """The frame window once it is shown and painted."""
        frame = self.wait_window("Quillet", timeout)
        self.wait_painted(frame, timeout)
        return frame

    def wait_until(self, condition, what, timeout=DEFAULT_TIMEOUT):
        if not self.waited_for(condition, timeout):
            self.fail("%s did not happen within %d s" % (what, timeout))

    def waited_for(self, condition, timeout):
        """Whether `condition` came true within `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                return False
            self._x("xdotool", "sleep", "0.1")
        return True

    def geometry(self, window):
        """(x, y, width, height) of a window's inside on the screen.
        xwininfo, because xdotool misplaces a window that a window manager
        has framed by the height of the frame's title bar."""
        out = self._x("xwininfo", "-id", str(window))
        g = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            g[key] = value.strip()
        return (int(g["Absolute upper-left X"]), int(g["Absolute upper-left Y"]),
                int(g["Width"]), int(g["Height"]))

    def frame_extents(self, window):
        """(left, right, top, bottom): what the window manager draws around
        a window (its title bar and borders), from _NET_FRAME_EXTENTS; zeros
        without a window manager."""
        out = self._x("xprop", "-id", str(window), "_NET_FRAME_EXTENTS", check=False)
        if "=" not in out:
            return (0, 0, 0, 0)
        return tuple(int(v) for v in out.split("=", 1)[1].split(","))

    def wm_double_click_title(self, window):
        """Double-clicks the title bar the window manager draws for a window
        (openbox maximises or restores it, as most desktops do)."""
        x, y, w, _ = self.geometry(window)
        top = self.frame_extents(window)[2]
        self.check(top > 0, "window %d has no title bar of the window manager" % window)
        self._x("xdotool", "mousemove", "--sync", str(x + w // 2), str(y - top // 2),
                "click", "--repeat", "2", "--delay", "80", "1")

    def wm_state(self, window):
        """The window manager's states of a window (_NET_WM_STATE atoms,
        e.g. "_NET_WM_STATE_MAXIMIZED_VERT")."""
        out = self._x("xprop", "-id", str(window), "_NET_WM_STATE", check=False)
        return [a.strip() for a in out.split("=", 1)[1].split(",")] if "=" in out else []

    def stacking(self):
        """The managed windows from the bottom of the stack to the top
        (_NET_CLIENT_LIST_STACKING of the window manager)."""
        out = self._x("xprop", "-root", "_NET_CLIENT_LIST_STACKING", check=False)
        if "#" not in out:
            return []
        return [int(v, 16) for v in out.split("#", 1)[1].split(",") if v.strip()]

    def program_windows(self):
        """The visible windows of the program (class "quillet"), titled or not."""
        out = self._x("xdotool", "search", "--onlyvisible", "--class", "quillet", check=False)
        return [int(w) for w in out.split()]

    def activate(self, window):
        self._x("xdotool", "windowfocus", "--sync", str(window), check=False)

    def focused(self):
        """The window that has the keyboard, or None."""
        out = self._x("xdotool", "getwindowfocus", "-f", check=False).strip()
        return int(out) if out.isdigit() else None

    def wait_focus(self, window, timeout=DEFAULT_TIMEOUT):
        """Waits until `window` has the keyboard: keys sent before that land
        in whichever window had it, or nowhere."""
        self.wait_until(lambda: self.focused() == window,
                        "window %d taking the keyboard" % window, timeout)

    def key(self, *keys, window=None):
        """Presses keys as a user would; with `window`, only once that window
        has the keyboard."""
        if window:
            self.wait_focus(window)
        self._x(*(["xdotool", "key", "--delay", "50"] + list(keys)))

    def type_text(self, text):
        self._x("xdotool", "type", "--delay", "30", text)

    def click(self, x, y, button=1, window=None):
        """Clicks at (x, y): screen points, or points inside `window`."""
        if window:
            wx, wy, _, _ = self.geometry(window)
            x, y = wx + x, wy + y
        self.pointer(x, y, "click", button)

    def pointer(self, x, y, *then):
        """Moves the pointer to the screen point (x, y), waiting until it is
        there, then gives xdotool the commands `then` (click 1, mousedown 1,
        keydown shift...). A pointer already at (x, y) stays: xdotool's wait
        for a move would last 15 s."""
        shell = self._x("xdotool", "getmouselocation", "--shell")
        at = dict(line.split("=", 1) for line in shell.split() if "=" in line)
        moved = (int(at.get("X", -1)), int(at.get("Y", -1))) != (int(x), int(y))
        args = (["mousemove", "--sync", str(x), str(y)] if moved else []) + [str(t) for t in then]
        if args:
            self._x("xdotool", *args)

    def drag(self, x0, y0, x1, y1, button=1, window=None, steps=8):
        """Presses at (x0, y0), moves in steps to (x1, y1) and releases."""
        if window:
            wx, wy, _, _ = self.geometry(window)
            x0, y0, x1, y1 = wx + x0, wy + y0, wx + x1, wy + y1
        self.pointer(x0, y0, "mousedown", button)
        for k in range(1, steps + 1):
            self.pointer(x0 + (x1 - x0) * k // steps, y0 + (y1 - y0) * k // steps)
        self._x("xdotool", "mouseup", str(button))

    def drag_image(self, view, zoom_percent, x0, y0, x1, y1, origin=(0, 0), button=1):
        """A drag between two image pixels of an image view shown at
        `zoom_percent` with `origin` (the image pixel at the view's top left)."""
        def to_view(x, y):
            return ((x - origin[0]) * zoom_percent // 100 + zoom_percent // 200,
                    (y - origin[1]) * zoom_percent // 100 + zoom_percent // 200)
        vx0, vy0 = to_view(x0, y0)
        vx1, vy1 = to_view(x1, y1)
        self.drag(vx0, vy0, vx1, vy1, button=button, window=view)

    def click_menu(self, frame, title_x, up=0, down=0, then=()):
        """Opens the menu whose title sits `title_x` pixels into the frame's
        menu bar and chooses an item with the arrow keys (`up` from the
        bottom, or `down` from the top), then Return; `then` are the keys
        that choose in the submenu that Return opened."""
        before = set(self.find_windows(".*"))
        # The menu is a window of its own: wait for it before the keys, and
        # for it to go after them, so that the next click meets no menu. A
        # click that meets the frame still disabled by a dialog just closed
        # opens nothing: the user clicks again.
        menu = set()

        def opened():
            menu.update(set(self.find_windows(".*")) - before)
            return bool(menu)
        for _ in range(5):
            self.click(title_x, 10, window=frame)
            if self.waited_for(opened, 4):
                break
        else:
            self.fail("the menu did not open")
        keys = ["Up"] * up + ["Down"] * down
        self.key(*(keys + ["Return"] + list(then)))
        self.wait_until(lambda: not menu & set(self.find_windows(".*")), "the menu closing")

    # The "Fichier" menu of the frame: its title and items from the top.
    FICHIER_X, OPEN, CLOSE, SAVE_AS = 25, 3, 5, 7

    def open_image(self, frame, path):
        """"Ouvrir...": the path typed into the file dialog."""
        self.click_menu(frame, self.FICHIER_X, down=self.OPEN)
        dialog = self.wait_window("Ouvrir    ")
        self.wait_focus(dialog)
        self.type_text(path)
        self.key("Return", window=dialog)

    def save_image_as(self, frame, path, type_letter=None, option_dialog=None):
        """"Enregistrer sous...": the file type picked by its first letter in
        the type list (Tab reaches it from the name), then the path typed in
        the name, so that no completion of the typed name stands between the
        name and the type; the option dialog confirmed with Return; waits for
        the file."""
        self.click_menu(frame, self.FICHIER_X, down=self.SAVE_AS)
        dialog = self.wait_window("Save image")
        self.wait_focus(dialog)
        if type_letter:
            self.key("Tab", type_letter, "shift+Tab", window=dialog)
        self.type_text(path)
        self.key("Return", window=dialog)
        self.wait_until(lambda: not self.find_windows("Save image"), "the save dialog closing")
        if option_dialog:
            options = self.wait_window(option_dialog)
            self.key("Return", window=options)
        self.wait_until(lambda: os.path.exists(path) and os.path.getsize(path) > 0, "%s written" % path)

    def close_image(self, frame):
        """"Fermer l'image" on the active image."""
        self.click_menu(frame, self.FICHIER_X, down=self.CLOSE)

    # The "Edition" menu of the frame: its title and "Coller comme nouvelle image" from the top.
    EDITION_X, PASTE_AS_NEW = 75, 5

    def paste_as_new_image(self, frame, bmp):
        """A BMP file (its bytes) put on the clipboard by xclip, as another
        program would, then "Coller comme nouvelle image"."""
        path = os.path.join(self.root, "clipboard-%d.bmp" % int(time.monotonic() * 1000))
        with open(path, "wb") as f:
            f.write(bmp)
        subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/bmp", "-i", path], env=self.env(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30, check=True)
        self.click_menu(frame, self.EDITION_X, down=self.PASTE_AS_NEW)

    def screenshot(self, window=None):
        """What the screen (or one window) shows, as a Pillow RGB image."""
        from PIL import Image
        path = os.path.join(self.root, "shot-%d.png" % int(time.monotonic() * 1000))
        target = str(window) if window else "root"
        self._x("import", "-window", target, path)
        with Image.open(path) as im:
            return im.convert("RGB")

    def pixel(self, window, x, y):
        """The colour the screen shows at (x, y) inside a window (what a
        person sees there, whatever window stands on top)."""
        wx, wy, _, _ = self.geometry(window)
        return self.screenshot().getpixel((wx + x, wy + y))

    def read_image(self, path):
        from PIL import Image
        with Image.open(path) as im:
            im.load()
            return im.copy()

    def idle_cpu_fraction(self, program, seconds=5.0, limit=0.01, tries=3):
        """Share of one CPU the program takes while nothing happens, measured
        from /proc over `seconds` of wall time, once the work that an opened
        image starts by itself (the colour table is rebuilt a few seconds
        after a palette change) has had up to 15 s to end. A busy machine
        lends the program's own small jobs more CPU time now and then: the
        lowest of up to `tries` measures is taken, ending at the first under
        `limit`. A program that spins is over the limit in every one."""
        settle_until = time.monotonic() + 15.0
        while time.monotonic() < settle_until:
            cpu, at = program.cpu_seconds(), time.monotonic()
            time.sleep(1.0)
            if (program.cpu_seconds() - cpu) / (time.monotonic() - at) < limit:
                break
        lowest = None
        for _ in range(tries):
            start_cpu, start = program.cpu_seconds(), time.monotonic()
            time.sleep(seconds)
            program.check_alive()
            share = (program.cpu_seconds() - start_cpu) / (time.monotonic() - start)
            lowest = share if lowest is None else min(lowest, share)
            if lowest < limit:
                break
        return lowest


def bmp8(width, height, table, index_at):
    """An 8-bit BMP file's bytes: `table` the colours (red, green, blue) of
    the first indexes, `index_at(x, y)` the index of each pixel."""
    stride = (width + 3) & ~3
    rows = b"".join(bytes(index_at(x, y) for x in range(width)) + b"\0" * (stride - width)
                    for y in reversed(range(height)))
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in table) + b"\0" * (4 * (256 - len(table)))
    off = 14 + 40 + len(colours)
    return (struct.pack("<2sIHHI", b"BM", off + len(rows), 0, 0, off) +
            struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(rows), 2835, 2835, 256, 0) + colours + rows)


def box_of(image, colour):
    """The bounding box (left, top, right, bottom; right and bottom excluded)
    of the pixels of one colour in a Pillow image, or None."""
    pixels = image.load()
    w, h = image.size
    xs, ys = [], []
    for y in range(h):
        for x in range(w):
            if pixels[x, y] == colour:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


MDI_GREY = (128, 128, 128)


def view_box(image, colours, min_size):
    """Where an image view starts in a screenshot of the frame: the first
    pixel of `colours[0]` below the top of the grey MDI area from which the
    view runs right and down at least `min_size` (width, height) while it
    shows one of `colours` (pixels of that colour elsewhere, a caption's
    text, are passed over); None when there is none."""
    px = image.load()
    w, h = image.size
    first = next((y for y in range(h) if px[w // 2, y] == MDI_GREY), h)
    for y0 in range(first, h - min_size[1] + 1):
        for x0 in range(w - min_size[0] + 1):
            if px[x0, y0] != colours[0]:
                continue
            x1, y1 = x0, y0
            while x1 < w and px[x1, y0] in colours:
                x1 += 1
            while y1 < h and px[x0, y1] in colours:
                y1 += 1
            if x1 - x0 >= min_size[0] and y1 - y0 >= min_size[1]:
                return (x0, y0, x1, y1)
    return None


def run_check(check, wm=False):
    """Runs `check(session)` against the program named by argv[1]; exits 0 on
    success, 77 when the tools are missing, 1 with a report on failure. With
    `wm`, the session runs openbox as its window manager."""
    if len(sys.argv) < 2:
        print("usage: %s path/to/quillet" % sys.argv[0])
        sys.exit(2)
    missing = [t for t in ("Xvfb", "xdotool", "import") + (("openbox",) if wm else ()) if not _which(t)]
    try:
        import PIL  # noqa: F401
    except ImportError:
        missing.append("Pillow")
    if missing:
        print("skipped: missing " + ", ".join(missing))
        sys.exit(SKIP)
    session = None
    try:
        session = Session(sys.argv[1], wm=wm)
        check(session)
    except Skip as e:
        print("skipped: %s" % e)
        sys.exit(SKIP)
    except CheckFailed as e:
        print("FAILED: %s" % e)
        sys.exit(1)
    finally:
        if session:
            session.close()
    print("passed")
    sys.exit(0)
