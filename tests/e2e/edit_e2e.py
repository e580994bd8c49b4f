#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The level editor in a private X server (Xvfb), used as a level maker would: real key presses
and pointer (xdotool), real screenshots (ImageMagick's import).

    edit_e2e.py --editor BUILD/wingless-edit --replay BUILD/wingless-replay --content BUILD/content
                --work DIR [--keep-shot PNG] [CASE ...]

Each case edits a level in a scratch copy of the content directory. Expected pixels come from the
shipped pictures (unpacked with the library's `dat` tool). Every wait polls for its effect within a
generous bound; an input is made again only while its effect has not been seen and cannot have
been taken. Every process started here is ended by its id on the way out.
"""

import json
import os
import subprocess
import time

from xharness import (MAGENTA, STARTED, CheckFailed, children, die_with_driver, find_windows, main,
                      pin_pointer, run, save_png, screenshot, send_delete_window, wait_until_shown)

WIN_W, WIN_H = 800, 600
VIEW_W, VIEW_H = 640, 480
CELL_H = 60
PICKED = (70, 80, 130)        # the palette cell of the kind being placed
PROMPT_EDGE = (255, 230, 0)   # the frame of the "unsaved changes" question
SELECTED = (255, 230, 0)      # the frame around the object last clicked
PALETTE = (36, 38, 48)        # the palette column's background
MARK_GOLD = (255, 215, 0)     # the route's key and door rings
TIMEOUT = 60                  # seconds for any one effect: CI machines are shared


def sprite_share(shot, sprite, x0, y0):
    """The share of the sprite's drawn pixels that the shot shows at (x0, y0)."""
    seen = total = 0
    for y in range(sprite.h):
        for x in range(sprite.w):
            c = sprite.get(x, y)
            if c == MAGENTA:
                continue
            total += 1
            seen += shot.get(x0 + x, y0 + y) == c
    return seen / total


# ---------------------------------------------------------------------------------------------
# The X server and the editor

class Editor:
    def __init__(self, case, level):
        self.case, self.x = case, case.x
        self.err_path = os.path.join(case.dir, "editor.err")
        self.err = open(self.err_path, "wb")
        self.proc = subprocess.Popen([case.args.editor, "--content", case.content, os.path.relpath(level, case.dir)],
                                     cwd=case.dir, env=self.x.env, stdout=self.err,
                                     stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                     preexec_fn=die_with_driver)
        STARTED.append(self.proc)
        self.wait_window()

    def xdo(self, *args, capture=False):
        return run(["xdotool"] + [str(a) for a in args], capture=capture, env=self.x.env, timeout=20)

    def require_running(self):
        if self.proc.poll() is not None:
            raise CheckFailed("the editor ended early with status %d: %s" % (self.proc.returncode, self.output()))

    def output(self):
        self.err.flush()
        with open(self.err_path, "rb") as f:
            return f.read().decode(errors="replace").strip()

    def wait_window(self):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            self.require_running()
            found = find_windows(self.x.env, "--onlyvisible", "--class", "allegro")
            if found:
                self.window = found[-1]
                self.drawing = (children(self.x.env, self.window) or [self.window])[0]
                self.xdo("windowfocus", "--sync", self.window)
                pin_pointer(self, WIN_W, WIN_H)
                return
            time.sleep(0.1)
        raise CheckFailed("no editor window within %d s" % TIMEOUT)

    def point(self, x, y):
        self.xdo("mousemove", "--window", self.window, x, y)

    def key(self, name):
        # The editor takes keys from the library's key buffer: a press is never lost, so one is made.
        self.xdo("windowfocus", "--sync", self.window)
        self.xdo("key", name)

    def hold_key_until(self, name, what, check):
        # The test play reads keys as held at its ticks: held until the effect shows.
        self.xdo("windowfocus", "--sync", self.window)
        self.xdo("keydown", name)
        try:
            return wait_for(self, what, check)
        finally:
            self.xdo("keyup", name)

    def point_at_free_place(self, x, y, w, h):
        """Puts the pointer over a free place of the level and waits until the editor shows the
        box a click would fill there; a move the editor missed is made again (a move is the same
        however often it is made)."""
        def ghost(shot):
            corners = [(x, y), (x + w - 1, y), (x, y + h - 1), (x + w - 1, y + h - 1)]
            return None if all(shot.get(*c) == (255, 255, 255) for c in corners) else "no box at (%d,%d)" % (x, y)
        for attempt in range(3):
            self.point(x + w // 2, y + h // 2)
            try:
                return wait_for(self, "the pointer over (%d,%d)" % (x, y), ghost, timeout=10 if attempt < 2 else TIMEOUT)
            except CheckFailed:
                if attempt == 2:
                    raise

    def place(self, sprite, x, y, what):
        """Places the picked kind with its box's top-left corner at (x, y)."""
        self.point_at_free_place(x, y, sprite.w, sprite.h)
        self.press_until(x + sprite.w // 2, y + sprite.h // 2, what, shows(sprite, x, y, share=0.5))

    def press_until(self, x, y, what, check, button=1):
        # The editor looks at the buttons once a frame: held until the effect shows.
        self.point(x, y)
        self.xdo("mousedown", button)
        try:
            return wait_for(self, what, check)
        finally:
            self.xdo("mouseup", button)

    def shot(self):
        return screenshot(self.case, self.drawing, WIN_W, WIN_H)

    def wait_exit(self, what):
        try:
            status = self.proc.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            raise CheckFailed("%s: the editor did not end within %d s" % (what, TIMEOUT))
        if status != 0:
            raise CheckFailed("%s: exit status %d: %s" % (what, status, self.output()))


def wait_for(editor, what, check, timeout=TIMEOUT):
    return wait_until_shown(editor, what, check, timeout, pause=0.1)


def wait_file(path, what, check, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        problem = check(path)
        if problem is None:
            return
        if time.monotonic() >= deadline:
            raise CheckFailed("%s: not seen within %d s: %s" % (what, timeout, problem))
        time.sleep(0.1)


# ---------------------------------------------------------------------------------------------
# What the screen shows

def picked(kind):
    def check(shot):
        got = [k for k in range(1, 8) if shot.get(VIEW_W + 4, (k - 1) * CELL_H + 4) == PICKED]
        return None if got == [kind] else "kinds shown picked: %s" % got
    return check


def shows(sprite, x, y, share=0.9):
    def check(shot):
        s = sprite_share(shot, sprite, x, y)
        return None if s >= share else "%.0f%% of the picture at (%d,%d)" % (100 * s, x, y)
    return check


def prompt_shown(shot):
    return shot.get(140, 180) == PROMPT_EDGE and shot.get(500, 290) == PROMPT_EDGE


def edit_view_is(expected):
    """The level view and the palette as they were (the status lines below may say more)."""
    want = expected.crop(0, 0, WIN_W, VIEW_H)

    def check(shot):
        got = shot.crop(0, 0, WIN_W, VIEW_H)
        if got.data == want.data:
            return None
        diff = sum(1 for i in range(0, len(want.data), 3) if got.data[i:i + 3] != want.data[i:i + 3])
        return "%d pixels differ from the editing view before" % diff
    return check


def game_reads(case, level_name):
    """The objects the game's own reader loads from the content copy (wingless-replay --dump)."""
    r = run([case.args.replay, "--dump"], capture=True, cwd=case.content)
    objects = []
    for line in r.stdout.decode().splitlines():
        o = json.loads(line)
        if o.get("level") == int(level_name[5]) - 1:
            objects.append(o)
    return objects


# ---------------------------------------------------------------------------------------------
# The cases

def case_place_and_save(case, pics):
    # A level that does not exist yet: the editor starts empty and creates the file on saving.
    level = os.path.join(case.content, "Level1.kmp")
    os.unlink(level)
    ed = Editor(case, level)
    ed.point(700, 590)
    wait_for(ed, "the crate picked at the start", picked(1))
    ed.key("3")
    wait_for(ed, "the key picked with 3", picked(3))
    key_at = (192, 296)
    ed.place(pics["gold_key"], *key_at, "a key placed")
    ed.key("1")
    wait_for(ed, "the crate picked with 1", picked(1))
    crate_at = (288, 384)
    ed.place(pics["wood_crate"], *crate_at, "a crate placed")
    ed.point(700, 590)
    shot = wait_for(ed, "both in full view", lambda s: shows(pics["gold_key"], *key_at)(s) or
                    shows(pics["wood_crate"], *crate_at)(s))
    if os.path.exists(level):
        raise CheckFailed("the level was written before it was saved")

    ed.key("ctrl+s")

    def saved(path):
        if not os.path.exists(path):
            return "no file yet"
        return None

    wait_file(level, "the level file written by Ctrl+S", saved)
    got = [(o["type"], o["x"], o["y"], o["w"], o["h"], o["solid"]) for o in game_reads(case, "Level1")]
    want = [(3, key_at[0], key_at[1], 24, 16, 0), (1, crate_at[0], crate_at[1], 32, 32, 1)]
    if got != want:
        raise CheckFailed("the game reads %s, expected %s" % (got, want))
    leftovers = [n for n in os.listdir(case.content) if n.startswith("Level1.kmp.")]
    if leftovers:
        raise CheckFailed("files left beside the level: %s" % leftovers)

    # A further change: leaving asks first; ESC goes on editing, Q leaves without saving.
    ed.key("2")
    wait_for(ed, "the ground picked with 2", picked(2))
    ed.place(pics["dirt_ground"], 64, 184, "a ground tile placed")
    ed.point(700, 590)
    ed.key("Escape")
    wait_for(ed, "the question about unsaved changes", lambda s: None if prompt_shown(s) else "no question")
    ed.key("Escape")
    wait_for(ed, "back to editing", lambda s: None if not prompt_shown(s) else "the question still shown")
    ed.key("Escape")
    wait_for(ed, "the question again", lambda s: None if prompt_shown(s) else "no question")
    ed.key("q")
    ed.wait_exit("Q: leave without saving")
    got_after = [(o["type"], o["x"], o["y"], o["w"], o["h"], o["solid"]) for o in game_reads(case, "Level1")]
    if got_after != want:
        raise CheckFailed("leaving without saving changed the file: %s" % got_after)


def case_route(case, pics):
    level = os.path.join(case.content, case.args.level)
    ed = Editor(case, level)
    ed.point(700, 590)
    before = wait_for(ed, "the editor showing the level", picked(1))
    view = (0, 0, VIEW_W, VIEW_H)
    gold_before = before.count(MARK_GOLD, view)
    ed.key("F5")
    # The route's rings at the key and the door, drawn over the level.
    shot = wait_for(ed, "the route drawn", lambda s: None if s.count(MARK_GOLD, view) >= gold_before + 60
                    else "%d ring pixels, %d before" % (s.count(MARK_GOLD, view), gold_before))
    if case.args.keep_shot:
        save_png(shot, case.args.keep_shot)
    ed.key("Escape")
    ed.wait_exit("ESC with nothing changed")


def case_play_and_back(case, pics):
    level = os.path.join(case.content, "Level1.kmp")
    ed = Editor(case, level)
    # Something selected and the grid off, so "as before" has something to keep.
    ed.press_until(20, 460, "the first ground tile selected",
                   lambda s: None if s.get(10, 446) == SELECTED else "no selection frame")
    ed.point(700, 590)
    grid_line = (VIEW_W, 7 * CELL_H, WIN_W, 7 * CELL_H + 14)
    before = wait_for(ed, "the editing view", picked(1)).crop(grid_line[0], grid_line[1], WIN_W - VIEW_W, 14)
    ed.key("g")
    editing = wait_for(ed, "the grid switched off", lambda s: None if s.crop(
        grid_line[0], grid_line[1], WIN_W - VIEW_W, 14).data != before.data else "the grid line unchanged")

    def playing(shot):
        if shot.get(VIEW_W + 4, 4) == PICKED:
            return "the palette still shown"
        return None

    ed.key("t")
    wait_for(ed, "the test play", playing)
    ed.hold_key_until("Escape", "the editor exactly as before", edit_view_is(editing))
    # The ESC that ended the play is not taken for a wish to leave: the editor goes on taking
    # edits, and with one unsaved it asks before leaving.
    ed.place(pics["wood_crate"], 387, 85, "a crate placed after the test play")  # off the grid
    ed.point(700, 590)
    ed.key("Escape")
    wait_for(ed, "the question about unsaved changes", lambda s: None if prompt_shown(s) else "no question")
    ed.key("q")
    ed.wait_exit("Q after the test play")


def close_window(editor):
    """What a window manager does for the close button: a WM_DELETE_WINDOW message to the window."""
    send_delete_window(editor.x.env["DISPLAY"], editor.window)


def case_close_button(case, pics):
    level = os.path.join(case.content, "Level2.kmp")
    before = game_reads(case, "Level2")
    ed = Editor(case, level)
    ed.place(pics["wood_crate"], 296, 104, "a crate placed")
    ed.point(700, 590)
    close_window(ed)
    wait_for(ed, "the question about unsaved changes", lambda s: None if prompt_shown(s) else "no question")
    ed.key("s")
    ed.wait_exit("S: save and leave")
    got = [(o["type"], o["x"], o["y"]) for o in game_reads(case, "Level2")]
    want = [(o["type"], o["x"], o["y"]) for o in before] + [(1, 296, 104)]
    if got != want:
        raise CheckFailed("the game reads %s, expected the level's objects in their order and the crate last" % got)


def case_play_deaths(case, pics):
    # A level with nothing under the start: in a test play the fly falls and starts again and
    # again, each death counted beside the level, no message box stopping the editor.
    level = os.path.join(case.content, "fall.kmp")
    ed = Editor(case, level)
    ed.place(pics["wood_crate"], 400, 200, "a crate placed")
    ed.point(700, 590)
    ed.key("t")
    count = (VIEW_W, 40, WIN_W, 56)
    first = wait_for(ed, "the test play", lambda s: None if s.get(VIEW_W + 4, 4) != PICKED else "the palette shown")
    shown = first.crop(count[0], count[1], WIN_W - VIEW_W, 16)
    seen = []

    def counted(shot):
        now = shot.crop(count[0], count[1], WIN_W - VIEW_W, 16)
        if now.data not in seen:
            seen.append(now.data)
        return None if len(seen) >= 3 else "%d different death counts seen" % len(seen)

    seen.append(shown.data)
    wait_for(ed, "deaths counted up", counted)
    if find_windows(ed.x.env, "--onlyvisible", "--class", "xmessage"):
        raise CheckFailed("a message box opened during the test play")
    ed.hold_key_until("Escape", "back to editing", picked(1))
    ed.key("Escape")
    wait_for(ed, "the question about unsaved changes", lambda s: None if prompt_shown(s) else "no question")
    ed.key("q")
    ed.wait_exit("Q after the test play")
    if os.path.exists(level):
        raise CheckFailed("leaving without saving wrote the new level")


CASES = {
    "place_and_save": case_place_and_save,
    "route": case_route,
    "play_and_back": case_play_and_back,
    "play_deaths": case_play_deaths,
    "close_button": case_close_button,
}


def arguments(ap):
    ap.add_argument("--editor", required=True, type=os.path.abspath)
    ap.add_argument("--replay", required=True, type=os.path.abspath)
    ap.add_argument("--keep-shot", type=os.path.abspath, help="save the route case's screenshot here (PNG)")
    ap.add_argument("--level", default="Level1.kmp", help="the shipped level of the route case")


if __name__ == "__main__":
    # No key repeat: a key held until its effect is seen must not press again.
    main(CASES, arguments, xserver_options=("-ardelay", "3600000"))
