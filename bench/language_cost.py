#!/usr/bin/env python3
"""What each language costs against English, counted rather than timed.

Three figures per language, each against English in the same run:
- frame: instructions of one painted frame per tab (bench/ui_draw_frame
  under callgrind, collecting inside paintedFrame only, divided by its
  calls of drawFrame);
- start: instructions from process start to the first presented frame
  (bench/startup_first_frame --child first-frame under callgrind, which
  ends the process right after that present);
- memory: the peak resident set (VmHWM) at the first presented frame, read
  by the same child without valgrind, rounds alternating between the
  languages; the median of each.
All runs use SDL's offscreen driver and software renderer (the window's
framebuffer in memory), on a copy of
the demo game root with no settings but "checkUpdates": false, so the
language comes from LANGUAGE.

Usage: bench/language_cost.py [--build build/main] [--parts frame,start,memory]
       [--languages en,de,fr,es,it,pt_BR] [--tabs 0,1,2,3,4] [--rounds 9] [--jobs 4]
"""
import argparse
import concurrent.futures
import os
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

SOURCE = pathlib.Path(__file__).resolve().parent.parent
TAB_NAMES = ["Game", "Video", "Audio", "Gameplay", "Updates"]


def environment(language):
    # The window's pixels stay in memory too, not in an OpenGL texture whose
    # shader compiler would count more than the launcher.
    env = dict(os.environ, SDL_VIDEO_DRIVER="offscreen", SDL_RENDER_DRIVER="software",
               SDL_FRAMEBUFFER_ACCELERATION="0", SDL_AUDIO_DRIVER="dummy", LANGUAGE=language)
    for name in ("LC_ALL", "LC_MESSAGES", "LANG", "DISPLAY", "WAYLAND_DISPLAY", "SteamDeck",
                 "SteamTenfoot"):
        env.pop(name, None)
    return env


def callgrind_totals(path, caller, callee):
    """(instructions collected, calls from `caller` to `callee`) of one
    callgrind output written with uncompressed names."""
    total = None
    calls = 0
    function = ""
    called = ""
    for line in pathlib.Path(path).read_text().splitlines():
        if line.startswith("fn="):
            function = line[3:]
        elif line.startswith("cfn="):
            called = line[4:]
        elif line.startswith("calls=") and caller in function and callee in called:
            calls += int(line[6:].split()[0])
        elif line.startswith("totals:") or line.startswith("summary:"):
            total = int(line.split()[1])
    return total, calls


def callgrind(command, env, work, name, extra):
    out = work / f"callgrind.{name}.out"
    subprocess.run(["valgrind", "--tool=callgrind", "--compress-strings=no", "--compress-pos=no",
                    f"--callgrind-out-file={out}", *extra, *command], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return out


def frame_cost(build, language, tab, work):
    """Instructions of one painted frame on `tab` in `language`."""
    out = callgrind([str(build / "bench" / "ui_draw_frame"),
                     f"--benchmark_filter=^paintedFrameOnTab/{tab}$", "--benchmark_min_time=0.2"],
                    environment(language), work, f"frame.{language}.{tab}",
                    ["--toggle-collect=*::paintedFrame(*"])
    total, calls = callgrind_totals(out, "paintedFrame", "drawFrame")
    return total / calls


def start_cost(build, language, root, work):
    """Instructions from process start to the first presented frame."""
    out = callgrind([str(build / "bench" / "startup_first_frame"), "--child", "first-frame",
                     str(root)], environment(language), work, f"start.{language}", [])
    total, _ = callgrind_totals(out, "", "")
    return total


def first_frame_peak(build, language, root):
    """VmHWM in KiB at the first presented frame."""
    result = subprocess.run([str(build / "bench" / "startup_first_frame"), "--child",
                             "first-frame", str(root)], env=environment(language),
                            capture_output=True, text=True, check=True)
    found = re.search(r"VmHWM:\s+(\d+) kB", result.stdout)
    return int(found.group(1))


def demo_root(work):
    root = work / "root"
    shutil.copytree(SOURCE / "demo", root)
    (root / "private").mkdir(exist_ok=True)
    (root / "private" / "launcher.json").write_text('{"checkUpdates": false}\n')
    return root


def report(title, figures, languages, unit, ratio=True):
    print(title)
    english = figures["en"]
    for language in languages:
        value = figures[language]
        against = f"{value / english:.3f}x" if ratio else f"{value - english:+.0f} {unit}"
        print(f"  {language:6} {value:14.0f} {unit}  {against}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/main")
    parser.add_argument("--parts", default="frame,start,memory")
    parser.add_argument("--languages", default="en,de,fr,es,it,pt_BR")
    parser.add_argument("--tabs", default="0,1,2,3,4")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args()
    build = pathlib.Path(args.build).resolve()
    languages = args.languages.split(",")
    if languages[0] != "en":
        languages.insert(0, "en")
    parts = args.parts.split(",")
    tabs = [int(tab) for tab in args.tabs.split(",")]
    work = pathlib.Path(tempfile.mkdtemp(prefix="launcher-language-cost-"))
    try:
        root = demo_root(work)
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            if "frame" in parts:
                runs = {(language, tab): pool.submit(frame_cost, build, language, tab, work)
                        for language in languages for tab in tabs}
                for tab in tabs:
                    report(f"painted frame, {TAB_NAMES[tab]} tab (instructions)",
                           {language: runs[(language, tab)].result() for language in languages},
                           languages, "Ir")
            if "start" in parts:
                runs = {language: pool.submit(start_cost, build, language, root, work)
                        for language in languages}
                report("start to first frame (instructions)",
                       {language: runs[language].result() for language in languages}, languages,
                       "Ir")
        if "memory" in parts:
            peaks = {language: [] for language in languages}
            for _ in range(args.rounds):
                for language in languages:
                    peaks[language].append(first_frame_peak(build, language, root))
            report(f"peak resident set at the first frame (median of {args.rounds})",
                   {language: statistics.median(peaks[language]) for language in languages},
                   languages, "KiB", ratio=False)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
