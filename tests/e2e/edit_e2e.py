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
import re
import signal
import subprocess
import time

from xharness import (MAGENTA, STARTED, CheckFailed, children, die_with_driver, find_windows, main,
                      pin_pointer, run, save_png, screenshot, send_delete_window, wait_until_shown)

WIN_W, WIN_H = 800, 600
VIEW_W, VIEW_H = 640, 480
CELL_H = 56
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

# The editor's windows, by the class its desktop entry names (WM_CLASS "wingless-edit",
# "Wingless-edit").
EDITOR_CLASS = "^Wingless-edit$"


class Editor:
    # How xdotool's search finds the editor's window.
    WINDOW = ("--class", EDITOR_CLASS)

    def __init__(self, case, level, env=None):
        """The editor on a level (None: the player's own folder), with the player's folders in the
        case's directory."""
        self.case, self.x = case, case.x
        self.err_path = os.path.join(case.dir, "editor.err")
        self.err = open(self.err_path, "ab")
        command, cwd, env = self.command(level, env)
        self.proc = subprocess.Popen(command, cwd=cwd, env=env, stdout=self.err,
                                     stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                     preexec_fn=die_with_driver)
        STARTED.append(self.proc)
        self.wait_window()

    def command(self, level, env):
        """The editor's command line, the folder it starts in and its environment."""
        env = dict(self.x.env, XDG_STATE_HOME=os.path.join(self.case.dir, "state"),
                   XDG_DATA_HOME=os.path.join(self.case.dir, "data"), **(env or {}))
        level_arg = [os.path.relpath(level, self.case.dir)] if level else []
        return [self.case.args.editor, "--content", self.case.content] + level_arg, self.case.dir, env

    def xdo(self, *args, capture=False, check=True):
        return run(["xdotool"] + [str(a) for a in args], capture=capture, env=self.x.env, timeout=20, check=check)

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
            found = find_windows(self.x.env, "--onlyvisible", *self.WINDOW)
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

    def point_seen(self, pics, x, y, tries=3):
        """Moves the pointer to (x, y) until the editor draws it there. Once, in a fresh machine's
        run, a move went unseen and the pointer stayed where the last click had been; moving it to
        the same place again is harmless."""
        for attempt in range(tries):
            self.point(x, y)
            try:
                return wait_for(self, "the pointer drawn at (%d,%d)" % (x, y), pointer_at(pics, x, y), timeout=20)
            except CheckFailed as e:
                if attempt == tries - 1:
                    where = self.xdo("getmouselocation", capture=True, check=False).stdout.decode().strip()
                    raise CheckFailed("%s, after %d moves; the X pointer: %s" % (e, tries, where))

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

    def title(self):
        return self.xdo("getwindowname", self.window, capture=True).stdout.decode(errors="replace").strip()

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
    """The palette shows this kind picked (None: no kind)."""
    def check(shot):
        got = [k for k in range(1, 8) if shot.get(VIEW_W + 4, (k - 1) * CELL_H + 4) == PICKED]
        return None if got == ([kind] if kind else []) else "kinds shown picked: %s" % got
    return check


def shows(sprite, x, y, share=0.9):
    def check(shot):
        s = sprite_share(shot, sprite, x, y)
        return None if s >= share else "%.0f%% of the picture at (%d,%d)" % (100 * s, x, y)
    return check


def pointer_at(pics, x, y):
    """The pointer drawn at (x, y): the frame shown was drawn after the pointer was put there, so
    no picture of it is left where it was before."""
    return shows(pics["mouse_cursor"], x, y)


def all_of(*checks):
    def check(shot):
        for c in checks:
            problem = c(shot)
            if problem is not None:
                return problem
        return None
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


def game_reads(case, level_name, folder=None):
    """The objects the game's own reader loads from the content copy, or from another folder
    of content (wingless-replay --dump)."""
    r = run([case.args.replay, "--dump"], capture=True, cwd=folder or case.content)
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
    # The pointer below the view, so that the view taken as "before" holds no picture of it.
    ed.point_seen(pics, 700, 540)
    grid_line = (VIEW_W, 7 * CELL_H, WIN_W, 7 * CELL_H + 14)
    before = wait_for(ed, "the editing view", picked(1)).crop(grid_line[0], grid_line[1], WIN_W - VIEW_W, 14)
    ed.key("g")
    editing = wait_for(ed, "the grid switched off", all_of(pointer_at(pics, 700, 540), lambda s: None if s.crop(
        grid_line[0], grid_line[1], WIN_W - VIEW_W, 14).data != before.data else "the grid line unchanged"))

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


