#!/usr/bin/env python3
"""Checks the include rules of the source tree (see CONTRIBUTING.md).

- app/core is arranged in levels; a folder includes headers of its own level
  and the levels below it, never above (the model never sees the renderer).
- The program above the core is arranged the same way: state (settings,
  globals, tables, the frame's handles) under the canvas, files, windows and
  resources, which sit under the shell (frame and start-up). The middle
  folders may include each other; nothing includes a level above its own.
- app/core includes nothing of the program's upper folders, plug-ins and the
  engine include nothing of the program, common/ (the shared low-level
  rules) includes only itself and the platform API, and only platform/
  includes Qt.
- No header of app/ includes itself through other headers.

Usage: check_layering.py SOURCE_DIR; prints each breach and exits 1 on any.
"""
import os
import re
import sys

# Levels of app/core, lowest first; each may include itself and those before it.
CORE_LEVELS = ["base", "io", "image", "doc", "render", "ops", "ui"]
# Levels of the program above the core, lowest first; the folders of one
# level may include each other, and the core is below them all.
APP_LEVELS = [["state"], ["canvas", "files", "windows", "resources"], ["shell"]]
APP_UPPER = [folder for level in APP_LEVELS for folder in level]
PEN_ENGINE = "plugins/pens/engine/"
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def sources(root, top):
    for folder, _, names in os.walk(os.path.join(root, top)):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                yield os.path.relpath(os.path.join(folder, name), root)


def includes(root, path):
    with open(os.path.join(root, path), encoding="utf-8") as f:
        return [(m.group(1), m.group(2)) for m in INCLUDE.finditer(f.read())]


def check_core(root, breaches, headers):
    for path in sources(root, "app/core"):
        parts = path.split("/")
        if len(parts) != 4 or parts[2] not in CORE_LEVELS:
            breaches.append(f"{path}: app/core files live in one of the level folders {CORE_LEVELS}")
            continue
        level = CORE_LEVELS.index(parts[2])
        for kind, name in includes(root, path):
            if kind != '"':
                continue
            target = name.split("/")
            if target[0] in APP_UPPER or target[0] == "plugins":
                breaches.append(f"{path}: the core includes {name}, a folder above it")
            elif target[0] == "core":
                if len(target) != 3 or target[1] not in CORE_LEVELS:
                    breaches.append(f"{path}: {name} is not a header of a core level")
                elif CORE_LEVELS.index(target[1]) > level:
                    breaches.append(f"{path}: {parts[2]}/ includes {name}, a level above it")
                elif path.endswith(".h"):
                    headers.setdefault(path, []).append("app/" + name)
        headers.setdefault(path, []) if path.endswith(".h") else None


def app_level(folder):
    for index, level in enumerate(APP_LEVELS):
        if folder in level:
            return index
    return None


def check_app(root, breaches, headers):
    for path in sources(root, "app"):
        parts = path.split("/")
        if parts[1] == "core":
            continue
        level = app_level(parts[1]) if len(parts) > 2 else None
        if level is None:
            breaches.append(f"{path}: app/ files live in app/core or one of the folders {APP_UPPER}")
            continue
        for kind, name in includes(root, path):
            if kind != '"':
                continue
            target = name.split("/")
            if target[0] in ("core", "plugins"):
                continue
            target_level = app_level(target[0]) if len(target) > 1 else None
            if target_level is None:
                continue
            if target_level > level:
                breaches.append(f"{path}: {parts[1]}/ includes {name}, a level above it")
            elif path.endswith(".h"):
                headers.setdefault(path, []).append("app/" + name)
        headers.setdefault(path, []) if path.endswith(".h") else None


def check_circles(headers, breaches):
    """An include circle among the program's headers."""
    state = {}

    def visit(node, trail):
        state[node] = 1
        for nxt in headers.get(node, []):
            if state.get(nxt) == 1:
                circle = trail[trail.index(nxt):] + [nxt] if nxt in trail else [node, nxt]
                breaches.append("include circle: " + " -> ".join(circle))
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[node] = 2

    for header in sorted(headers):
        if header not in state:
            visit(header, [header])


def check_outside(root, breaches):
    rules = [
        ("engine", lambda n: n.split("/")[0] in ["core"] + APP_UPPER, "the engine includes the program"),
        ("plugins", lambda n: n.split("/")[0] in ["core"] + APP_UPPER, "a plug-in includes the program"),
    ]
    for top, bad, why in rules:
        for path in sources(root, top):
            # The pressure pens' stroke engine works on the host's document
            # itself, so it may use the core; never the program above it.
            allowed_core = path.startswith(PEN_ENGINE)
            for kind, name in includes(root, path):
                if kind == '"' and bad(name) and not (allowed_core and name.split("/")[0] == "core"):
                    breaches.append(f"{path}: {why} ({name})")
    # The shared rules stand below everything: only themselves and the platform API.
    for path in sources(root, "common"):
        for kind, name in includes(root, path):
            if kind == '"' and not name.startswith("qlrules/") and name != "qlwin.h":
                breaches.append(f"{path}: common/ includes only qlrules/ and qlwin.h ({name})")
    for top in ["app", "common", "engine", "plugins"]:
        for path in sources(root, top):
            for kind, name in includes(root, path):
                if re.match(r"Q[A-Za-z]+(/|$)", name):
                    breaches.append(f"{path}: only platform/ includes Qt ({name})")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    breaches = []
    headers = {}
    check_core(root, breaches, headers)
    check_app(root, breaches, headers)
    check_circles(headers, breaches)
    check_outside(root, breaches)
    for b in breaches:
        print(b)
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
