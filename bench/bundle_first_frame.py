#!/usr/bin/env python3
"""Benchmark: start to first presented frame of the launcher bundle against
the locally built launcher, side by side on one Xvfb in one run, and the
bundle's size and file count.

The ways of starting, taken in turn in every round:
  local binary    build/main/launcher on this machine (the reference)
  bundle, host    the bundle's entry on this machine (its C library, Mesa)
  loader, host    the bundle's loader started directly, with the command
                  line that the entry builds: what the entry itself costs
  bundle, ROOT    the bundle's entry in each root of scripts/test-roots.txt
                  named on the command line (default: bullseye, Debian 11,
                  where the bundle's own C library is the one taken); the
                  local binary cannot start there (glibc 2.36 and GCC 12)

The start is stamped by bash ($EPOCHREALTIME) just before it execs the
command, inside the root for the root's cases, so the chroot's own start is
not counted. The first frame is the first moment the probes of
tests/host/screen.py see a painted launcher in Xvfb's frame buffer (polled
every millisecond). Each run is ended with SIGTERM and the screen must be
black again before the next one. Mesa keeps compiled shaders in ~/.cache;
set MESA_SHADER_CACHE_DISABLE=true to start every case cold.

Usage (on the build machine, after `make build` and `make dist`):
  bench/bundle_first_frame.py [BUILD [ROUNDS [ROOT...]]]   (default build/main, 15, bullseye)
"""
import os
import pathlib
import shutil
import tarfile
import tempfile
import signal
import statistics
import subprocess
import sys
import time

PROJECT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(PROJECT / "tests" / "host"))
import screen  # noqa: E402

STAMP = 'echo "$EPOCHREALTIME" >"$0"; exec "$@"'


def main(argv):
    build = (PROJECT / (argv[1] if len(argv) > 1 else "build/main")).resolve()
    rounds = int(argv[2]) if len(argv) > 2 else 15
    binary = build / "launcher"
    tarballs = sorted((build / "dist").glob("launcher-*-linux-x86_64.tar.gz"))
    if not binary.exists() or not tarballs:
        sys.exit("bundle_first_frame: run `make build` and `make dist` first")

    roots = argv[3:] or ["bullseye"]
    report_size(tarballs[-1])

    # Everything the roots' cases touch lies under /tmp, which the roots
    # share with this machine.
    work = pathlib.Path(tempfile.mkdtemp(prefix="launcher bench "))
    subprocess.run(["tar", "-C", str(work), "-xzf", str(tarballs[-1])], check=True)
    (top,) = [p for p in work.iterdir() if p.is_dir()]
    root = work / "game root"
    shutil.copytree(PROJECT / "demo", root)
    stamp = work / "start-stamp"

    xvfb = screen.Xvfb()
    env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "SDL_VIDEO_DRIVER")}
    env["DISPLAY"] = xvfb.display
    lib = top / "lib"
    loader = ["/lib64/ld-linux-x86-64.so.2", "--library-path", "$ORIGIN", str(lib / "launcher")]
    ways = {
        "local binary": ["bash", "-c", STAMP, str(stamp), str(binary), str(root)],
        "bundle, host": ["bash", "-c", STAMP, str(stamp), str(top / "launcher"), str(root)],
        "loader, host": ["bash", "-c", STAMP, str(stamp), *loader, str(root)],
    }
    for name in roots:
        ways[f"bundle, {name}"] = [str(PROJECT / "scripts" / "test-root.sh"), "run", name,
                                   "bash", "-c", STAMP, str(stamp), str(top / "launcher"),
                                   str(root)]
    times = {name: [] for name in ways}
    try:
        for _ in range(rounds):
            for name, command in ways.items():
                times[name].append(first_frame(xvfb, command, env, stamp))
    finally:
        xvfb.stop()
        shutil.rmtree(work, ignore_errors=True)

    base = statistics.median(times["local binary"])
    print(f"start to first presented frame, {rounds} rounds (milliseconds)")
    for name, values in times.items():
        median = statistics.median(values)
        print(f"  {name:16} median {median * 1000:7.1f}  min {min(values) * 1000:7.1f}"
              f"  ratio to the local binary {median / base:.3f}")


# The bundle made in the sid root with Debian's SDL, before SDL was built
# from its source here.
OLD_SIZE_MB, OLD_LIBRARIES = 12.4, 40


def report_size(tarball):
    with tarfile.open(tarball) as archive:
        files = [m for m in archive.getmembers() if m.isfile()]
    libraries = [m for m in files if ".so" in m.name.rsplit("/", 1)[-1]]
    unpacked = sum(m.size for m in files) / 1e6
    size = tarball.stat().st_size / 1e6
    print(f"bundle: {size:.1f} MB packed ({size / OLD_SIZE_MB:.2f} of the old {OLD_SIZE_MB} MB), "
          f"{unpacked:.1f} MB unpacked, {len(files)} files, {len(libraries)} libraries "
          f"(the old bundle: {OLD_LIBRARIES})")


def first_frame(xvfb, command, env, stamp):
    stamp.unlink(missing_ok=True)
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        seen = screen.wait_painted(xvfb, process, interval=0.001)
        painted_at = time.time() - (time.monotonic() - seen)
        started_at = float(stamp.read_text())
    finally:
        process.send_signal(signal.SIGTERM)
        process.wait(30)
    deadline = time.monotonic() + 30
    while screen.painted(xvfb) and time.monotonic() < deadline:
        time.sleep(0.01)
    return painted_at - started_at


if __name__ == "__main__":
    main(sys.argv)
