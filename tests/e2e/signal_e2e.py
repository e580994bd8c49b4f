#!/usr/bin/env python3
"""Signals and a lost display, in a private X server (Xvfb): the game and the level editor are
started again and again, brought to a state (the title, play, a message box open, editing, a
test play) and sent SIGTERM, SIGINT or SIGHUP; each must end through its own clean-up with exit
status 128 + the signal's number, its message box closed with it. Then the X server itself is
ended during play: the game must be gone promptly with one line on stderr and a plain failure
status (not a signal).

    signal_e2e.py --game BUILD/wingless --editor BUILD/wingless-edit --content BUILD/content
                  --work DIR [--runs N] [--editor-runs N] [--lost-runs N] [CASE ...]

Every wait is for an effect (a window, a frame, a box, the process's end) within a bound.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import time

from xharness import (STARTED, CheckFailed, Pictures, XServer, end_all, end_process, last_shot_line,
                      on_signal, run)
import edit_e2e
from edit_e2e import Editor, picked
from wingless_e2e import (PIT_LEVEL, Game, hold_until_message, start_level, start_on_title,
                          wait_message_box)

SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)
EXIT_BOUND = 20  # seconds for a program to end after its signal (a shared CI machine)


class Case:
    """What the game's and the editor's drivers both ask of a case. A run of a case works in a
    directory of its own; its screenshots are the case's (a failure shows the last one). The
    game copies the content itself; the editor is given a copy."""

    def __init__(self, name, args, x, parent=None, copy_content=False):
        self.name, self.args, self.x, self.parent = name, args, x, parent
        self.game, self.build, self.cmake = args.game, None, None
        self.dir = os.path.join(args.work, name)
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        self.content = args.content
        if copy_content:
            self.content = os.path.join(self.dir, "content")
            shutil.copytree(args.content, self.content)
        self.shot = None

    @property
    def last_shot(self):
        return self.parent.last_shot if self.parent else self.shot

    @last_shot.setter
    def last_shot(self, img):
        if self.parent:
            self.parent.last_shot = img
        else:
            self.shot = img

    def run(self, name, x=None, copy_content=False):
        return Case(os.path.join(self.name, name), self.args, x or self.x, self, copy_content)


# ---------------------------------------------------------------------------------------------
# The states a signal finds the programs in

def game_on_title(case, x, pics):
    return start_on_title(case, x, pics)


def game_in_play(case, x, pics):
    return start_level(case, x, pics)[0]


def game_in_startup_box(case, x, _pics):
    # Level 1 missing: start-up stops on its message box.
    game = Game(case, x, removed=["Level1.kmp"])
    wait_message_box(game)
    return game


def game_in_death_box(case, x, pics):
    game = start_level(case, x, pics, levels={"Level1.kmp": PIT_LEVEL})[0]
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
        game = reach(case.run("run%02d" % (i + 1)), case.x, pics)
        return game.proc, lambda: game.stderr_text() or "(none)", case.x

    run_states("the game", case.args.runs, GAME_STATES, start)


def case_signals_editor(case, pics):
    def start(reach, i):
        ed = reach(case.run("run%02d" % (i + 1), copy_content=True), pics)
        return ed.proc, ed.output, case.x

    run_states("the editor", case.args.editor_runs, EDITOR_STATES, start)


def case_display_lost(case, pics):
    # A server of its own each time, ended during play: killed outright (a crash) or asked to end,
    # in turns. The library's own way out aborted or hung now and then, so it is done a few times.
    for i in range(case.args.lost_runs):
        how = (signal.SIGKILL, signal.SIGTERM)[i % 2]
        name = "run%02d-%s" % (i + 1, how.name)
        x = XServer(os.path.join(case.dir, "xvfb-%s.log" % name))
        game = start_level(case.run(name, x), x, pics)[0]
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


CASES = {
    "signals_game": case_signals_game,
    "signals_editor": case_signals_editor,
    "display_lost": case_display_lost,
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--game", required=True)
    ap.add_argument("--editor", required=True)
    ap.add_argument("--content", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--runs", type=int, default=20, help="starts and signals of the game")
    ap.add_argument("--editor-runs", type=int, default=12, help="starts and signals of the editor")
    ap.add_argument("--lost-runs", type=int, default=6, help="X servers ended under the game")
    ap.add_argument("cases", nargs="*")
    args = ap.parse_args()
    for k in ("game", "editor", "content", "work"):
        setattr(args, k, os.path.abspath(getattr(args, k)))
    names = args.cases or list(CASES)
    unknown = [n for n in names if n not in CASES]
    if unknown:
        print("unknown cases %s; cases: %s" % (unknown, " ".join(CASES)), file=sys.stderr)
        return 2
    missing = [t for t in ("Xvfb", "xdotool", "xprop", "xwininfo", "xmessage", "import", "convert", "dat")
               if shutil.which(t) is None]
    if missing:
        print("missing tools: %s (scripts/setup.sh installs them)" % " ".join(missing), file=sys.stderr)
        return 1
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    os.makedirs(args.work, exist_ok=True)
    failed = []
    try:
        pics = Pictures(args.content, args.work)
        # No key repeat: a key held until its effect is seen must not press again.
        x = XServer(os.path.join(args.work, "xvfb.log"), options=("-ardelay", "3600000"))
        for n in names:
            case = Case(n, args, x)
            began = time.monotonic()
            try:
                CASES[n](case, pics)
                print("ok   %-16s %.1f s" % (n, time.monotonic() - began))
            except (CheckFailed, subprocess.TimeoutExpired) as e:
                failed.append(n)
                print("FAIL %-16s %s%s\n     files: %s" % (n, e, last_shot_line(case), case.dir))
            finally:
                for p in list(STARTED):
                    if p is not x.proc:
                        end_process(p)
                        STARTED.remove(p)
    except CheckFailed as e:
        print("FAIL setting up: %s" % e)
        return 1
    finally:
        end_all()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
