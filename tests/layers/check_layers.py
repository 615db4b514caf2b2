#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer it may not use.

The layers, bottom to top:
  core      the Launcher record, row ids and shared helpers; includes none
            of the others
  settings  the catalogue, choices and the settings file; core only
  tasks     the build and update children; core only (settings and tasks
            are siblings and never include each other)
  ui        drawing and layout; core, settings and tasks
  app       the loop, actions and startup; everything

Only quoted includes that name a layer directory ("ui/draw.h") are checked;
system headers and same-directory names are left alone.
"""
import pathlib
import re
import sys

ALLOWED = {
    "core": {"core"},
    "settings": {"core", "settings"},
    "tasks": {"core", "tasks"},
    "ui": {"core", "settings", "tasks", "ui"},
    "app": {"core", "settings", "tasks", "ui", "app"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def violations(src):
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        layer = path.relative_to(src).parts[0]
        if layer not in ALLOWED:
            found.append(f"{path}: not in any layer ({', '.join(ALLOWED)})")
            continue
        for number, line in enumerate(path.read_text().splitlines(), 1):
            match = INCLUDE.match(line)
            if match and match.group(1) in ALLOWED and match.group(1) not in ALLOWED[layer]:
                found.append(f"{path}:{number}: {layer} includes {match.group(1)}: {line.strip()}")
    return found


def main():
    if len(sys.argv) != 2:
        print("usage: check_layers.py SRC_DIR", file=sys.stderr)
        return 2
    src = pathlib.Path(sys.argv[1])
    if not src.is_dir():
        print(f"{src}: not a directory", file=sys.stderr)
        return 2
    found = violations(src)
    for line in found:
        print(line)
    if found:
        return 1
    print(f"{src}: no upward includes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
