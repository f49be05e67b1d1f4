"""BMP files checked against Pillow, an independent decoder and encoder.

  bmp_pillow.py dump FILE        prints what Pillow decodes from FILE
  bmp_pillow.py make FOLDER      writes BMP files with Pillow (and a few
                                 run-length files by hand) into FOLDER, each
                                 NAME.bmp with Pillow's decoding in NAME.txt

A dump is three lines: "mode width height", "entries r g b r g b ...",
and the palette index of every pixel from the top row down.
"""
import os
import random
import struct
import sys

from PIL import BmpImagePlugin, Image


def dump(path):
    with Image.open(path) as im:
        im.load()
        if im.mode == "1":
            palette = [0, 0, 0, 255, 255, 255]
            pixels = [1 if v else 0 for v in im.getdata()]
        else:
            if im.mode != "P":
                raise SystemExit(f"{path}: unexpected mode {im.mode}")
            palette = im.getpalette()
            pixels = list(im.getdata())
        return "%s %d %d\n%d %s\n%s\n" % (
            im.mode, im.size[0], im.size[1], len(palette) // 3,
            " ".join(map(str, palette)), " ".join(map(str, pixels)))


def palette_image(rng, width, height, colours):
    im = Image.new("P", (width, height))
    palette = []
    for _ in range(colours):
        # Never a grey ramp, so that Pillow keeps the palette.
        palette += [rng.randrange(256), rng.randrange(256), rng.randrange(256)]
    palette[0:3] = [250, 10, 20]
    im.putpalette(palette)
    im.putdata([rng.randrange(colours) for _ in range(width * height)])
    return im


def save(im, path, bits):
    # Pillow's own writer, told to pack 1, 4 or 8 bits a pixel.
    rawmode = {1: "P;1", 4: "P;4", 8: "P"}[bits]
    saved = BmpImagePlugin.SAVE["P"]
    BmpImagePlugin.SAVE["P"] = (rawmode, bits, 1 << bits)
    try:
        im.save(path, "BMP")
    finally:
        BmpImagePlugin.SAVE["P"] = saved


def patch(path, no_count=False, top_down=False):
    data = bytearray(open(path, "rb").read())
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    if no_count:
        struct.pack_into("<I", data, 46, 0)
        struct.pack_into("<I", data, 50, 0)
    if top_down:
        stride = ((width * bits + 31) // 32) * 4
        rows = [data[offset + r * stride: offset + (r + 1) * stride] for r in range(height)]
        data[offset: offset + stride * height] = b"".join(reversed(rows))
        struct.pack_into("<i", data, 22, -height)
    open(path, "wb").write(bytes(data))


def rle_file(path, bits, width, height, colours, payload):
    table = b"".join(bytes([(i * 37) % 256, (i * 91) % 256, (255 - i * 13) % 256, 0]) for i in range(colours))
    offset = 14 + 40 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(payload), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 1 if bits == 8 else 2,
                       len(payload), 2835, 2835, colours, 0)
    open(path, "wb").write(header + info + table + bytes(payload))


def make(folder):
    rng = random.Random(5)
    cases = [
        # name, bits, width, height, colours, no_count, top_down
        ("p8_20", 8, 7, 5, 20, False, False),
        ("p8_256", 8, 9, 4, 256, False, False),
        ("p8_256_nocount", 8, 9, 4, 256, True, False),
        ("p8_256_topdown", 8, 6, 3, 256, False, True),
        ("p8_20_topdown", 8, 5, 6, 20, False, True),
        ("p4_16", 4, 7, 5, 16, False, False),
        ("p4_5", 4, 10, 3, 5, False, False),
        ("p4_16_nocount", 4, 3, 4, 16, True, False),
        ("p4_16_topdown", 4, 9, 4, 16, False, True),
        ("p4_16_nocount_topdown", 4, 8, 2, 16, True, True),
        ("p1_2", 1, 13, 5, 2, False, False),
        ("p1_2_nocount", 1, 33, 3, 2, True, False),
        ("p1_2_topdown", 1, 9, 4, 2, False, True),
    ]
    for name, bits, width, height, colours, no_count, top_down in cases:
        path = os.path.join(folder, name + ".bmp")
        im = palette_image(rng, width, height, colours)
        save(im, path, bits)
        patch(path, no_count, top_down)
        with Image.open(path) as back:
            if list(back.getdata()) != list(im.getdata()):
                raise SystemExit(f"{name}: Pillow does not read back its own pixels")
    # Pillow's plain black-and-white writer.
    im = Image.new("1", (19, 3))
    im.putdata([rng.randrange(2) * 255 for _ in range(19 * 3)])
    im.save(os.path.join(folder, "mode1.bmp"), "BMP")
    # Run-length files (Pillow only decodes these; its decoder mishandles
    # deltas, odd 4-bit literal runs and empty lines, so none are used here).
    rle_file(os.path.join(folder, "rle8.bmp"), 8, 6, 4, 12,
             [3, 7, 0, 3, 1, 2, 3, 0, 0, 0, 2, 9, 4, 5, 0, 0, 0, 4, 8, 8, 9, 9, 0, 0, 6, 3, 0, 1])
    rle_file(os.path.join(folder, "rle4.bmp"), 4, 7, 3, 16,
             [5, 0x3A, 2, 0x11, 0, 0, 0, 4, 0x12, 0x34, 3, 0x56, 0, 0, 7, 0xEF, 0, 1])
    for entry in sorted(os.listdir(folder)):
        if entry.endswith(".bmp"):
            with open(os.path.join(folder, entry[:-4] + ".txt"), "w") as out:
                out.write(dump(os.path.join(folder, entry)))


if __name__ == "__main__":
    if sys.argv[1] == "dump":
        sys.stdout.write(dump(sys.argv[2]))
    else:
        make(sys.argv[2])