def case_esc_tap(case, pics):
    """An ESC of a few milliseconds, shorter than a tick, ends a test play; a new ESC of its own
    just after reaches the leave question (asked since a change is unsaved)."""
    ed = Editor(case, os.path.join(case.content, "Level1.kmp"))
    ed.place(pics["wood_crate"], 384, 80, "a crate placed")
    # The pointer below the view, so that the view taken as "before" holds no picture of it.
    ed.point_seen(pics, 700, 540)
    editing = wait_for(ed, "the editing view", all_of(picked(1), pointer_at(pics, 700, 540)))
    ed.key("t")
    wait_for(ed, "the test play", lambda s: "the palette still shown" if s.get(VIEW_W + 4, 4) == PICKED else None)
    ed.xdo("windowfocus", "--sync", ed.window)
    ed.xdo("keydown", "Escape", "sleep", "0.005", "keyup", "Escape")
    wait_for(ed, "the editor back from the test play", edit_view_is(editing))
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
    ed.xdo("windowfocus", "--sync", ed.window)
    ed.xdo("keydown", "Escape")
    try:
        wait_for(ed, "back to editing", picked(1))
        # Let go of and pressed again in one go: no frame sees the key up, yet the new press is
        # taken (the held one's repeats are not).
        ed.xdo("keyup", "Escape", "keydown", "Escape")
        wait_for(ed, "the question about unsaved changes", lambda s: None if prompt_shown(s) else "no question")
    finally:
        ed.xdo("keyup", "Escape")
    ed.key("q")
    ed.wait_exit("Q after the test play")
    if os.path.exists(level):
        raise CheckFailed("leaving without saving wrote the new level")


def ground_row(case, level_name, y, xs):
    return [o for o in game_reads(case, level_name) if o["type"] == 2 and o["y"] == y and o["x"] in xs]


def case_paint_copy_save_as(case, pics):
    # An empty level: a floor painted by one drag, selected with a box, copied and pasted higher
    # up, then saved under a new name typed in the window and read back by the game's reader.
    level = os.path.join(case.content, "Level1.kmp")
    os.unlink(level)
    ground = pics["dirt_ground"]
    ed = Editor(case, level)
    ed.key("2")
    wait_for(ed, "the ground picked with 2", picked(2))
    floor = [64, 128, 192, 256]
    ed.point_at_free_place(floor[0], 448, ground.w, ground.h)
    ed.xdo("mousedown", 1)
    try:
        wait_for(ed, "the first tile under the press", shows(ground, floor[0], 448, share=0.5))
        ed.point(floor[-1] + 32, 464)
        wait_for(ed, "the row painted to the pointer", shows(ground, floor[-1], 448, share=0.5))
    finally:
        ed.xdo("mouseup", 1)
    ed.point(700, 590)
    wait_for(ed, "the floor of four tiles", lambda s: next(
        (p for p in (shows(ground, x, 448, share=0.5)(s) for x in floor) if p), None))

    # No kind picked (0): a box dragged round the floor selects it.
    ed.key("0")
    wait_for(ed, "no kind picked", picked(None))
    ed.point(40, 428)
    ed.xdo("mousedown", 1)
    try:
        wait_for(ed, "the press seen", lambda s: None if s.get(38, 428) == (255, 255, 255) else "no box corner")
        ed.point(330, 470)
        wait_for(ed, "the box dragged", lambda s: None if s.get(200, 470) == (255, 255, 255) else "no box edge")
    finally:
        ed.xdo("mouseup", 1)
    wait_for(ed, "the floor selected", lambda s: None if s.get(62, 460) == SELECTED and s.get(321, 460) == SELECTED
             else "no selection frames round the floor")
    ed.key("ctrl+c")
    ed.key("2")  # the box a click would fill shows where the pointer is seen
    ed.point_at_free_place(296, 200, ground.w, ground.h)
    ed.key("ctrl+v")
    pasted = [328, 392, 456, 520]
    wait_for(ed, "the copy pasted at the pointer", lambda s: next(
        (p for p in (shows(ground, x, 216, share=0.5)(s) for x in pasted) if p), None))

    ed.point(700, 590)
    ed.key("ctrl+shift+s")
    wait_for(ed, "the Save As box", lambda s: None if prompt_shown(s) else "no box")
    ed.xdo("key", "--repeat", len("Level1.kmp"), "BackSpace")
    ed.xdo("type", "Level3.kmp")
    # The folder has a Level3.kmp of its own: the editor asks before it replaces it, and Y (taken
    # after Return, in the order pressed) says so.
    ed.key("Return")
    ed.key("y")
    want = sorted([(x, 448) for x in floor] + [(x, 216) for x in pasted])
    wait_file(os.path.join(case.content, "Level3.kmp"), "the level saved under the new name",
              lambda p: None if sorted((o["x"], o["y"]) for o in game_reads(case, "Level3")) == want
              else "the game reads %s" % sorted((o["x"], o["y"]) for o in game_reads(case, "Level3")))
    if os.path.exists(level):
        raise CheckFailed("Save As wrote the old name too")
    wait_for(ed, "the window titled with the new name", lambda s: None if ed.title().endswith("/Level3.kmp")
             else "titled %r" % ed.title())
    said = run(["xprop", "-id", str(ed.window), "WM_CLASS", "WM_HINTS"], capture=True,
               env=ed.x.env).stdout.decode(errors="replace")
    for want in (r'WM_CLASS\(STRING\) = "wingless-edit", "Wingless-edit"\n', r'bitmap id # to use for icon: 0x[1-9a-f]'):
        if not re.search(want, said):
            raise CheckFailed("xprop shows no %s:\n%s" % (want, said))
    wait_for(ed, "the Save As box gone", lambda s: None if not prompt_shown(s) else "still shown")
    ed.key("Escape")
    ed.wait_exit("ESC with everything saved")


