#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Key to sound: from UP going down on level 1 to the jump's first frames leaving the sound
device, in the real game in a private X server, over a sound device that keeps time like real
hardware (bench/paced_sound.cpp, preloaded; ALSA's output itself goes to a file).

    bench/sound_latency.py BUILD_DIR [--presses 30] [--compare 1024x5] [--nice -10] [--looks]

The game runs as shipped, its tune playing. A frame counts as signal when it is further from
silence than 6,000 (-14.7 dBFS: over the play tunes' peak, -16.9 dBFS, and well under the
jump's, -8.3 dBFS, which the jump's 4 ms rise crosses within its first milliseconds), so the tune
alone is "quiet". Each press waits until the device has sent no such frame over the last 1.2 s,
with at least 1.08 s of audio sent in them (the fly has landed; with --looks, until screenshots
show the fly standing still and the same for the last 0.3 s), then presses UP (the moment the X server has the press),
waits for the device's first signal after it, and lets go. --no-music runs without music.dat,
the threshold back at 64.
--compare also runs the game with the device forcing another buffer (period x count) in the
same run, for a ratio; --nice N runs the game at niceness N. Prints min/median/max and the
underruns while the presses ran.
"""
import argparse
import os
import shutil
import statistics
import sys
import time
import types

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import paced_device  # noqa: E402
import sound_e2e  # noqa: E402
import wingless_e2e as e2e  # noqa: E402
import xharness  # noqa: E402


# Further from silence than the play tunes ever go, well under the jump's peak (the title's
# tune, louder, is not heard in play).
OVER_THE_TUNE = 6000


def wait(what, check, timeout, game):
    deadline = time.monotonic() + timeout
    while not check():
        game.require_running()
        if time.monotonic() > deadline:
            raise xharness.CheckFailed("%s: not within %d s" % (what, timeout))
        time.sleep(0.02)


def measure(args, x, name, period=None, periods=None):
    class Args:
        game = os.path.join(args.build, "wingless")
        content = os.path.join(args.build, "content")
        work = os.path.join(args.build, "bench-sound")
    case = xharness.Case(name, Args, x)
    log_path = os.path.join(case.dir, "device.log")
    env = paced_device.device_env(x.env, os.path.join(case.dir, "home"), args.shim, log_path, period, periods)
    if args.no_music:
        if os.path.exists(os.path.join(case.content, "music.dat")):
            os.unlink(os.path.join(case.content, "music.dat"))
    else:
        env["WINGLESS_PACED_LEVEL"] = str(OVER_THE_TUNE)
    case.x = types.SimpleNamespace(**dict(vars(x), env=env))
    command = None
    if args.nice is not None:
        command = ["nice", "-n", str(args.nice), Args.game]
    game = e2e.Game(case, command=command, cwd=case.content if command else None)
    game.wait_window()
    game.focus()
    sound_e2e.enter_play(game)
    log = paced_device.PacedLog(log_path)
    keys = paced_device.Keys(x.display)
    took, began = [], None
    try:
        for _ in range(args.presses):
            if args.looks:
                sound_e2e.still(game, "the fly at rest")
                wait("the device silent", lambda: log.quiet_for(0.3), 20, game)
            else:
                # A jump lands within a second, with a thud: 1.2 s of silence is a fly at rest,
                # found without screenshots, which hold up the X server and with it the library's
                # mixing thread.
                wait("the device silent", lambda: log.quiet_for(1.2), 20, game)
            if began is None:
                began = time.monotonic_ns()
            down = keys.down("Up")
            try:
                wait("the jump heard", lambda: log.first_signal_after(down) is not None, 10, game)
            finally:
                keys.up("Up")
            took.append((log.first_signal_after(down) - down) / 1e6)
        ended = time.monotonic_ns()
    finally:
        keys.close()
        game.proc.terminate()
        game.wait_exit()
    underruns = [u for u in log.read().underruns if began <= u <= ended]
    return took, underruns, log


def report(what, took, underruns, log):
    print("%s (%s x %s frames at %d Hz): key to sound over %d presses: min %.0f ms, median %.0f ms, "
          "max %.0f ms; %d underruns" % (what, log.period, log.buffer // log.period if log.period else "?", log.rate,
                                         len(took), min(took), statistics.median(took), max(took), len(underruns)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", type=os.path.abspath)
    ap.add_argument("--presses", type=int, default=30)
    ap.add_argument("--compare", help="another buffer to measure in the same run, PERIODxCOUNT (e.g. 1024x5)")
    ap.add_argument("--looks", action="store_true", help="wait for the fly at rest on screenshots before "
                    "each press, as the first version of this bench did (their load makes the device run dry)")
    ap.add_argument("--no-music", action="store_true", help="run without music.dat (the effects alone)")
    ap.add_argument("--nice", type=int, help="run the game at this niceness (below 0: ahead of the machine's "
                    "other work, as on an idle machine; needs the right to)")
    args = ap.parse_args()
    args.shim = os.path.join(args.build, "bench", "libwingless_paced_sound.so")
    for tool in ("Xvfb", "xdotool", "import"):
        if shutil.which(tool) is None:
            sys.exit("missing %s (scripts/setup.sh installs it)" % tool)
    work = os.path.join(args.build, "bench-sound")
    os.makedirs(work, exist_ok=True)
    print("machine: %d cores, load %s" % (os.cpu_count(), open("/proc/loadavg").read().split()[:3]))
    x = xharness.XServer(os.path.join(work, "xvfb.log"))
    try:
        runs = [("the game's buffer", None, None)]
        if args.compare:
            p, n = args.compare.split("x")
            runs.append(("forced %s" % args.compare, int(p), int(n)))
        results = []
        for what, period, periods in runs:
            took, underruns, log = measure(args, x, what.replace(" ", "-").replace("'", ""), period, periods)
            results.append(statistics.median(took))
            report(what, took, underruns, log)
        if len(results) == 2:
            print("median ratio, the game's buffer to the forced one: %.2f" % (results[0] / results[1]))
    finally:
        xharness.end_all()
    print("load after: %s" % open("/proc/loadavg").read().split()[:3])


if __name__ == "__main__":
    main()
