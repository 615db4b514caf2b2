#!/usr/bin/env python3
"""Demo update script: stands in for the port's real one.

"check" prints progress lines and then, as its last line, the version of a
newer release (nothing when the install is current). "install" pretends to
download that release, writes it to VERSION and prints its version last.
Exit status 0 means success; on failure the last line is the reason.
"""
import pathlib
import sys
import time

LATEST = "1.1.0"
ROOT = pathlib.Path(__file__).resolve().parent.parent


def installed():
    try:
        return (ROOT / "VERSION").read_text().strip()
    except OSError:
        return ""


def check():
    print("Looking for releases...", flush=True)
    time.sleep(1)
    if installed() != LATEST:
        print(LATEST)
    return 0


def install():
    if installed() == LATEST:
        return 0
    for part in range(0, 101, 25):
        print(f"Downloading {LATEST}: {part}%", flush=True)
        time.sleep(0.5)
    (ROOT / "VERSION").write_text(LATEST + "\n")
    print(LATEST)
    return 0


def main(argv):
    verbs = {"check": check, "install": install}
    if len(argv) != 2 or argv[1] not in verbs:
        print("usage: update.py check|install")
        return 2
    return verbs[argv[1]]()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
