#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Start-up time and resident memory of the real game binary, in a private X server.

    bench/real_game.py BUILD_DIR [SHIM]

Start-up: from just before the process is started to the first frame's copy to the window, as
bench/frame_latency.cpp (preloaded: SHIM, else the build's own) notes it on the monotonic clock.
Screenshots only check afterwards that the title came; none is taken inside the measured span.
Memory: VmRSS and VmHWM from /proc after the title and after some seconds of play.
"""
import os
import sys
import time
import types

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import wingless_e2e as e2e  # noqa: E402
import xharness  # noqa: E402


def memory(pid):
    with open("/proc/%d/status" % pid) as f:
        fields = dict(line.split(":", 1) for line in f if ":" in line)
    return "VmRSS %s, VmHWM %s" % (fields["VmRSS"].strip(), fields["VmHWM"].strip())


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    work = os.path.join(build, "bench-real")

    class Args:
        game = os.path.join(build, "wingless")
        content = os.path.join(build, "content")
    Args.work = work
    os.makedirs(work, exist_ok=True)
    pics = xharness.Pictures(Args.content, work)
    title = e2e.title_frame(pics)
    shim = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else
                           os.path.join(build, "bench", "libwingless_frame_latency.so"))
    x = xharness.XServer(os.path.join(work, "xvfb.log"))
    try:
        runs = []
        for n in range(5):
            case = xharness.Case("startup-%d" % n, Args, x)
            noted = os.path.join(case.dir, "frames.txt")
            case.x = types.SimpleNamespace(**dict(vars(x), env=dict(x.env, LD_PRELOAD=shim,
                                                                      WINGLESS_LATENCY_OUT=noted)))
            game = e2e.Game(case)
            while True:
                game.require_running()
                windows = game.find_windows("--onlyvisible", "--class", e2e.GAME_CLASS)
                if windows:
                    game.window = windows[-1]
                    game.drawing = game.children(game.window)[0]
                    # The title frame, wherever the pointer sprite is.
                    cursor = pics["mouse_cursor"]
                    diff = e2e.differences(game.shot(), title, limit=cursor.w * cursor.h + 1)
                    xs, ys = [d[0] for d in diff], [d[1] for d in diff]
                    if not diff or max(xs) - min(xs) < cursor.w and max(ys) - min(ys) < cursor.h:
                        break
                if time.monotonic() - game.started > 15:
                    raise xharness.CheckFailed("no title frame within 15 s")
            after_title = memory(game.proc.pid)
            if n == 0:
                game.calibrate_pointer()
                game.click(150, 220)
                game.hold_key("Right", 3.0)
                time.sleep(2)
                print("after the title: %s" % after_title)
                print("after 5 s of play: %s" % memory(game.proc.pid))
            # The close button ends the game from any screen and is asked for once: a key
            # press could be missed on a busy machine.
            game.close_window()
            game.wait_exit(60)
            with open(noted) as f:
                first = float(f.readline().split()[1])
            runs.append(first - game.started)
        runs.sort()
        print("start-up to the first title frame on screen: median %.0f ms, best %.0f ms, worst %.0f ms "
              "(%d runs)" % (runs[len(runs) // 2] * 1e3, runs[0] * 1e3, runs[-1] * 1e3, len(runs)))
    finally:
        xharness.end_all()


if __name__ == "__main__":
    main()