def kept_files(case):
    d = os.path.join(case.dir, "state", "wingless", "recovery")
    return os.listdir(d) if os.path.isdir(d) else []


def case_kill_and_recover(case, pics):
    # A change, kept within a few seconds; the editor killed outright; the next start on the same
    # level offers the change back.
    level = os.path.join(case.content, "Level2.kmp")
    before = [(o["type"], o["x"], o["y"]) for o in game_reads(case, "Level2")]
    ed = Editor(case, level)
    ed.place(pics["wood_crate"], 296, 104, "a crate placed")
    wait_file(level, "the change kept in a recovery file", lambda p: None if kept_files(case) else "none yet")
    os.kill(ed.proc.pid, signal.SIGKILL)
    ed.proc.wait(TIMEOUT)
    ed = Editor(case, level)
    ed.point(700, 590)
    wait_for(ed, "the kept change offered", lambda s: None if prompt_shown(s) else "no question")
    ed.key("r")
    wait_for(ed, "the crate back", shows(pics["wood_crate"], 296, 104))
    ed.key("ctrl+s")
    want = before + [(1, 296, 104)]
    wait_file(level, "the restored level saved", lambda p: None if [
        (o["type"], o["x"], o["y"]) for o in game_reads(case, "Level2")] == want else "not the restored level")
    if kept_files(case):
        raise CheckFailed("the recovery file is still there after the save: %s" % kept_files(case))
    # Ended by SIGTERM right after a change: the change is kept on the way out.
    ed.place(pics["wood_crate"], 392, 104, "a second crate placed")
    ed.point(700, 590)
    wait_for(ed, "the crate placed and selected", lambda s: None if s.get(390, 120) == SELECTED else "no frame")
    ed.proc.send_signal(signal.SIGTERM)
    ed.proc.wait(TIMEOUT)
    kept = kept_files(case)
    texts = [open(os.path.join(case.dir, "state", "wingless", "recovery", k)).read() for k in kept]
    if not any("x = 392\ny = 104" in t for t in texts):
        raise CheckFailed("SIGTERM: the change is not kept (%s): %s" % (kept, ed.output()))


def descendants(pid):
    kids = {}
    for d in os.listdir("/proc"):
        if d.isdigit():
            try:
                with open("/proc/%s/stat" % d) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, ValueError, IndexError):
                continue
            kids.setdefault(ppid, []).append(int(d))
    out, todo = [], [pid]
    while todo:
        for k in kids.get(todo.pop(), []):
            out.append(k)
            todo.append(k)
    return out


