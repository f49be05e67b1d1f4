"""A layer's properties survive a look at them: a native file whose layer has
transparent 200, background 201 and opacity 5 is opened, the layer
manager's "Propriétés" opened and closed with its "Fermer" button without
touching a control, and the image saved under another name: the saved
layer still has 200, 201 and 5."""
import os
import struct

from quillet_e2e import run_check

FICHIER_X, CALQUES_X = 25, 286   # titles in the frame's menu bar
NEW = 1                          # "Nouveau...", from the top
LAYERS = 1                       # "Afficher le menu des calques"
# "Propriétés" in the layer manager: its middle, in the manager's 196 x 192 units
# (the list above, the two rows of buttons below).
PROPERTIES_UNITS, MANAGER_UNITS = (30, 185), (196, 192)
# "Fermer" in the properties dialog: its middle, in the dialog's 218 x 136 units.
FERMER_UNITS, DIALOG_UNITS = (188, 123), (218, 136)


def first_record(data):
    """Offset of the first layer record of a native file."""
    flags = struct.unpack_from("<I", data, 132)[0]
    return 160 + (1024 if flags & 1 else 0)


def fields_of(path):
    """(transparent, background, opacity) of the bottom layer of a native file."""
    with open(path, "rb") as f:
        data = f.read()
    at = first_record(data)
    transparent, opacity = struct.unpack_from("<ii", data, at + 8)
    background = struct.unpack_from("<i", data, at + 20)[0]
    return transparent, background, opacity


def check(s):
    s.write_settings({"startup_disp": 0, "askSave": 0, "tool_left": 0, "tool_top": 530, "new_LayerMan": 1,
                      "layer_left": 690, "layer_top": 330, "defaultbmp_width": 64, "defaultbmp_height": 48})
    q = s.start()
    frame = s.wait_frame()

    # A native file, then its layer given 200, 201 and 5 in the file.
    s.click_menu(frame, FICHIER_X, down=NEW)
    s.key("Return", window=s.wait_window("Nouveau"))
    made = os.path.join(s.root, "made.qlx")
    s.save_image_as(frame, made)
    with open(made, "rb") as f:
        data = bytearray(f.read())
    at = first_record(data)
    struct.pack_into("<ii", data, at + 8, 200, 5)
    struct.pack_into("<i", data, at + 20, 201)
    with open(made, "wb") as f:
        f.write(data)
    s.check(fields_of(made) == (200, 201, 5), "the made file holds %r" % (fields_of(made),))
    s.close_image(frame)

    # Opened, the properties looked at and closed, saved under another name.
    s.open_image(frame, made)
    s.click_menu(frame, CALQUES_X, down=LAYERS)
    layers = s.wait_window("Calques")
    _, _, width, height = s.geometry(layers)
    s.click(PROPERTIES_UNITS[0] * width // MANAGER_UNITS[0], PROPERTIES_UNITS[1] * height // MANAGER_UNITS[1],
            window=layers)
    properties = s.wait_window("Propriétés")
    _, _, width, height = s.geometry(properties)
    s.click(FERMER_UNITS[0] * width // DIALOG_UNITS[0], FERMER_UNITS[1] * height // DIALOG_UNITS[1],
            window=properties)
    s.wait_until(lambda: not s.find_windows("Propriétés"), "the properties closing")
    kept = os.path.join(s.root, "kept.qlx")
    s.save_image_as(frame, kept)
    s.check(fields_of(kept) == (200, 201, 5),
            "after a look at its properties the layer holds %r, not (200, 201, 5)" % (fields_of(kept),))
    q.check_alive()


if __name__ == "__main__":
    run_check(check)
