"""Pillow's side of the GIF tests.

  gif_pillow.py describe FILE    print what Pillow reads, one key=value per line
  gif_pillow.py make KIND FILE   write a GIF with Pillow (KIND: interlaced, animation)
"""
import sys

from PIL import Image


def describe(path):
    im = Image.open(path)
    n = getattr(im, "n_frames", 1)
    print("n_frames=%d" % n)
    print("size=%dx%d" % im.size)
    print("loop=%s" % im.info.get("loop", "none"))
    comment = im.info.get("comment", b"")
    print("comment=%s" % comment.hex())
    im.seek(0)
    print("mode0=%s" % im.mode)
    print("pixels0=%s" % im.tobytes().hex())
    print("palette0=%s" % bytes(im.getpalette() or []).hex())
    for i in range(n):
        im.seek(i)
        print("frame%d=duration:%s,disposal:%s,transparency:%s" % (
            i, im.info.get("duration", 0), getattr(im, "disposal_method", 0),
            im.info.get("transparency", "none")))


def pattern(width, height, mult_x, mult_y, colours):
    return bytes(((x * mult_x + y * mult_y) // 3) % colours for y in range(height) for x in range(width))


def palette(seed):
    out = []
    for i in range(256):
        out += [(i * 29 + seed) & 255, (i * 5 + seed * 3) & 255, (255 - i + seed * 7) & 255]
    return out


def make(kind, path):
    if kind == "interlaced":
        im = Image.frombytes("P", (61, 37), pattern(61, 37, 5, 11, 256))
        im.putpalette(palette(1))
        im.save(path, interlace=True, optimize=False, comment=b"pillow")
    elif kind == "animation":
        frames = []
        for f in range(3):
            data = bytearray(pattern(48, 40, 3 + f, 7, 64))
            for y in range(10 + f * 5, 30):       # a block that moves, so later frames are cropped
                for x in range(8 * f, 8 * f + 12):
                    data[y * 48 + x] = 63 - f
            im = Image.frombytes("P", (48, 40), bytes(data))
            im.putpalette(palette(f * 40))       # a different table per frame: local tables
            frames.append(im)
        frames[0].save(path, save_all=True, append_images=frames[1:], duration=[70, 120, 200],
                       disposal=[1, 2, 1], loop=3, optimize=False, interlace=True)
    else:
        sys.exit("unknown kind " + kind)


if __name__ == "__main__":
    if sys.argv[1] == "describe":
        describe(sys.argv[2])
    elif sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3])
