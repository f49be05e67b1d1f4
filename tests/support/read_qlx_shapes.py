#!/usr/bin/env python3
"""Reads the speech-bubble shapes of a native .qlx file, written from the
file layout alone (header, layer records, chunks; the SHAP body with its
records, class data and text streams), independent of the program's reader.

Usage: read_qlx_shapes.py FILE  -- prints the shapes as JSON:
{"flags": ..., "next_number": ..., "key": ..., "shapes": [{"number", "kind",
 "colours", "bounds", "handle", "border_width", "children", "class", "text"}]}
where "text" is null or {"text", "vertical", "alignment", "box", "runs"}.
"""
import json
import struct
import sys


def read_text_stream(b, at):
    count, divisor, spacing, char_spacing, alignment, vertical = struct.unpack_from("<iiiiHH", b, at)
    box = list(struct.unpack_from("<iiii", b, at + 20))
    (n,) = struct.unpack_from("<I", b, at + 36)
    at += 40
    text = b[at:at + n].decode("utf-8")
    at += n
    runs = []
    for _ in range(count):
        bold, italic, colour, size, start, length = struct.unpack_from("<hhIiII", b, at)
        face = b[at + 20:at + 52].split(b"\0", 1)[0].decode("utf-8")
        runs.append({"bold": bold, "italic": italic, "colour": colour, "size": size, "start": start,
                     "length": length, "face": face})
        at += 52
    return {"text": text, "divisor": divisor, "spacing": spacing, "char_spacing": char_spacing,
            "alignment": alignment, "vertical": vertical, "box": box, "runs": runs}, at


def read_shap(b):
    count, next_number, key, _ = struct.unpack_from("<IiiI", b, 0)
    at = 16
    shapes = []
    for _ in range(count):
        number, kind = struct.unpack_from("<iB", b, at)
        colours = list(b[at + 5:at + 11])
        has_text = b[at + 11]
        bounds = list(struct.unpack_from("<iiii", b, at + 12))
        hx, hy, border, children, _ = struct.unpack_from("<iiiii", b, at + 28)
        at += 48
        data = None
        if kind == 1:
            data = list(struct.unpack_from("<iiiii", b, at))
            at += 20
        elif kind == 2:
            data = list(struct.unpack_from("<iiii", b, at))
            at += 16
        elif kind in (3, 4, 5):
            (n,) = struct.unpack_from("<i", b, at)
            at += 4
            data = [list(struct.unpack_from("<ddd", b, at + 24 * i)) for i in range(n)]
            at += 24 * n
        text = None
        if has_text:
            text, at = read_text_stream(b, at)
        shapes.append({"number": number, "kind": kind, "colours": colours, "bounds": bounds, "handle": [hx, hy],
                       "border_width": border, "children": children, "class": data, "text": text})
    return {"next_number": next_number, "key": key, "shapes": shapes}


def read_file(path):
    with open(path, "rb") as f:
        b = f.read()
    if b[:3] != b"QLX":
        raise ValueError("not a QLX file")
    version, flags, width, height, layers = struct.unpack_from("<IIiiI", b, 128)
    at = 160 + (1024 if flags & 1 else 0)
    for _ in range(layers):
        record_size, rflags = struct.unpack_from("<II", b, at)
        (mask_bytes,) = struct.unpack_from("<I", b, at + 16)
        (pixel_bytes,) = struct.unpack_from("<I", b, at + 24)
        at += record_size
        at += pixel_bytes
        if rflags & 1:
            at += mask_bytes
    result = {"flags": flags, "next_number": None, "key": None, "shapes": []}
    while at + 8 <= len(b):
        tag = b[at:at + 4]
        (length,) = struct.unpack_from("<I", b, at + 4)
        at += 8
        if tag == b"EOF ":
            break
        if tag == b"SHAP":
            result.update(read_shap(b[at:at + length]))
        at += length
    return result


if __name__ == "__main__":
    json.dump(read_file(sys.argv[1]), sys.stdout, ensure_ascii=False)
