#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The gamepad, the pause when the window loses the focus, and pointer taps, in the real game
under Xvfb. The pad is tests/e2e/pad_shim.cpp preloaded into the game: the first joystick device
opens as a FIFO this test writes the kernel's joystick events into.

    pad_e2e.py --pad-shim BUILD/libwingless_pad_shim.so --game BUILD/wingless
               --content BUILD/content --work DIR [CASE ...]

The cases run on the window tests' runner (xharness.py) with the game's helpers (wingless_e2e.py)."""

import copy
import os
import struct
import subprocess
import sys
import time

import wingless_e2e as base
from wingless_e2e import (SCREEN_H, WHITE, CheckFailed, pause_rows, read_level, settle, start_level,
                          start_on_title, wait_at_rest)
from xharness import STARTED, die_with_driver, main, run

JS_BUTTON = 1
PAD_A, PAD_START = 0, 7


class Pad:
    """The FIFO behind the pad, and the environment that gives the game that pad."""

    def __init__(self, case, plugged=True):
        """From now on the case's game starts with this pad."""
        self.path = os.path.join(case.dir, "js0")
        self.fd = None
        env = dict(case.x.env, LD_PRELOAD=case.args.pad_shim, WINGLESS_TEST_PAD=self.path)
        # The shim comes before the sanitizers' runtime in a sanitized build.
        env["ASAN_OPTIONS"] = ":".join(o for o in (os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0") if o)
        case.x = copy.copy(case.x)
        case.x.env = env
        if plugged:
            self.plug()

    def plug(self):
        os.mkfifo(self.path)
        # Held open for reading too, so events written before the game opens the pad wait in it.
        self.fd = os.open(self.path, os.O_RDWR | os.O_NONBLOCK)

    def button(self, number, down):
        os.write(self.fd, struct.pack("<IhBB", 0, 1 if down else 0, JS_BUTTON, number))


def playing(shot):
    return "still the title" if shot.get(5, SCREEN_H - 5) == WHITE else None


def paused(shot):
    return None if pause_rows(shot) is not None else "no pause menu"


def start_by_pad(case, pics, plugged_at_start=True):
    """A on the title starts the game, from a pad there from the start or plugged in later."""
    pad = Pad(case, plugged_at_start)
    game = start_on_title(case, pics)
    if not plugged_at_start:
        pad.plug()
    # A held button is seen at the next tick whenever that is: each is pressed exactly once.
    pad.button(PAD_A, True)
    base.wait_for(game, "A on the title starts the game", playing,
                  timeout=6 if plugged_at_start else 10)
    pad.button(PAD_A, False)
    return pad, game


def case_pad_on_title(case, pics):
    pad, game = start_by_pad(case, pics)
    pad.button(PAD_START, True)
    base.wait_for(game, "Start pauses the game", paused)
    pad.button(PAD_START, False)
    game.point(300, 100)
    if paused(settle(game)) is not None:
        raise CheckFailed("the pause menu closed by itself")


def case_pad_plugged_later(case, pics):
    start_by_pad(case, pics, plugged_at_start=False)


def case_pad_pulled_out(case, pics):
    pad, game = start_by_pad(case, pics)
    game.point(8, 8)
    _, objects = read_level(os.path.join(game.dir, "Level1.kmp"))
    fx, fy = wait_at_rest(game, pics, objects, "the fly at rest")
    # A held: the fly jumps again at every landing, for as long as the pad says A is held.
    pad.button(PAD_A, True)
    at_rest = base.fly_at(pics, fx, fy)
    base.wait_for(game, "the fly jumping", lambda shot: "still at rest" if at_rest(shot) is None else None)
    os.unlink(pad.path)
    wait_at_rest(game, pics, objects, "the fly at rest once the pad is pulled out", timeout=10)


# Opens the pad as the library does, through the preloaded shim, and says which buttons it holds
# whenever asked: "open", "reopen" (the library's look for pads), "read" (all there is).
PAD_READER = r"""
import ctypes, struct, sys
libc = ctypes.CDLL(None, use_errno=True)
fd, held = -1, 0
for line in sys.stdin:
    what = line.strip()
    if what in ("open", "reopen"):
        if fd >= 0:
            libc.close(fd)
        fd = libc.open(b"/dev/input/js0", 0o4000)
        held = 0
    buf = ctypes.create_string_buffer(8)
    while libc.read(fd, buf, 8) == 8:
        _, value, kind, number = struct.unpack("<IhBB", buf.raw)
        if kind & 1:
            held = held | (1 << number) if value else held & ~(1 << number)
    print(held, flush=True)
"""


def case_pad_reopened(case, _pics):
    # The library opens the pad again every two seconds. A release written just before, and not
    # read yet, must still be a release once it is read (it was undone by the state reported at
    # the opening, and the A held for ever: seen once under load as a fly that never jumped).
    pad = Pad(case)
    reader = subprocess.Popen([sys.executable, "-c", PAD_READER], env=case.x.env, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    STARTED.append(reader)

    def ask(what):
        reader.stdin.write(what + "\n")
        reader.stdin.flush()
        return int(reader.stdout.readline())

    pad.button(PAD_A, True)
    if ask("open") != 1 << PAD_A:
        raise CheckFailed("A pressed is not read as held")
    pad.button(PAD_A, False)
    after = ask("reopen")
    reader.stdin.close()
    reader.wait(10)
    if after != 0:
        raise CheckFailed("A let go before the pad was opened again reads as held: buttons %#x" % after)


def focus_elsewhere(game):
    """Opens another window and gives it the focus."""
    other = subprocess.Popen(["xmessage", "-title", "another window", "-geometry", "+700+600", "elsewhere"],
                             env=game.x.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             preexec_fn=die_with_driver)
    STARTED.append(other)
    deadline = time.monotonic() + 15
    while not game.find_windows("--onlyvisible", "--name", "^another window$"):
        if time.monotonic() > deadline:
            raise CheckFailed("the other window did not appear")
        time.sleep(0.1)
    window = game.find_windows("--onlyvisible", "--name", "^another window$")[-1]
    if paused(game.shot()) is None:
        raise CheckFailed("the pause menu is open before the focus moved")
    run(["xdotool", "windowfocus", "--sync", str(window)], env=game.x.env, timeout=10)
    base.wait_for(game, "the pause menu with the focus in another window", paused)


def case_focus_in_play(case, pics):
    game, _, _, _ = start_level(case, pics)
    focus_elsewhere(game)
    game.focus()
    # The pointer moved over the game: a frame drawn after the return still shows the menu.
    if paused(settle(game)) is not None:
        raise CheckFailed("the pause menu is gone on the return")


def case_focus_after_game_over(case, pics):
    # The game's own message box takes the focus too: that is no leaving, but a leave after it is.
    game, start, _, objects = start_level(case, pics, levels={"Level1.kmp": base.PIT_LEVEL})
    box = base.hold_until_message(game, "Right")
    base.close_message_box(game, box)
    if wait_at_rest(game, pics, objects, "the fly back at the start, no pause menu") != start:
        raise CheckFailed("the fly rests elsewhere than at its start")
    focus_elsewhere(game)


def case_tap_on_play(case, pics):
    game = start_on_title(case, pics)
    game.point(150, 220)
    base.expect_frame(game, pics, "Play highlighted", base.title_frame(pics, play_lit=True))
    # Down and up in one run of xdotool: far shorter than a tick.
    game.xdo("mousedown", 1, "mouseup", 1)
    base.wait_for(game, "a zero-length click on Play starts the game", playing)


CASES = {
    "pad_on_title": case_pad_on_title,
    "pad_plugged_later": case_pad_plugged_later,
    "pad_pulled_out": case_pad_pulled_out,
    "pad_reopened": case_pad_reopened,
    "focus_in_play": case_focus_in_play,
    "focus_after_game_over": case_focus_after_game_over,
    "tap_on_play": case_tap_on_play,
}



def arguments(ap):
    ap.add_argument("--game", required=True, type=os.path.abspath)
    ap.add_argument("--pad-shim", required=True, type=os.path.abspath, help="the preloaded pad")


if __name__ == "__main__":
    main(CASES, arguments, tools=("xmessage",))
