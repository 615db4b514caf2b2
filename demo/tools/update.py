#!/usr/bin/env python3
"""Demo update script: stands in for the port's real one, and shows the
protocol the launcher reads.

Standard output carries only the answer, one line of it at most:
- "check": the version of a newer release, or nothing when the install is
  current;
- "install": the version it installed, or nothing when there was nothing
  newer to install;
- on failure (exit status not 0): the reason, which the launcher shows.
Progress goes to standard error, which the launcher passes on to its own.
Standard input is never read.
"""
import pathlib
import sys
import time

LATEST = "1.1.0"
ROOT = pathlib.Path(__file__).resolve().parent.parent


def progress(text):
    print(text, file=sys.stderr, flush=True)


def version_key(text):
    """"1.10.0" sorts after "1.9.0"; what is not a version sorts first."""
    try:
        return tuple(int(part) for part in text.split("."))
    except ValueError:
        return ()


def installed():
    try:
        return (ROOT / "VERSION").read_text().strip()
    except OSError:
        return ""


def newer_release():
    """The latest release's version when it is newer than the install."""
    return LATEST if version_key(installed()) < version_key(LATEST) else ""


def check():
    progress("Looking for releases...")
    time.sleep(1)
    newer = newer_release()
    if newer:
        print(newer)
    return 0


def install():
    newer = newer_release()
    if not newer:
        return 0
    for part in range(0, 101, 25):
        progress(f"Downloading {newer}: {part}%")
        time.sleep(0.5)
    (ROOT / "VERSION").write_text(newer + "\n")
    print(newer)
    return 0


def main(argv):
    verbs = {"check": check, "install": install}
    if len(argv) != 2 or argv[1] not in verbs:
        # The failure's reason is the answer, on standard output.
        print("usage: update.py check|install")
        return 2
    return verbs[argv[1]]()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
