#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What the game and the editor take of the machine where nothing needs drawing, and how long a
tick takes to reach the screen: two builds in turns, in private X servers.

    bench/rest.py OLD_BUILD NEW_BUILD [--rounds 3] [--seconds 8]

For each build, in each round (which build goes first alternates): the game on the title, in
play standing on level 1 (the pointer still), in play walking (LEFT held, against the screen's
edge), with the pause menu open; the editor on level 8 with nothing happening and in a test play
(T). Each figure is the CPU time of the whole process (every thread: the library's timer, input
and sound mixing too) over SECONDS, as a share of one core, from /proc/PID/stat. The tick to
picture latency is taken in play standing: from each timer tick (the callback) to the first copy
to the screen after it (bench/frame_latency.cpp, preloaded into both builds). For a loop that
draws without end that first copy may be the frame that was being drawn when the tick came,
which makes its figure up to one frame too good. No sound device: ALSA finds none, and the
library falls back to its silent driver.
"""
import argparse
import os
import statistics
import sys
import time
import types

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import wingless_e2e as e2e  # noqa: E402
import xharness  # noqa: E402

EDITOR_CLASS = "^Wingless-edit$"


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_share(pid, seconds):
    """Share of one core the process used over the next `seconds`, and when that span began."""
    c0, t0 = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    c1, t1 = cpu_seconds(pid), time.monotonic()
    return (c1 - c0) / (t1 - t0), t0, t1


def with_env(x, extra):
    env = dict(x.env)
    env.update(extra)
    return types.SimpleNamespace(**dict(vars(x), env=env))


def run_game(build, content, x, work, shim, seconds, pics):
    class Args:
        game = os.path.join(build, "wingless")
    Args.work, Args.content = work, content
    case = xharness.Case("game", Args, x)
    out = os.path.join(case.dir, "latency.txt")
    case.x = with_env(x, {"LD_PRELOAD": shim, "WINGLESS_LATENCY_OUT": out})
    got = {}
    game = e2e.start_on_title(case, pics)
    time.sleep(1)
    got["title"] = cpu_share(game.proc.pid, seconds)[0]
    game.proc.terminate()
    game.wait_exit(60)
    game, _, _, _ = e2e.start_level(case, pics)
    time.sleep(1)
    got["play standing"], m0, m1 = cpu_share(game.proc.pid, seconds)
    game.key_down("Left")
    time.sleep(1)
    got["play walking"] = cpu_share(game.proc.pid, seconds)[0]
    game.key_up("Left")
    game.hold_key("p", 0.1)
    e2e.wait_for(game, "the pause menu", lambda shot: None if e2e.menu_seen(shot) else "no menu")
    time.sleep(1)
    got["pause menu"] = cpu_share(game.proc.pid, seconds)[0]
    game.close_window()
    game.wait_exit(60)
    lat = []
    with open(out) as f:
        for line in f:
            when, ms = line.split()
            if when == "first_frame":
                continue
            if m0 <= float(when) <= m1:
                lat.append(float(ms))
    got["latency ms (median)"] = statistics.median(lat) if lat else float("nan")
    return got


def run_editor(build, content, x, work, seconds):
    class Args:
        game = os.path.join(build, "wingless-edit")
    Args.work, Args.content = work, content
    case = xharness.Case("editor", Args, x)
    level = os.path.join(case.dir, "level.kmp")
    with open(os.path.join(case.content, "Level8.kmp")) as src, open(level, "w") as dst:
        dst.write(src.read())
    ed = e2e.Game(case, command=[Args.game, "--content", case.content, level], cwd=case.dir)
    deadline = time.monotonic() + 60
    while True:
        ed.require_running()
        found = ed.find_windows("--onlyvisible", "--class", EDITOR_CLASS)
        if found:
            ed.window = found[-1]
            break
        if time.monotonic() > deadline:
            raise xharness.CheckFailed("no editor window")
        time.sleep(0.1)
    time.sleep(3)  # the checks of the level left alone have run
    got = {"editor at rest": cpu_share(ed.proc.pid, seconds)[0]}
    ed.xdo("windowfocus", "--sync", ed.window)
    ed.xdo("key", "--window", ed.window, "t")
    time.sleep(1.5)
    got["editor test play"] = cpu_share(ed.proc.pid, seconds)[0]
    ed.proc.kill()
    ed.proc.wait()
    return got


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--seconds", type=float, default=8.0)
    args = ap.parse_args()
    builds = {"old": os.path.abspath(args.old), "new": os.path.abspath(args.new)}
    shim = os.path.join(builds["new"], "bench", "libwingless_frame_latency.so")
    work = os.path.join(builds["new"], "bench-rest")
    os.makedirs(work, exist_ok=True)
    content = os.path.join(builds["new"], "content")  # the same pictures and levels for both
    pics = xharness.Pictures(content, work)
    x = xharness.XServer(os.path.join(work, "xvfb.log"))
    figures = {"old": {}, "new": {}}
    print("load before: %s" % open("/proc/loadavg").read().strip(), flush=True)
    try:
        for r in range(args.rounds):
            for side in (("old", "new") if r % 2 == 0 else ("new", "old")):
                got = run_game(builds[side], content, x, os.path.join(work, side), shim, args.seconds, pics)
                got.update(run_editor(builds[side], content, x, os.path.join(work, side), args.seconds))
                for k, v in got.items():
                    figures[side].setdefault(k, []).append(v)
            print("round %d of %d done, load %s" % (r + 1, args.rounds, open("/proc/loadavg").read().split()[0]),
                  flush=True)
    finally:
        xharness.end_all()
    print("load after: %s" % open("/proc/loadavg").read().strip())
    print("%-22s %-30s %-30s" % ("figure (%d rounds, %g s)" % (args.rounds, args.seconds),
                                 "old min / median / max", "new min / median / max"))
    for k in figures["old"]:
        def spread(v, pct=not k.startswith("latency")):
            f = (lambda a: "%7.1f%%" % (a * 100)) if pct else (lambda a: "%6.2f ms" % a)
            return "%s %s %s" % (f(min(v)), f(statistics.median(v)), f(max(v)))
        print("%-22s %-30s %-30s" % (k, spread(figures["old"][k]), spread(figures["new"][k])))


if __name__ == "__main__":
    main()