def case_play_folder(case, pics):
    # Started without a level, the editor opens the player's own folder; P saves the level and
    # plays the folder in the game through the launcher, which starts the game in a folder of
    # its own: a copy of the player's Level1.kmp, links to the shipped files for the rest.
    mine = os.path.join(case.dir, "data", "wingless", "levels")
    ed = Editor(case, None, env={"WINGLESS_PLAY": case.args.launcher, "WINGLESS_PROGRAM": case.args.game,
                                 "WINGLESS_DATA": case.content})
    ed.key("2")
    wait_for(ed, "the ground picked with 2", picked(2))
    ed.place(pics["dirt_ground"], 24, 448, "a ground tile under the start")
    ed.point(700, 590)
    wait_for(ed, "the tile placed and selected", lambda s: None if s.get(22, 460) == SELECTED else "no frame")
    game = None
    try:
        ed.key("p")

        def started():
            for p in descendants(ed.proc.pid):
                try:
                    if os.path.realpath("/proc/%d/exe" % p) == os.path.realpath(case.args.game):
                        return p
                except OSError:
                    pass
            return None

        deadline = time.monotonic() + TIMEOUT
        while game is None and time.monotonic() < deadline:
            game = started()
            time.sleep(0.1)
        if game is None:
            raise CheckFailed("no game started by P: %s" % ed.output())
        if not os.path.exists(os.path.join(mine, "Level1.kmp")):
            raise CheckFailed("P did not save the level into the player's folder")
        work = os.readlink("/proc/%d/cwd" % game)
        got = {n: os.path.realpath(os.path.join(work, n)) for n in ("Level2.kmp", "datafile.dat")}
        want = {"Level2.kmp": os.path.realpath(os.path.join(case.content, "Level2.kmp")),
                "datafile.dat": os.path.realpath(os.path.join(case.content, "datafile.dat"))}
        if got != want:
            raise CheckFailed("the game plays %s, expected %s" % (got, want))
        # The player's level is played as a copy of what was checked.
        with open(os.path.join(work, "Level1.kmp"), "rb") as played, \
                open(os.path.join(mine, "Level1.kmp"), "rb") as saved:
            if played.read() != saved.read():
                raise CheckFailed("the game's Level1.kmp is not the level P saved")
        deadline = time.monotonic() + TIMEOUT
        windows = []
        while not windows and time.monotonic() < deadline:
            windows = [w for w in find_windows(ed.x.env, "--onlyvisible", "--class", "^Wingless$")
                       if w != ed.window]
            time.sleep(0.1)
        if not windows:
            raise CheckFailed("no game window")
        # The launcher, ended, ends the game and its folder goes: the game has taken the
        # launcher's place, so it is the editor's own child.
        with open("/proc/%d/stat" % game) as f:
            parent = int(f.read().rsplit(")", 1)[1].split()[1])
        if parent != ed.proc.pid:
            raise CheckFailed("the game is not in the launcher's place, the editor's child")
        os.kill(game, signal.SIGTERM)
        deadline = time.monotonic() + TIMEOUT
        while os.path.exists("/proc/%d" % game) and time.monotonic() < deadline:
            time.sleep(0.1)
        if os.path.exists(work):
            deadline = time.monotonic() + TIMEOUT
            while os.path.exists(work) and time.monotonic() < deadline:
                time.sleep(0.1)
            if os.path.exists(work):
                raise CheckFailed("the launcher's folder of links outlived the game: %s" % work)
    finally:
        for p in descendants(ed.proc.pid):
            try:
                os.kill(p, signal.SIGKILL)
            except OSError:
                pass
    ed.key("Escape")
    ed.wait_exit("ESC with everything saved")


CASES = {
    "place_and_save": case_place_and_save,
    "route": case_route,
    "play_and_back": case_play_and_back,
    "esc_tap": case_esc_tap,
    "play_deaths": case_play_deaths,
    "close_button": case_close_button,
    "paint_copy_save_as": case_paint_copy_save_as,
    "kill_and_recover": case_kill_and_recover,
    "play_folder": case_play_folder,
}


def arguments(ap):
    ap.add_argument("--editor", required=True, type=os.path.abspath)
    ap.add_argument("--replay", required=True, type=os.path.abspath)
    ap.add_argument("--game", type=os.path.abspath, help="the game program, for the play_folder case")
    ap.add_argument("--launcher", type=os.path.abspath, help="the game's launcher, for the play_folder case")
    ap.add_argument("--keep-shot", type=os.path.abspath, help="save the route case's screenshot here (PNG)")
    ap.add_argument("--level", default="Level1.kmp", help="the shipped level of the route case")


if __name__ == "__main__":
    # No key repeat: a key held until its effect is seen must not press again.
    main(CASES, arguments, tools=("xprop",), xserver_options=("-ardelay", "3600000"))
