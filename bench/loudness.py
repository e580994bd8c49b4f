#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""How loud the game is as shipped, measured on what it sends to the sound device: the real game
in a private X server over the paced test device (bench/paced_sound.cpp; ALSA's output goes to a
file), with the shipped sounds.dat and music.dat.

    bench/loudness.py BUILD_DIR

First the title for 20 s of audio from the tune's first signal (the first 2 s, its fade-in, left
out of the figure), then Play and level 1's shipped solution (data/levels/solutions/Level1.script)
played on the keyboard at the game's 30 ticks a second, from the first frame of play to the
script's end. Prints each part's integrated loudness (ITU-R BS.1770, tests/e2e/loudness.py) and
sample peak. The keys are sent by the clock, not tick by tick: a press may land a tick early or
late, so the fly's path can differ a little from the headless replay's.
"""
import os
import sys
import time
import types

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import loudness  # noqa: E402
import paced_device  # noqa: E402
import sound_e2e  # noqa: E402
import wingless_e2e as e2e  # noqa: E402
import xharness  # noqa: E402

KEYS = {"L": "Left", "R": "Right", "U": "Up", "D": "Down", "X": "x"}
BPS = sound_e2e.BYTES_PER_SECOND
TICK = 1 / 30


def script_ticks(path):
    """The held keys of each tick of a solution script."""
    ticks = []
    for line in open(path):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        n = 1
        if "*" in line:
            count, line = line.split("*", 1)
            n = int(count)
        ticks += [frozenset(KEYS[c] for c in line if c in KEYS)] * n
    return ticks


def measure(path, start, stop, what):
    chans = loudness.channels(path, start, stop)
    lufs = loudness.integrated(chans)
    print("%s: %.1f s of audio, integrated %s LUFS, sample peak %.1f dBFS" %
          (what, (stop - start) / BPS, "%.1f" % lufs if lufs is not None else "(silent)", loudness.peak_dbfs(chans)))


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

    class Args:
        game = os.path.join(build, "wingless")
        content = os.path.join(build, "content")
        work = os.path.join(build, "bench-loudness")
    os.makedirs(Args.work, exist_ok=True)
    print("machine: %d cores, load %s" % (os.cpu_count(), open("/proc/loadavg").read().split()[:3]))
    x = xharness.XServer(os.path.join(Args.work, "xvfb.log"))
    try:
        case = xharness.Case("loudness", Args, x)
        home = os.path.join(case.dir, "home")
        env = paced_device.device_env(x.env, home, os.path.join(build, "bench", "libwingless_paced_sound.so"),
                                      os.path.join(case.dir, "device.log"))
        case.x = types.SimpleNamespace(**dict(vars(x), env=env))
        out = os.path.join(home, "out.raw")
        rec = sound_e2e.Recording.__new__(sound_e2e.Recording)
        rec.path, rec.home, rec.env = out, home, {}
        game = e2e.Game(case)
        game.wait_window()
        game.focus()
        deadline = time.monotonic() + 60
        while rec.size() == 0 or rec.signal_from(0) is None:
            rec.wait_grown(game, BPS // 2, "the title tune")
            if time.monotonic() > deadline:
                sys.exit("the title tune was never heard")
        start = rec.signal_from(0) // 4 * 4 + 2 * BPS
        while rec.size() < start + 20 * BPS:
            rec.wait_grown(game, BPS, "20 s of the title")
        measure(out, start, start + 20 * BPS, "title")
        sound_e2e.enter_play(game)
        keys = paced_device.Keys(x.display)
        held = set()
        begin = rec.size()
        t0 = time.monotonic()
        try:
            for i, want in enumerate(script_ticks(os.path.join(root, "data", "levels", "solutions", "Level1.script"))):
                for k in held - want:
                    keys.up(k)
                for k in want - held:
                    keys.down(k)
                held = set(want)
                pause = t0 + (i + 1) * TICK - time.monotonic()
                if pause > 0:
                    time.sleep(pause)
            for k in held:
                keys.up(k)
            rec.wait_grown(game, BPS, "the level's last sounds")
        finally:
            keys.close()
        measure(out, begin, rec.size(), "level 1, its shipped solution")
        game.proc.terminate()
        game.wait_exit()
    finally:
        xharness.end_all()
    print("load after: %s" % open("/proc/loadavg").read().split()[:3])


if __name__ == "__main__":
    main()
