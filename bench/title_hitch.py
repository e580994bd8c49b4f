#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The title's frames while the sound starts and the music loads: the real game in a private X
server over the paced sound device, a preloaded layer (bench/frame_times.cpp) logging each moment
a picture reaches the window.

    bench/title_hitch.py BUILD_DIR [--rounds 5]

In turns: the game as shipped (sounds.dat and music.dat), and the game without either archive
(the sound device still started, nothing to read). For each start, the longest gap between two
frames over the first 3 s after the first frame (the sound starts once the first frame is on
screen). Prints min / median / max of that gap for each, and the ratio of the medians.
"""
import argparse
import os
import statistics
import sys
import time
import types

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import paced_device  # noqa: E402
import wingless_e2e as e2e  # noqa: E402
import xharness  # noqa: E402

SPAN = 3.0  # seconds of frames looked at, from the first


def frames(path):
    """Frame moments in ns: calls within 2 ms of the one before belong to the same frame."""
    out = []
    try:
        lines = open(path).read().splitlines()
    except FileNotFoundError:
        return out
    for line in lines:
        p = line.split()
        if len(p) != 3:
            continue
        t = int(p[0])
        if not out or t - out[-1][1] > 2000000:
            out.append([t, t])
        else:
            out[-1][1] = t
    return [f[0] for f in out]


def longest_gap(args, x, n, archives):
    class Args:
        game = os.path.join(args.build, "wingless")
        content = os.path.join(args.build, "content")
        work = os.path.join(args.build, "bench-hitch")
    case = xharness.Case("%s-%d" % ("shipped" if archives else "no-archives", n), Args, x)
    log = os.path.join(case.dir, "frames.log")
    env = paced_device.device_env(x.env, os.path.join(case.dir, "home"), args.shim, os.path.join(case.dir, "device.log"))
    env["LD_PRELOAD"] = env["LD_PRELOAD"] + ":" + args.frames_shim
    env["WINGLESS_FRAME_LOG"] = log
    case.x = types.SimpleNamespace(**dict(vars(x), env=env))
    game = e2e.Game(case, removed=() if archives else ("sounds.dat", "music.dat"))
    try:
        deadline = time.monotonic() + 60
        while True:
            game.require_running()
            f = frames(log)
            if f and f[-1] - f[0] > SPAN * 1e9:
                break
            if time.monotonic() > deadline:
                raise xharness.CheckFailed("no 3 s of frames within 60 s")
            time.sleep(0.1)
    finally:
        game.proc.terminate()
        game.wait_exit()
    f = [t for t in frames(log) if t - frames(log)[0] <= SPAN * 1e9]
    return max(b - a for a, b in zip(f, f[1:])) / 1e6


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", type=os.path.abspath)
    ap.add_argument("--rounds", type=int, default=5)
    args = ap.parse_args()
    args.shim = os.path.join(args.build, "bench", "libwingless_paced_sound.so")
    args.frames_shim = os.path.join(args.build, "bench", "libwingless_frame_times.so")
    os.makedirs(os.path.join(args.build, "bench-hitch"), exist_ok=True)
    print("machine: %d cores, load %s" % (os.cpu_count(), open("/proc/loadavg").read().split()[:3]))
    x = xharness.XServer(os.path.join(args.build, "bench-hitch", "xvfb.log"))
    gaps = {True: [], False: []}
    try:
        for n in range(args.rounds):
            for archives in (True, False):
                gaps[archives].append(longest_gap(args, x, n, archives))
    finally:
        xharness.end_all()
    for archives, what in ((True, "as shipped"), (False, "without the archives")):
        g = gaps[archives]
        print("%s: longest gap between frames in the first %.0f s, over %d starts: min %.0f ms, median %.0f ms, "
              "max %.0f ms" % (what, SPAN, len(g), min(g), statistics.median(g), max(g)))
    print("median ratio, shipped to without: %.2f" % (statistics.median(gaps[True]) / statistics.median(gaps[False])))
    print("load after: %s" % open("/proc/loadavg").read().split()[:3])


if __name__ == "__main__":
    main()
