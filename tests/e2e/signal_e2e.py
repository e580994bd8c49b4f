#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Signals and a lost display, in a private X server (Xvfb): the game and the level editor are
started again and again, brought to a state (the title, play, a message box open, editing, a
test play, or a step of the game's start-up) and sent SIGTERM, SIGINT or SIGHUP; each must end through its own clean-up with exit
status 128 + the signal's number, its message box closed with it. Then the X server itself is
ended during play: the game must be gone promptly with one line on stderr and a plain failure
status (not a signal).

    signal_e2e.py --game BUILD/wingless --editor BUILD/wingless-edit --content BUILD/content
                  --work DIR [--runs N] [--editor-runs N] [--lost-runs N] [CASE ...]

Every wait is for an effect (a window, a frame, a box, the process's end) within a bound.
"""

import os
import signal
import subprocess
import time

import edit_e2e
from edit_e2e import Editor, picked
from wingless_e2e import (PIT_LEVEL, Game, hold_until_message, start_level, start_on_title,
                          wait_message_box)
from xharness import STARTED, Case, CheckFailed, XServer, main, run

SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)
EXIT_BOUND = 20  # seconds for a program to end after its signal (a shared CI machine)


class Run(Case):
    """One start of a program within a case: a directory and a copy of the content of its own;
    its screenshots are the case's, so a failure shows the last one."""

    def __init__(self, case, name, x=None):
        self.parent = case
        super().__init__(os.path.join(case.name, name), case.args, x or case.x)

    @property
    def last_shot(self):
        return self.parent.last_shot

    @last_shot.setter
    def last_shot(self, img):
        self.parent.last_shot = img


# ---------------------------------------------------------------------------------------------
# The states a signal finds the programs in

def game_on_title(case, pics):
    return start_on_title(case, pics)


def game_in_play(case, pics):
    return start_level(case, pics)[0]


def game_in_startup_box(case, _pics):
    # Level 1 missing: start-up stops on its message box.
    game = Game(case, removed=["Level1.kmp"])
    wait_message_box(game)
    return game


def game_in_death_box(case, pics):
    game = start_level(case, pics, levels={"Level1.kmp": PIT_LEVEL})[0]
    hold_until_message(game, "Right")
    return game


GAME_STATES = (("the title", game_on_title), ("play", game_in_play),
               ("a message box at start-up", game_in_startup_box),
               ("a message box in play", game_in_death_box))


def editor_editing(case, _pics):
    ed = Editor(case, os.path.join(case.content, "Level1.kmp"))
    edit_e2e.wait_for(ed, "the editing view", picked(1))
    return ed


def editor_in_test_play(case, _pics):
    ed = editor_editing(case, _pics)
    ed.key("t")
    edit_e2e.wait_for(ed, "the test play", lambda s: None if s.get(edit_e2e.VIEW_W + 4, 4) != edit_e2e.PICKED
                      else "the palette still shown")
    return ed


EDITOR_STATES = (("editing", editor_editing), ("a test play", editor_in_test_play))


# ---------------------------------------------------------------------------------------------
# Checks

def message_boxes(x):
    r = run(["xdotool", "search", "--onlyvisible", "--class", "xmessage"], capture=True, env=x.env,
            check=False)
    return r.stdout.split()


def expect_signal_exit(proc, sig, what, output):
    try:
        status = proc.wait(EXIT_BOUND)
    except subprocess.TimeoutExpired:
        raise CheckFailed("%s: still running %d s after %s" % (what, EXIT_BOUND, sig.name))
    if status != 128 + sig:
        raise CheckFailed("%s: exit status %d after %s, expected %d (a negative one is a death by "
                          "signal); output: %s" % (what, status, sig.name, 128 + sig, output()))


def expect_no_box_left(x, what):
    # The box closes with the program; the server takes the window away a moment later.
    deadline = time.monotonic() + EXIT_BOUND
    while message_boxes(x):
        if time.monotonic() >= deadline:
            raise CheckFailed("%s: a message box is still open after the program ended" % what)
        time.sleep(0.1)


def run_states(name, runs, states, start):
    """Runs start and signal `runs` times, cycling through the states and the signals (their
    counts have no common factor, so every pair comes up)."""
    for i in range(runs):
        label, reach = states[i % len(states)]
        sig = SIGNALS[i % len(SIGNALS)]
        what = "%s run %d: %s in %s" % (name, i + 1, sig.name, label)
        proc, output, x = start(reach, i)
        proc.send_signal(sig)
        expect_signal_exit(proc, sig, what, output)
        expect_no_box_left(x, what)
        print("     %s: status %d" % (what, proc.returncode), flush=True)
        STARTED.remove(proc)


def case_signals_game(case, pics):
    def start(reach, i):
        game = reach(Run(case, "run%02d" % (i + 1)), pics)
        return game.proc, lambda: game.stderr_text() or "(none)", case.x

    run_states("the game", case.args.runs, GAME_STATES, start)


def case_signals_editor(case, pics):
    def start(reach, i):
        ed = reach(Run(case, "run%02d" % (i + 1)), pics)
        return ed.proc, ed.output, case.x

    run_states("the editor", case.args.editor_runs, EDITOR_STATES, start)


def case_display_lost(case, pics):
    # A server of its own each time, ended during play: killed outright (a crash) or asked to end,
    # in turns. The library's own way out aborted or hung now and then, so it is done a few times.
    for i in range(case.args.lost_runs):
        how = (signal.SIGKILL, signal.SIGTERM)[i % 2]
        name = "run%02d-%s" % (i + 1, how.name)
        x = XServer(os.path.join(case.dir, "xvfb-%s.log" % name))
        game = start_level(Run(case, name, x), pics)[0]
        began = time.monotonic()
        x.proc.send_signal(how)
        try:
            status = game.proc.wait(EXIT_BOUND)
        except subprocess.TimeoutExpired:
            raise CheckFailed("%s: the game still runs %d s after its X server got %s" % (name, EXIT_BOUND, how.name))
        took = time.monotonic() - began
        lines = game.stderr_text().splitlines()
        if not 0 < status < 128:
            raise CheckFailed("%s: exit status %d, expected a failure status (1 to 127; a "
                              "negative one or 128 and above is a signal)" % (name, status))
        if len(lines) != 1:
            raise CheckFailed("%s: expected one line on stderr, got %r" % (name, lines))
        print("     %s: the game ended %.2f s after its X server got %s, status %d: %s" %
              (name, took, how.name, status, lines[0]), flush=True)
        x.proc.wait(EXIT_BOUND)
        for p in (game.proc, x.proc):
            STARTED.remove(p)


# The steps of the game's start-up a signal is sent at (see signal_shim.cpp): the library's
# start, with the display open and its own handlers in place, where a signal once ended the game
# by SIGABRT; the pictures; the first and the last level.
STARTUP_STEPS = (("the library's start", "display"), ("loading the goal picture", "open:goal.bmp"),
                 ("loading the sprite archive", "open:datafile.dat"),
                 ("loading the first level", "open:Level1.kmp"), ("loading the last level", "open:Level8.kmp"))


def case_signals_at_startup(case, _pics):
    # Every step with every signal: the shim sends it from inside the game, at the step, as kill
    # would from outside; the mark it leaves shows the step was reached.
    for i, (label, step) in enumerate(STARTUP_STEPS):
        for sig in SIGNALS:
            run_case = Run(case, "run%02d-%s" % (i + 1, sig.name))
            mark = os.path.join(run_case.dir, "signal-sent")
            env = dict(case.x.env, LD_PRELOAD=case.args.signal_shim, WINGLESS_TEST_SIGNAL_AT=step,
                       WINGLESS_TEST_SIGNAL=str(int(sig)), WINGLESS_TEST_SIGNAL_SENT=mark)
            # The shim comes before the sanitizers' runtime in a sanitized build.
            env["ASAN_OPTIONS"] = ":".join(o for o in (os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0") if o)
            game = Game(run_case, env=env)
            what = "%s during %s" % (sig.name, label)
            expect_signal_exit(game.proc, sig, what, lambda: game.stderr_text() or "(none)")
            if not os.path.exists(mark):
                raise CheckFailed("%s: the game ended with status %d but never reached that step" %
                                  (what, game.proc.returncode))
            expect_no_box_left(case.x, what)
            print("     %s: status %d" % (what, game.proc.returncode), flush=True)
            STARTED.remove(game.proc)


CASES = {
    "signals_at_startup": case_signals_at_startup,
    "signals_game": case_signals_game,
    "signals_editor": case_signals_editor,
    "display_lost": case_display_lost,
}


def arguments(ap):
    ap.add_argument("--game", required=True, type=os.path.abspath)
    ap.add_argument("--editor", required=True, type=os.path.abspath)
    ap.add_argument("--runs", type=int, default=20, help="starts and signals of the game")
    ap.add_argument("--editor-runs", type=int, default=12, help="starts and signals of the editor")
    ap.add_argument("--lost-runs", type=int, default=6, help="X servers ended under the game")
    ap.add_argument("--signal-shim", type=os.path.abspath, help="the library that sends the signals at start-up")


if __name__ == "__main__":
    # No key repeat: a key held until its effect is seen must not press again.
    main(CASES, arguments, tools=("xprop", "xmessage"), xserver_options=("-ardelay", "3600000"))
