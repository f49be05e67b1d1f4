"""A three-image icon (16 x 16 4-bit, 32 x 32 8-bit, 48 x 48 4-bit, made by
icotool) opened with "Ouvrir...": the icon loader's list dialog offers the
three, a double click on its second line loads that one, which the view
shows; "Enregistrer sous..." as TIM (the TIM dialog confirmed): ImageMagick
reads the saved file's pixels as the second icon's."""
import os
import shutil
import subprocess

from quillet_e2e import Skip, run_check, view_box

LIST_DIALOG = "複数の ICON 画像を含んでいます。"
TIM_DIALOG = "TIM psx save"
# Colours whose components survive a 5-bit colour table unchanged in both directions.
COLOURS = [(0, 255, 0), (255, 0, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255), (255, 0, 255), (255, 255, 255),
           (0, 0, 0)]
SIDES = (16, 32, 48)
DEPTHS = (4, 8, 4)
PICKED = 1   # the second line


def picture(side, k):
    """Blocks of 4 x 4 pixels in the colours, in a pattern of its own per image."""
    from PIL import Image
    im = Image.new("RGB", (side, side))
    for y in range(side):
        for x in range(side):
            im.putpixel((x, y), COLOURS[(x // 4 + (y // 4) * (k + 1) + 3 * k) % len(COLOURS)])
    return im


def list_lines(shot):
    """The middles (y) of the text lines of the dialog's list, a white box:
    runs of rows holding dark pixels inside it."""
    px = shot.load()
    w, h = shot.size
    # The widest run of white on a row, and how far down it goes, is the list.
    best = None
    for y in range(h):
        x = 0
        while x < w:
            if px[x, y] != (255, 255, 255):
                x += 1
                continue
            start = x
            while x < w and px[x, y] == (255, 255, 255):
                x += 1
            if x - start >= 40 and (best is None or x - start > best[2] - best[0]):
                best = (start, y, x)
    if not best:
        return None, []
    left, top, right = best
    bottom = top
    while bottom < h and px[left, bottom] == (255, 255, 255) and px[right - 1, bottom] == (255, 255, 255):
        bottom += 1
    lines, run = [], None
    for y in range(top, bottom):
        dark = any(sum(px[x, y]) < 300 for x in range(left, right))
        if dark and run is None:
            run = y
        elif not dark and run is not None:
            lines.append((run + y) // 2)
            run = None
    return (left, top, right, bottom), lines


def check(s):
    if not shutil.which("icotool"):
        raise Skip("icotool (icoutils) is missing")
    sources = []
    for k, side in enumerate(SIDES):
        path = os.path.join(s.root, "image%d.png" % k)
        picture(side, k).save(path)
        sources.append(path)
    icon = os.path.join(s.root, "three.ico")
    args = ["icotool", "-c", "-o", icon]
    for depth, path in zip(DEPTHS, sources):
        args += ["-b", str(depth), path]
    subprocess.run(args, check=True, timeout=60)
    wanted = picture(SIDES[PICKED], PICKED)

    s.write_settings({"startup_disp": 0, "tool_left": 900, "tool_top": 500, "askSave": 0})
    q = s.start()
    frame = s.wait_frame()
    s.open_image(frame, icon)
    dialog = s.wait_window(LIST_DIALOG)
    s.wait_until(lambda: len(list_lines(s.screenshot(dialog))[1]) == len(SIDES), "the three lines of the list")
    box, lines = list_lines(s.screenshot(dialog))
    x = (box[0] + box[2]) // 2
    s.wait_focus(dialog)
    dx, dy, _, _ = s.geometry(dialog)
    s.pointer(dx + x, dy + lines[PICKED], "click", "--repeat", "2",
         "--delay", "100", "1")
    s.wait_until(lambda: not s.find_windows(LIST_DIALOG), "the list dialog closing after the double click")
    q.check_alive()

    # The view shows the second picture from its top-left corner, as much of
    # it as the new image window has room for.
    corner = wanted.getpixel((0, 0))
    colours = [corner] + [c for c in COLOURS if c != corner]
    s.wait_until(lambda: view_box(s.screenshot(frame), colours, (8, 8)) is not None, "the picked image showing")
    left, top, right, bottom = view_box(s.screenshot(frame), colours, (8, 8))
    w, h = min(right - left, wanted.size[0]), min(bottom - top, wanted.size[1])
    shown = s.screenshot(frame).crop((left, top, left + w, top + h))
    s.check(list(shown.getdata()) == list(wanted.crop((0, 0, w, h)).getdata()),
            "the view does not show the second icon")

    tim = os.path.join(s.root, "picked.tim")
    s.save_image_as(frame, tim, "t", TIM_DIALOG)
    q.check_alive()

    png = os.path.join(s.root, "picked-from-tim.png")
    r = subprocess.run(["convert", tim, png], capture_output=True, timeout=60)
    s.check(r.returncode == 0, "ImageMagick cannot read the TIM file: %s" % r.stderr.decode(errors="replace"))
    got = s.read_image(png).convert("RGB")
    s.check(got.size == wanted.size, "the TIM file is %r, not %r" % (got.size, wanted.size))
    for y in range(wanted.size[1]):
        for x in range(wanted.size[0]):
            s.check(got.getpixel((x, y)) == wanted.getpixel((x, y)), "TIM pixel (%d, %d) is %r, not %r" %
                    (x, y, got.getpixel((x, y)), wanted.getpixel((x, y))))
    q.check_alive()


if __name__ == "__main__":
    run_check(check)
