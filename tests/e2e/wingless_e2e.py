#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Plays the real game in a private X server (Xvfb) as a person would: real key presses and
pointer moves (xdotool), real screenshots (ImageMagick's import), real message boxes (xmessage).

    wingless_e2e.py --game BUILD/wingless --content BUILD/content --work DIR [CASE ...]

Each case starts the game in a scratch copy of the content directory. Expected pixels come from
the shipped pictures themselves (the archive is unpacked with the library's `dat` tool), so the
checks follow the art. Every wait is bounded; every process started here is ended by its id on
the way out; a failure names the last screenshot.
"""

import copy
import glob
import os
import re
import shutil
import subprocess
import time

from xharness import (MAGENTA, STARTED, CheckFailed, Image, children, die_with_driver, find_windows,
                      geometry, main, pin_pointer, run, screenshot, send_delete_window,
                      wait_until_shown)

WHITE = (255, 255, 255)
PAUSE_BOX = (128, 255, 167)
PAUSE_TEXT = (0, 167, 255)
PAUSE_HIGHLIGHT = (96, 96, 96)
SCREEN_W, SCREEN_H = 640, 480
# The game's windows, by the class the desktop entry names (WM_CLASS "wingless", "Wingless").
GAME_CLASS = "^Wingless$"

# Sprites of the object types, as the level set binds them.
TYPE_SPRITES = {1: "wood_crate", 2: "dirt_ground", 3: "gold_key", 4: "grass_platform",
                5: "goal", 7: "sign"}
OBJ_ROBOT = 6


# ---------------------------------------------------------------------------------------------
# The game in its window

class Game:
    def __init__(self, case, removed=(), levels=None, command=None, cwd=None, broken=None, env=None):
        """Starts the game in the case's copy of the content (without the removed files, with the
        levels given as {file name: text}, the broken files damaged by {file name: function of its
        path}), or runs command in cwd instead; env replaces the X server's environment."""
        self.case, self.x = case, case.x
        self.dir = case.content
        if command is None:
            for name in removed:
                os.unlink(os.path.join(self.dir, name))
            for name, text in (levels or {}).items():
                with open(os.path.join(self.dir, name), "w") as f:
                    f.write(text)
            for name, damage in (broken or {}).items():
                damage(os.path.join(self.dir, name))
        self.out = open(os.path.join(case.dir, "game.out"), "wb")
        self.err_path = os.path.join(case.dir, "game.err")
        self.err = open(self.err_path, "wb")
        self.started = time.monotonic()
        self.proc = subprocess.Popen(command or [case.args.game], cwd=cwd or self.dir, env=env or self.x.env,
                                     stdout=self.out, stderr=self.err, stdin=subprocess.DEVNULL,
                                     preexec_fn=die_with_driver)
        STARTED.append(self.proc)
        self.window = None

    def xdo(self, *args, capture=False, check=True):
        return run(["xdotool"] + [str(a) for a in args], capture=capture, env=self.x.env,
                   check=check, timeout=10)

    def find_windows(self, *how):
        return find_windows(self.x.env, *how)

    def wait_window(self, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.require_running()
            found = self.find_windows("--onlyvisible", "--class", GAME_CLASS)
            if found:
                self.window = found[-1]
                self.drawing = self.children(self.window)[0]
                self.calibrate_pointer()
                return self.window
            time.sleep(0.1)
        where = os.path.join(self.case.dir, "no-window.txt")
        report = self.hung_report()
        with open(where, "w") as f:
            f.write(report)
        print(report, flush=True)
        raise CheckFailed("the game window did not appear within %d s; where the game was: %s" % (timeout, where))

    def hung_report(self):
        """Where each thread of the game and of the other programs started here waits, and the X
        server's windows: what a window that never came needs to be understood."""
        lines = []
        tasks = []
        for p in [self.proc] + [p for p in STARTED if p is not self.proc and p.poll() is None]:
            tasks += sorted(glob.glob("/proc/%d/task/*" % p.pid))
        for task in tasks:
            parts = []
            for name in ("comm", "wchan", "syscall"):
                try:
                    with open(os.path.join(task, name)) as f:
                        parts.append(f.read().strip())
                except OSError as e:
                    parts.append("(%s)" % e.strerror)
            lines.append("thread %s: %s" % (os.path.basename(task), " | ".join(parts)))
        if shutil.which("gdb"):
            r = run(["gdb", "-batch", "-p", str(self.proc.pid), "-ex", "thread apply all bt"],
                    capture=True, env=self.x.env, check=False, timeout=60)
            lines.append(r.stdout.decode(errors="replace"))
        r = run(["xwininfo", "-root", "-tree"], capture=True, env=self.x.env, check=False, timeout=10)
        lines.append(r.stdout.decode(errors="replace"))
        return "\n".join(lines) + "\n"

    def require_running(self):
        if self.proc.poll() is not None:
            raise CheckFailed("the game ended early with status %d; stderr: %s" %
                              (self.proc.returncode, self.stderr_text()))

    def stderr_text(self):
        self.err.flush()
        with open(self.err_path, "rb") as f:
            return f.read().decode(errors="replace").strip()

    def children(self, window):
        return children(self.x.env, window)

    def parent(self, window):
        r = run(["xwininfo", "-children", "-id", str(window)], capture=True, env=self.x.env)
        return int(re.search(r"Parent window id: (0x[0-9a-f]+)", r.stdout.decode()).group(1), 16)

    def geometry(self, window=None):
        return geometry(self.x.env, window or self.window)

    def calibrate_pointer(self):
        pin_pointer(self, SCREEN_W, SCREEN_H)

    def focus(self):
        # In full screen the top window is unmapped and the frame sits in the library's cover
        # window: focus whichever holds the frame.
        # Just after a mode switch the library may still be mapping that window, and focusing
        # an unmapped window is an X error: retry for a bounded time, as a person would.
        deadline = time.monotonic() + 5
        while True:
            self.require_running()
            top = self.parent(self.drawing)
            r = self.xdo("windowfocus", "--sync", top, capture=True, check=False)
            if r.returncode == 0:
                return
            if time.monotonic() >= deadline:
                raise CheckFailed("could not focus window %d within 5 s: %s" %
                                  (top, r.stderr.decode(errors="replace").strip()))
            print("focus: window %d not ready yet, retrying" % top, flush=True)
            time.sleep(0.1)

    def hold_key(self, name, seconds=0.15):
        # Keys are read as held at each tick (30 a second): a tap shorter than a tick can be
        # missed, and a key held through many ticks can be taken again: callers that must know
        # use press_once. One xdotool run holds the key, so its start-up does not stretch the hold.
        self.focus()
        self.xdo("keydown", name, "sleep", "%.3f" % seconds, "keyup", name)

    def key_down(self, name):
        self.focus()
        self.xdo("keydown", name)

    def key_up(self, name):
        self.xdo("keyup", name)

    def close_window(self):
        """Asks the window to close as a window manager does when its close button is clicked:
        a WM_DELETE_WINDOW client message, sent only if the window lists that protocol."""
        r = run(["xprop", "-id", str(self.window), "WM_PROTOCOLS"], capture=True, env=self.x.env)
        if b"WM_DELETE_WINDOW" not in r.stdout:
            raise CheckFailed("the window does not take WM_DELETE_WINDOW: %s" %
                              r.stdout.decode(errors="replace").strip())
        send_delete_window(self.x.display, self.window)

    def point(self, x, y):
        # No --sync: it waits for ever when the pointer is already there.
        self.xdo("mousemove", "--window", self.drawing, x, y)
        self.pointer = (x, y)
        time.sleep(0.05)

    def click(self, x, y, seconds=0.15):
        self.point(x, y)
        self.xdo("mousedown", 1)
        time.sleep(seconds)
        self.xdo("mouseup", 1)

    def shot(self):
        # The frame is drawn into the top window's child, which the library keeps across
        # switches to full screen and back.
        return screenshot(self.case, self.drawing, SCREEN_W, SCREEN_H)

    def wait_exit(self, timeout=10):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise CheckFailed("the game did not end within %d s" % timeout)


# ---------------------------------------------------------------------------------------------
# Checks on screenshots

def differences(shot, expected, skip=(), limit=None):
    """Pixels that differ, outside the rectangles in skip (x, y, w, h); at most limit of them."""
    out = []
    for y in range(expected.h):
        rects = [r for r in skip if r[1] <= y < r[1] + r[3]]
        row = 3 * y * expected.w
        a = shot.data[row:row + 3 * expected.w]
        b = expected.data[row:row + 3 * expected.w]
        if a == b:
            continue
        for x in range(expected.w):
            i = 3 * x
            if a[i:i + 3] != b[i:i + 3] and not any(r[0] <= x < r[0] + r[2] for r in rects):
                out.append((x, y, tuple(a[i:i + 3]), tuple(b[i:i + 3])))
                if limit is not None and len(out) >= limit:
                    return out
    return out


def wait_for(game, what, check, timeout=6.0):
    return wait_until_shown(game, what, check, timeout)


def frame_is(expected, skip=()):
    def check(shot):
        diff = differences(shot, expected, skip, limit=1000)
        if not diff:
            return None
        x, y, got, want = diff[0]
        return "%s pixels differ, first at (%d,%d): %s instead of %s" % (
            "1000 or more" if len(diff) >= 1000 else len(diff), x, y, got, want)
    return check


def expect_frame(game, pics, what, frame):
    """Waits for the frame, with the game's pointer sprite where the pointer was put."""
    return wait_for(game, what, frame_is(with_pointer(pics, frame, game.pointer)))


def expect_exit(game, want, what):
    status = game.wait_exit()
    if status != want:
        raise CheckFailed("%s: exit status %d, expected %d" % (what, status, want))


def with_pointer(pics, frame, pointer):
    out = Image(frame.w, frame.h, frame.data)
    out.draw_masked(pics["mouse_cursor"], *pointer)
    return out


def title_frame(pics, play_lit=False, help_lit=False):
    f = Image(SCREEN_W, SCREEN_H, fill=WHITE)
    f.draw_masked(pics["menu_title"], 0, 0)
    if play_lit:
        f.draw_masked(pics["btn_play2"], 96, 196)
    else:
        f.draw_masked(pics["btn_play1"], 100, 200)
    f.draw_masked(pics["btn_help2" if help_lit else "btn_help1"], 100, 260)
    return f


def help_frame(pics, play_lit=False):
    f = Image(SCREEN_W, SCREEN_H, fill=WHITE)
    title = pics["menu_title"]
    f.draw_masked(title, 0, 0)
    f.draw_masked(pics["instructions"], 0, title.h + 10)
    b = pics["btn_play1"]
    if play_lit:
        f.draw_masked(pics["btn_play2"], SCREEN_W - b.w - 4, SCREEN_H - b.h - 4)
    else:
        f.draw_masked(b, SCREEN_W - b.w, SCREEN_H - b.h)
    return f


def read_level(path):
    """The level file's [MAIN] start and its objects, read the way the game reads them."""
    sections, current = {}, None
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            m = re.match(r"\[(.*)\]$", line)
            if m:
                current = sections.setdefault(m.group(1).strip().lower(), {})
                continue
            if "=" in line and current is not None:
                k, v = line.split("=", 1)
                m = re.match(r"\s*([-+]?\d+)", v)
                current[k.strip().lower()] = int(m.group(1)) if m else 0
    main = sections.get("main", {})
    objects = []
    for i in range(1, main.get("objects", 0) + 1):
        o = sections.get("object-%d" % i)
        if o is None or o.get("type", -1) == -1:
            break
        objects.append(o)
    return main, objects


def play_scene(pics, objects):
    """The play frame without the fly: the sky and the objects; robots are left out and named
    in the returned skip list, since they walk."""
    f = Image(SCREEN_W, SCREEN_H)
    f.draw_masked(pics["bac_bluesky"], 0, 0)
    skip = []
    for o in objects:
        if o["type"] == OBJ_ROBOT:
            skip.append((o["x"] - 16, o["y"], o.get("w", 45) + 32, o.get("h", 36)))
        elif o["type"] in TYPE_SPRITES:
            f.draw_masked(pics[TYPE_SPRITES[o["type"]]], o["x"], o["y"])
    return f, skip


def find_sprite(shot, sprite, area, share=1.0):
    """Top-left corners in area (x0, y0, x1, y1) where the unmasked pixels of sprite show: all
    of them, or at least the given share (the objects are drawn over the fly)."""
    opaque = [(x, y, sprite.get(x, y)) for y in range(sprite.h) for x in range(sprite.w)
              if sprite.get(x, y) != MAGENTA]
    if not opaque:
        raise CheckFailed("the sprite has no visible pixel")
    ax, ay, anchor = opaque[len(opaque) // 2]
    allowed = len(opaque) - int(share * len(opaque))
    found = []
    x0, y0, x1, y1 = area
    for y in range(max(0, y0), min(shot.h - sprite.h, y1) + 1):
        for x in range(max(0, x0), min(shot.w - sprite.w, x1) + 1):
            if allowed == 0 and shot.get(x + ax, y + ay) != anchor:
                continue
            misses = 0
            for px, py, c in opaque:
                if shot.get(x + px, y + py) != c:
                    misses += 1
                    if misses > allowed:
                        break
            if misses <= allowed:
                found.append((x, y))
    return found


def pause_rows(shot):
    """What the pause box shows: the rows of text (by index) and the highlighted row."""
    if shot.get(201, 201) != PAUSE_BOX or shot.get(399, 299) != PAUSE_BOX:
        return None
    rows = {}
    for i in range(4):
        mask = []
        for y in range(220 + 20 * i, 228 + 20 * i):
            for x in range(240, 380):
                if shot.get(x, y) == PAUSE_TEXT:
                    mask.append((x, y - 20 * i))
        if mask:
            rows[i] = frozenset(mask)
    lit = [i for i in range(4) if shot.get(225, 220 + 20 * i) == PAUSE_HIGHLIGHT
           and shot.get(375, 220 + 20 * i) == PAUSE_HIGHLIGHT]
    return rows, lit


def text_width(mask):
    xs = [x for x, _ in mask]
    return max(xs) - min(xs) + 1


# ---------------------------------------------------------------------------------------------
# Message boxes

def wait_message_box(game, timeout=15):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = game.find_windows("--onlyvisible", "--class", "xmessage")
        if found:
            return found[-1]
        if game.proc.poll() is not None:
            raise CheckFailed("the game ended (status %d) without a message box" %
                              game.proc.returncode)
        time.sleep(0.1)
    raise CheckFailed("no message box within %d s" % timeout)


def box_text(game, box):
    # xmessage keeps its command line, the text last, in WM_COMMAND; None once the box is gone.
    r = run(["xprop", "-id", str(box), "WM_COMMAND"], capture=True, env=game.x.env, check=False)
    items = re.findall(r'"((?:[^"\\]|\\.)*)"', r.stdout.decode(errors="replace"))
    if r.returncode != 0 or not items:
        return None
    text = items[-1].replace("\\n", "\n").replace('\\"', '"').replace("\\\\", "\\")
    return text.rstrip("\n")


def message_text(game, box):
    text = box_text(game, box)
    if text is None:
        raise CheckFailed("cannot read the text of message box %d" % box)
    return text


def close_message_box(game, box):
    # Its OK button is the default: Return with the box focused presses it. The X server may give
    # the game's next box the same window id at once, so a box with the same id but another text
    # is a new one: this one has closed.
    text = message_text(game, box)
    game.xdo("windowfocus", "--sync", box)
    game.xdo("key", "Return")
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if box not in game.find_windows("--onlyvisible", "--class", "xmessage"):
            return
        if box_text(game, box) != text:
            return
        time.sleep(0.1)
    raise CheckFailed("the message box did not close")


def expect_message(game, text):
    box = wait_message_box(game)
    shot_path = os.path.join(game.case.dir, "message.png")
    run(["import", "-window", str(box), shot_path], env=game.x.env)
    got = message_text(game, box)
    if game.proc.poll() is not None:
        raise CheckFailed("the game ended (status %d) while its message box was open" %
                          game.proc.returncode)
    if got != text:
        raise CheckFailed("message box says %r, expected %r (%s)" % (got, text, shot_path))
    close_message_box(game, box)


# ---------------------------------------------------------------------------------------------
# Inputs that must be taken exactly once

def settle(game, to=None, gap=0.3, timeout=20.0):
    """Returns a frame the game has certainly drawn after every input so far, once the screen
    stands still. The pointer is moved (to the given spot, else far across the screen) and a
    frame showing the move is waited for: the library handles input events in order, so that
    frame comes after every tick that could have seen an earlier key held. Then the same frame
    must be seen twice, gap seconds apart."""
    deadline = time.monotonic() + timeout
    before = game.shot()
    while True:
        x0, y0 = game.pointer
        game.point(*(to or (x0 + 200 if x0 < SCREEN_W // 2 else x0 - 200, y0)))
        to = None
        moved = time.monotonic() + 2
        shot = game.shot()
        while shot.data == before.data and time.monotonic() < min(moved, deadline):
            time.sleep(0.05)
            shot = game.shot()
        if shot.data != before.data:
            break
        if time.monotonic() >= deadline:
            raise CheckFailed("the game drew no frame with the pointer moved within %.0f s" % timeout)
    return stands_still(game, shot, deadline, gap, "the screen did not settle within %.0f s" % timeout)


def stands_still(game, shot, deadline, gap, failure):
    """The frame once the same one is seen twice, gap seconds apart, starting from shot."""
    while True:
        time.sleep(gap)
        again = game.shot()
        if again.data == shot.data:
            return again
        if time.monotonic() >= deadline:
            raise CheckFailed(failure)
        shot = again


def region(img, area):
    x, y, w, h = area
    return b"".join(bytes(img.data[3 * (row * img.w + x):3 * (row * img.w + x + w)])
                    for row in range(max(0, y), min(img.h, y + h)))


def act_once(game, act, what, wanted, before, attempts=5, timeout=1.5, spots=None):
    """Does act (a key press, a click) until the screen shows what is wanted (wanted(shot) is
    None when met). It is done again only when it was certainly missed: the game has drawn since
    (see settle) and the settled screen still shows the state before it (before(shot) is None);
    anything else fails at once, so an input is never taken twice."""
    for attempt in range(attempts):
        act()
        try:
            return wait_for(game, what, wanted, timeout=timeout)
        except CheckFailed:
            pass
        shot = settle(game, to=spots[attempt % len(spots)] if spots else None)
        problem = wanted(shot)
        if problem is None:
            return shot
        changed = before(shot)
        if changed is not None:
            raise CheckFailed("%s: not seen (%s), and the screen before it is gone too (%s)" %
                              (what, problem, changed))
        print("%s: the input was missed (attempt %d), doing it again" % (what, attempt + 1),
              flush=True)
    raise CheckFailed("%s: the input was missed %d times" % (what, attempts))


def press_once(game, key, what, wanted, before, hold=0.06, **kw):
    return act_once(game, lambda: game.hold_key(key, hold), what, wanted, before, **kw)


def press_to_exit(game, key, what, before, want_status=0):
    """Presses a key that ends the game, made again only when certainly missed."""
    for attempt in range(5):
        game.hold_key(key, 0.06)
        try:
            status = game.proc.wait(1.5)
            break
        except subprocess.TimeoutExpired:
            pass
        shot = settle(game)
        changed = before(shot)
        if changed is not None:
            if game.proc.poll() is not None:
                status = game.proc.returncode
                break
            raise CheckFailed("%s: the game goes on, and the screen before it is gone (%s)" %
                              (what, changed))
        print("%s: the key was missed (attempt %d), pressing it again" % (what, attempt + 1),
              flush=True)
    else:
        raise CheckFailed("%s: the key was missed 5 times" % what)
    if status != want_status:
        raise CheckFailed("%s: exit status %d, expected %d" % (what, status, want_status))


def shows(game, pics, frame):
    """A check: the screen is this frame, with the game's pointer where the pointer is now."""
    return lambda shot: frame_is(with_pointer(pics, frame, game.pointer))(shot)


def close_to_exit(game, what):
    game.close_window()
    expect_exit(game, 0, what)


# ---------------------------------------------------------------------------------------------
# The title and help screens

def case_no_display(case, _pics):
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    r = subprocess.run([case.args.game], cwd=case.content, env=env, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=20)
    lines = r.stderr.decode(errors="replace").splitlines()
    if r.returncode != 1:
        raise CheckFailed("exit status %d without a display, expected 1 (a negative one is a "
                          "signal)" % r.returncode)
    if len(lines) != 1 or not lines[0].strip():
        raise CheckFailed("expected one line on stderr, got %r" % lines)
    if r.stdout:
        raise CheckFailed("unexpected output on stdout: %r" % r.stdout)


def start_on_title(case, pics, **game_args):
    game = Game(case, **game_args)
    game.wait_window()
    return on_title(game, pics)


def on_title(game, pics):
    """The title screen seen in the game's window, with the pointer where it was put."""
    game.focus()
    for attempt in range(3):
        game.point(600, 420)
        try:
            expect_frame(game, pics, "the title screen", title_frame(pics))
            return game
        except CheckFailed:
            # Pointer moves made while the window was still coming up can be lost, leaving the
            # library's pointer elsewhere: pin it again (moving the pointer is no input to take).
            if attempt == 2:
                raise
            game.calibrate_pointer()


def case_quit_on_title(case, pics):
    game = start_on_title(case, pics)
    press_to_exit(game, "q", "Q on the title", shows(game, pics, title_frame(pics)))


def case_title_and_help(case, pics):
    game = start_on_title(case, pics)
    game.point(150, 220)
    expect_frame(game, pics, "Play highlighted under the pointer", title_frame(pics, play_lit=True))
    # The button's edge counts: one pixel beyond its picture is still over it.
    game.point(220, 240)
    expect_frame(game, pics, "Play highlighted at its far edge", title_frame(pics, play_lit=True))
    game.point(150, 280)
    expect_frame(game, pics, "Help highlighted under the pointer", title_frame(pics, help_lit=True))

    def on_help(shot):
        return None if shot.get(SCREEN_W - 20, SCREEN_H - 20) != WHITE else "still the title"

    act_once(game, lambda: game.click(*game.pointer), "Help clicked", on_help,
             shows(game, pics, title_frame(pics, help_lit=True)), spots=[(190, 285), (150, 280)])
    game.point(300, 300)
    expect_frame(game, pics, "the help screen", help_frame(pics))
    b = pics["btn_play1"]
    game.point(SCREEN_W - b.w + 10, SCREEN_H - b.h + 10)
    expect_frame(game, pics, "the help screen's Play highlighted", help_frame(pics, play_lit=True))
    game.point(300, 300)
    expect_frame(game, pics, "the help screen", help_frame(pics))
    press_to_exit(game, "q", "Q on the help screen", shows(game, pics, help_frame(pics)))


def case_close_on_title(case, pics):
    game = start_on_title(case, pics)
    close_to_exit(game, "the close button on the title")


# ---------------------------------------------------------------------------------------------
# Play

def start_level(case, pics, level="Level1.kmp", **game_args):
    """Starts a game with the title's Play button and waits for the fly at rest on the ground.
    Returns the game, the fly's place, the level's [MAIN] and objects."""
    game = start_on_title(case, pics, **game_args)
    game.point(150, 220)

    def playing(shot):
        return "still the title" if shot.get(5, SCREEN_H - 5) == WHITE else None

    act_once(game, lambda: game.click(*game.pointer), "Play clicked", playing,
             shows(game, pics, title_frame(pics, play_lit=True)), spots=[(190, 225), (150, 220)])
    game.point(8, 8)  # out of the way, over the sky
    main, objects = read_level(os.path.join(case.content, level))
    at = wait_at_rest(game, pics, objects, "the fly at rest on %s" % level)
    if at[1] <= main.get("playery", 0):
        raise CheckFailed("the fly rests at y %d, not below its start y %d" % (at[1], main.get("playery")))
    return game, at, main, objects


def wait_at_rest(game, pics, objects, what, timeout=8):
    """Waits for the standing fly to stay in one place on top of the ground, the rest of the
    screen showing the level's scene (keys in place). Returns its place."""
    scene, skip = play_scene(pics, objects)
    fly = pics["fly_stand"]
    state = {}

    def at_rest(shot):
        where = find_sprite(shot, fly, (0, 0, SCREEN_W, SCREEN_H))
        if len(where) != 1:
            state.pop("at", None)
            return "the standing fly found at %s" % (where or "no place")
        fx, fy = where[0]
        previous, state["at"] = state.get("at"), (fx, fy)
        if previous != (fx, fy):
            return "the fly still moving (at %d,%d)" % (fx, fy)
        diff = differences(shot, with_pointer(pics, scene, game.pointer), skip + [(fx, fy, fly.w, fly.h)],
                           limit=1000)
        if diff:
            px, py, got, want = diff[0]
            return "the scene: %d pixels differ, first at (%d,%d): %s instead of %s" % (
                len(diff), px, py, got, want)
        return None

    wait_for(game, what, at_rest, timeout=timeout)
    fx, fy = state["at"]
    under = [o for o in objects if o.get("solid") == 1 and o["x"] < fx + fly.w and fx < o["x"] + o["w"]]
    if not any(o["y"] == fy + fly.h for o in under):
        raise CheckFailed("the fly rests at (%d,%d), not on top of the ground under it" % (fx, fy))
    return fx, fy


def start_level1(case, pics):
    game, at, _, _ = start_level(case, pics)
    return game, at, pics["fly_stand"]


def case_close_in_play(case, pics):
    game, _, _ = start_level1(case, pics)
    close_to_exit(game, "the close button in play")


def case_changes_drawn(case, pics):
    """The game draws only when its picture changes, and shows every change: the pointer where it
    went, on the title and over play with nothing else moving, and the fly walking while a key is
    held and standing again once it is let go."""
    # A floor with only a wall of crates at its far end: however long Right stays held before the
    # walk is seen (on a busy machine, seconds), the fly walks in the open and stops at the wall,
    # never half behind a sign, where it could not be found.
    objects = [(2, x, 448, 64, 32) for x in range(0, 576, 64)] + [(1, 576, 416, 32, 32), (1, 576, 384, 32, 32)]
    with open(os.path.join(case.content, "Level1.kmp"), "w") as f:
        f.write("[MAIN]\nobjects = %d\nplayerx = 40\nplayery = 380\n" % len(objects))
        for n, (kind, x, y, w, h) in enumerate(objects, 1):
            f.write("[object-%d]\ntype = %d\nx = %d\ny = %d\nw = %d\nh = %d\nsolid = 1\n" % (n, kind, x, y, w, h))
    game = start_on_title(case, pics)
    for spot in [(500, 100), (30, 400), (600, 420)]:
        game.point(*spot)
        expect_frame(game, pics, "the title with the pointer moved to %d,%d" % spot, title_frame(pics))
    game.close_window()
    game.wait_exit(60)

    game, (fx, fy), _, objects = start_level(case, pics)
    for spot in [(300, 40), (20, 60), (8, 8)]:
        game.point(*spot)
        wait_at_rest(game, pics, objects, "the level with the pointer moved to %d,%d" % spot)
    standing = fly_at(pics, fx, fy)
    game.key_down("Right")
    try:
        wait_for(game, "the fly no longer standing at %d,%d while Right is held" % (fx, fy),
                 lambda shot: "still standing" if standing(shot) is None else None)
    finally:
        game.key_up("Right")
    gx, _ = wait_at_rest(game, pics, objects, "the fly standing again once Right is let go")
    if gx <= fx:
        raise CheckFailed("the fly stands at x %d after walking right from x %d" % (gx, fx))
    close_to_exit(game, "the close button after the walk")


def fly_at(pics, fx, fy):
    fly = pics["fly_stand"]

    def check(shot):
        where = find_sprite(shot, fly, (fx, fy, fx, fy))
        return None if where else "the standing fly not at (%d,%d)" % (fx, fy)
    return check


def case_play_pause_quit(case, pics):
    game, (fx, fy), fly = start_level1(case, pics)

    def walked(shot):
        where = find_sprite(shot, fly, (0, fy, SCREEN_W, fy), share=0.6)
        if not where or min(wx for wx, _ in where) <= fx + 10:
            return "the fly standing right of x %d: found at %s" % (fx + 10, where)
        return None

    # A second walk would do no harm, but the fly must be seen still where it stood to walk again.
    press_once(game, "Right", "the fly walked right", walked, fly_at(pics, fx, fy), hold=0.25)
    menu = Menu(game)
    quit_page = menu.go("quit", 0)
    if quit_page is None:
        # ENTER held through a burst of owed ticks was taken again, on the quit page's "Quit
        # Game": the game has already ended the way this test ends it.
        expect_exit(game, 0, "'Quit Game'")
        return
    press_to_exit(game, "Return", "'Quit Game'", menu_is(quit_page))


# ---------------------------------------------------------------------------------------------
# The pause menu

def menu_seen(shot):
    seen = pause_rows(shot)
    return None if seen is None else {"rows": seen[0], "lit": seen[1]}


def menu_is(menu):
    """A check: the pause box shows exactly this menu (its rows and highlight)."""
    def check(shot):
        m = menu_seen(shot)
        if m is None:
            return "no pause box"
        if m != menu:
            return "rows %s, highlight %s" % (sorted(m["rows"]), m["lit"])
        return None
    return check


class Menu:
    """The pause menu worked as a person would: look at it, then take one step towards the
    wanted page and row. The game repeats a key held through five ticks, so a machine that
    stalls the game while a key is down can take one press twice; every step is therefore
    chosen from what the settled screen shows, never from a count of presses."""

    # The main page's row that leads to each other page; on those, row 1 is "Back".
    ROUTE = {"options": 1, "menu": 2, "quit": 3}
    HOLD = 0.05  # shorter than two ticks: the less time a key is down, the rarer a repeat

    def __init__(self, game):
        self.game = game
        self.main_rows = None
        seen = {}
        settle(game)
        press_once(game, "p", "the pause menu's main page",
                   menu_check(lambda m: len(m["rows"]) == 4 and m["lit"] == [0], seen),
                   lambda shot: None if pause_rows(shot) is None else "a pause box", hold=self.HOLD)
        self.main_rows = seen["rows"]

    def page(self, m):
        if len(m["rows"]) == 4:
            return "main"
        first = m["rows"].get(0)
        if first == self.main_rows[3]:
            return "quit"
        if first is not None and text_width(first) > text_width(self.main_rows[3]):
            return "options"  # "Fullscreen" is the one longer label
        return "menu"

    def step(self, key, m, what):
        press_once(self.game, key, what,
                   lambda shot: "unchanged" if menu_seen(shot) == m else None,
                   menu_is(m), hold=self.HOLD)

    def go(self, page, row):
        """Walks the menu to the page and row; returns the menu then shown, or None if the game
        ended on the way (only possible when heading for the quit page)."""
        try:
            return self.walk(page, row)
        except CheckFailed:
            if page != "quit":
                raise
            try:
                if self.game.proc.wait(10) == 0:
                    return None
            except subprocess.TimeoutExpired:
                pass
            raise

    def walk(self, page, row):
        game = self.game
        for _ in range(30):
            m = menu_seen(settle(game))
            if m is None:
                # ENTER taken twice on a "Back" went on to "Continue": open the menu again.
                press_once(game, "p", "the pause menu opened again",
                           lambda shot: None if pause_rows(shot) else "no pause box",
                           lambda shot: None if pause_rows(shot) is None else "a pause box",
                           hold=self.HOLD)
                continue
            if len(m["lit"]) != 1:
                raise CheckFailed("the pause menu shows highlight %s" % m["lit"])
            here, at, n = self.page(m), m["lit"][0], len(m["rows"])
            if here == page and at == row:
                return m
            want = row if here == page else self.ROUTE[page] if here == "main" else 1
            if at == want:
                self.step("Return", m, "ENTER on row %d of the %s page" % (at, here))
            else:
                key = "Down" if (want - at) % n <= (at - want) % n else "Up"
                self.step(key, m, "the highlight moved off row %d of the %s page" % (at, here))
        raise CheckFailed("the pause menu did not reach row %d of the %s page" % (row, page))


def menu_check(want, out):
    def check(shot):
        m = menu_seen(shot)
        if m is None:
            return "no pause box"
        out.clear()
        out.update(m)
        return None if want(m) else "rows %s, highlight %s" % (sorted(m["rows"]), m["lit"])
    return check


def case_fullscreen_twice(case, pics):
    game, _, _ = start_level1(case, pics)
    menu = Menu(game)
    options = menu.go("options", 0)
    root = int(re.search(r"Window id: (0x[0-9a-f]+)", run(["xwininfo", "-root"], capture=True,
                         env=game.x.env).stdout.decode()).group(1), 16)

    def full_screen():
        return game.parent(game.drawing) != game.window

    def on_options(shot):
        return menu_is(options)(shot)

    # Seen full screen once, then the window again; each ENTER on "Fullscreen" checked for its
    # switch. (Should a stall make one press switch twice, the screen shows no switch and the
    # press is simply made again.)
    seen_full = False
    for _ in range(8):
        shot = settle(game)
        problem = on_options(shot)
        if problem is not None:
            raise CheckFailed("the options page with 'Fullscreen' highlighted: %s" % problem)
        if full_screen() and not seen_full:
            cover = game.parent(game.drawing)
            if game.parent(cover) != root or game.geometry(cover)[2:] != game.geometry(root)[2:]:
                raise CheckFailed("full screen: the frame is not in a window covering the screen")
            seen_full = True
        elif not full_screen() and seen_full:
            visible = game.find_windows("--onlyvisible", "--class", GAME_CLASS)
            if visible != [game.window] or game.geometry()[2:] != (SCREEN_W, SCREEN_H):
                raise CheckFailed("back in the window: visible game windows %s, not the 640x480 "
                                  "window %d" % (visible, game.window))
            break
        was_full = full_screen()

        def switched(shot, was_full=was_full):
            if full_screen() == was_full:
                return "the frame still %s" % ("full screen" if was_full else "in the window")
            return on_options(shot)

        def unswitched(shot, was_full=was_full):
            if full_screen() != was_full:
                return "the frame is %s" % ("full screen" if not was_full else "in the window")
            return on_options(shot)

        press_once(game, "Return", "'Fullscreen': %s, on the options page" %
                   ("back in the window" if was_full else "full screen"), switched, unswitched,
                   hold=Menu.HOLD, timeout=6.0)
    else:
        raise CheckFailed("'Fullscreen' twice: full screen and back not both seen")
    game.focus()
    game.calibrate_pointer()
    game.point(8, 8)
    # Back to the main page, then quit as a person would.
    quit_page = menu.go("quit", 0)
    if quit_page is None:
        expect_exit(game, 0, "'Quit Game' after the full-screen switches")
        return
    press_to_exit(game, "Return", "'Quit Game' after the full-screen switches", menu_is(quit_page))


# ---------------------------------------------------------------------------------------------
# Short level sets: a pit to fall into, a door a few steps away

def level_text(start, objects):
    out = ["[MAIN]", "objects = %d" % len(objects), "playerx = %d" % start[0],
           "playery = %d" % start[1], ""]
    for i, o in enumerate(objects, 1):
        out.append("[object-%d]" % i)
        out += ["%s = %d" % (k, o[k]) for k in ("type", "x", "y", "w", "h", "solid")]
        out.append("")
    return "\n".join(out)


def ground(x0, x1):
    return [dict(type=2, x=x, y=448, w=64, h=32, solid=1) for x in range(x0, x1, 64)]


START = (40, 400)
# Ground on both sides of a pit too wide to jump; the key on the way to it, the door beyond.
PIT_LEVEL = level_text(START, ground(0, 192) + ground(448, 640) + [
    dict(type=3, x=120, y=432, w=24, h=16, solid=0),
    dict(type=5, x=584, y=400, w=32, h=48, solid=0)])
# The key and the door a few steps right of the start.
SHORT_LEVEL = level_text(START, ground(0, 640) + [
    dict(type=3, x=100, y=432, w=24, h=16, solid=0),
    dict(type=5, x=160, y=400, w=32, h=48, solid=0)])


def hold_until_message(game, key):
    """Holds a key down until a message box opens (one long press, never repeated)."""
    game.key_down(key)
    try:
        return wait_message_box(game, timeout=30)
    finally:
        game.key_up(key)


def case_death_in_pit(case, pics):
    game, (fx, fy), main, objects = start_level(case, pics, levels={"Level1.kmp": PIT_LEVEL})
    key = [o for o in objects if o["type"] == 3][0]
    box = hold_until_message(game, "Right")
    # The frame left on the screen is the last before the box: the key is gone from its place.
    if find_sprite(game.shot(), pics["gold_key"], (key["x"], key["y"], key["x"], key["y"]), share=0.5):
        raise CheckFailed("the key still shows at its place when the fly died")
    if message_text(game, box) != "Game Over":
        raise CheckFailed("message box says %r, expected 'Game Over'" % message_text(game, box))
    close_message_box(game, box)
    # Back at the start with the key in place: the whole scene as at the start of the level.
    at = wait_at_rest(game, pics, objects, "the fly back at the start, the key in place")
    if at != (fx, fy):
        raise CheckFailed("after the death the fly rests at %s, not at its start %s" % (at, (fx, fy)))
    close_to_exit(game, "the close button after a death")


def case_win(case, pics):
    levels = {"Level%d.kmp" % n: SHORT_LEVEL for n in range(1, 9)}
    game, _, _, _ = start_level(case, pics, levels=levels)
    box = hold_until_message(game, "Right")
    text = message_text(game, box)
    want = "You just beat the hardest game in the world! \nCongratulations!"
    if text != want:
        raise CheckFailed("message box says %r, expected %r" % (text, want))
    close_message_box(game, box)
    expect_exit(game, 0, "the win")


# ---------------------------------------------------------------------------------------------
# Start-up

def case_missing_level1(case, pics):
    game = Game(case, removed=["Level1.kmp"])
    expect_message(game, "Error loading level 1!")
    game.wait_window()
    game.focus()
    game.point(600, 420)
    expect_frame(game, pics, "the title screen after the message", title_frame(pics))
    press_to_exit(game, "q", "Q on the title", shows(game, pics, title_frame(pics)))


def case_close_during_message(case, _pics):
    # A close request made while a message box holds the game up acts once the box is closed.
    game = Game(case, removed=["Level1.kmp"])
    box = wait_message_box(game)
    game.wait_window()
    game.close_window()
    if game.proc.poll() is not None:
        raise CheckFailed("the game ended (status %d) while its message box was open" %
                          game.proc.returncode)
    if box not in game.find_windows("--onlyvisible", "--class", "xmessage"):
        raise CheckFailed("the message box went away with the close request")
    close_message_box(game, box)
    expect_exit(game, 0, "the close button during a message box")


def missing_file_case(removed, text):
    def case_fn(case, _pics):
        game = Game(case, removed=[removed])
        expect_message(game, text)
        expect_exit(game, 1, "without " + removed)
    return case_fn


def case_installed(case, pics):
    """Installs into a staging directory and starts the installed launcher from elsewhere."""
    if not case.args.build:
        raise CheckFailed("--build is needed to install the game")
    dest = os.path.join(case.dir, "dest")
    shutil.rmtree(dest, ignore_errors=True)
    run([case.args.cmake, "--install", case.args.build, "--prefix", "/usr"],
        env=dict(os.environ, DESTDIR=dest), timeout=120)
    launcher = os.path.join(dest, "usr", "games", "wingless")
    elsewhere = os.path.join(case.dir, "elsewhere")
    os.makedirs(elsewhere)
    game = start_on_title(case, pics, command=[launcher], cwd=elsewhere)
    press_to_exit(game, "q", "Q on the installed game's title", shows(game, pics, title_frame(pics)))
    if os.listdir(elsewhere):
        raise CheckFailed("the game wrote into its caller's directory: %s" % os.listdir(elsewhere))


def game_under(launcher_pid, timeout=15):
    """The game the launcher started: the launcher's own process, once the game has taken its
    place."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            if os.path.basename(os.path.realpath("/proc/%d/exe" % launcher_pid)) == "wingless":
                return launcher_pid
        except OSError:
            pass
        time.sleep(0.1)
    raise CheckFailed("the launcher started no game")


def case_package_folder(case, pics):
    """The Debian package unpacked, its launcher given a folder of the player's levels: the game
    plays copies of them, the packaged ones filling the missing numbers, and leaves no file
    behind."""
    debs = glob.glob(os.path.join(case.args.package or "", "wingless_*.deb"))
    if len(debs) != 1:
        raise CheckFailed("--package must hold the one built package, found %s" % debs)
    dest = os.path.join(case.dir, "root")
    run(["dpkg-deb", "-x", debs[0], dest])
    mine = os.path.join(case.dir, "my levels")
    os.makedirs(mine)
    # The player's first level is the shipped third: its start is elsewhere than level 1's.
    shutil.copy(os.path.join(case.content, "Level3.kmp"), os.path.join(mine, "Level1.kmp"))
    elsewhere = os.path.join(case.dir, "elsewhere")
    os.makedirs(elsewhere)
    tmp = os.path.join(case.dir, "tmp")
    os.makedirs(tmp)
    case.x = copy.copy(case.x)
    case.x.env = dict(case.x.env, TMPDIR=tmp)
    game = start_on_title(case, pics, command=[os.path.join(dest, "usr", "games", "wingless"), mine],
                          cwd=elsewhere)
    work = os.readlink("/proc/%d/cwd" % game_under(game.proc.pid))
    data = os.path.join(dest, "usr", "share", "games", "wingless")
    got = {n: os.path.realpath(os.path.join(work, n)) for n in ("Level2.kmp", "datafile.dat")}
    want = {"Level2.kmp": os.path.realpath(os.path.join(data, "Level2.kmp")),
            "datafile.dat": os.path.realpath(os.path.join(data, "datafile.dat"))}
    if got != want:
        raise CheckFailed("the game plays %s, expected %s" % (got, want))
    # The player's level is played as a copy of what was checked.
    with open(os.path.join(work, "Level1.kmp"), "rb") as played, open(os.path.join(mine, "Level1.kmp"), "rb") as own:
        if played.read() != own.read():
            raise CheckFailed("the game's Level1.kmp is not the player's")
    # Play: the fly falls to the player's level's start, not to the shipped first level's.
    _, objects = read_level(os.path.join(mine, "Level1.kmp"))
    game.point(150, 220)
    game.xdo("click", 1)
    wait_at_rest(game, pics, objects, "the fly at rest on the player's first level", timeout=15)
    close_to_exit(game, "the close button during play")
    # The private folder goes a moment after the game.
    deadline = time.monotonic() + 20
    while os.listdir(tmp) and time.monotonic() < deadline:
        time.sleep(0.1)
    if os.listdir(elsewhere) or os.listdir(tmp) or os.listdir(mine) != ["Level1.kmp"]:
        raise CheckFailed("files left behind: %s %s %s" % (os.listdir(elsewhere), os.listdir(tmp), os.listdir(mine)))


def case_window_identity(case, pics):
    """The desktop finds the game's entry by its window's class, and shows its name and icon."""
    game = start_on_title(case, pics)
    said = run(["xprop", "-id", str(game.window), "WM_CLASS", "WM_NAME", "WM_HINTS"], capture=True,
               env=case.x.env).stdout.decode()
    for want in (r'WM_CLASS\(STRING\) = "wingless", "Wingless"\n', r'WM_NAME\(\w+\) = "Wingless"\n',
                 r"bitmap id # to use for icon: 0x[1-9a-f]", r"bitmap id # of mask for icon: 0x[1-9a-f]"):
        if not re.search(want, said):
            raise CheckFailed("xprop shows no %s:\n%s" % (want, said))
    press_to_exit(game, "q", "Q on the title", shows(game, pics, title_frame(pics)))


def cut_in_half(path):
    with open(path, "r+b") as f:
        f.truncate(os.path.getsize(path) // 2)


def fifo_instead(path):
    os.unlink(path)
    os.mkfifo(path)


def pictures_one_level_down(path):
    # The archive's objects inside one nested archive: none of the names is found at the top.
    with open(path, "rb") as f:
        data = f.read()
    inner = data[8:]
    size = len(inner).to_bytes(4, "big")
    with open(path, "wb") as f:
        f.write(b"slh.ALL." + (1).to_bytes(4, "big") + b"FILE" + size + size + inner)


CHECKED_NAMES = ["fly_stand", "wood_crate", "dirt_ground", "gold_key", "grass_platform", "btn_play1",
                 "btn_play2", "menu_title", "btn_help1", "btn_help2", "bac_bluesky"]


def case_archive_without_names(case, _pics):
    game = Game(case, broken={"datafile.dat": pictures_one_level_down})
    for name in CHECKED_NAMES:
        expect_message(game, "Unable to load %s." % name)
    box = wait_message_box(game)
    run(["import", "-window", str(box), os.path.join(case.dir, "names.png")], env=game.x.env)
    got = message_text(game, box)
    if not got.startswith("Unable to load fly_walkr1, ") or not got.endswith("mouse_cursor."):
        raise CheckFailed("the box of the other names says %r" % got)
    close_message_box(game, box)
    expect_exit(game, 1, "with none of the archive's names")


def broken_file_case(name, damage, text):
    def case_fn(case, _pics):
        game = Game(case, broken={name: damage})
        expect_message(game, text)
        expect_exit(game, 1, "with a broken " + name)
    return case_fn


CASES = {
    "no_display": case_no_display,
    "quit_on_title": case_quit_on_title,
    "title_and_help": case_title_and_help,
    "close_on_title": case_close_on_title,
    "close_in_play": case_close_in_play,
    "play_pause_quit": case_play_pause_quit,
    "changes_drawn": case_changes_drawn,
    "fullscreen_twice": case_fullscreen_twice,
    "death_in_pit": case_death_in_pit,
    "win": case_win,
    "missing_level1": case_missing_level1,
    "close_during_message": case_close_during_message,
    "missing_level3": missing_file_case("Level3.kmp", "Error loading level 3!"),
    "missing_sign": missing_file_case("sign.bmp", "ERROR:\nUnable to load sign.bmp"),
    "installed": case_installed,
    "window_identity": case_window_identity,
    "package_folder": case_package_folder,
    "archive_cut_in_half": broken_file_case("datafile.dat", cut_in_half, "Unable to load 'datafile.dat'."),
    "archive_without_names": case_archive_without_names,
    "bitmap_a_fifo": broken_file_case("instructions.bmp", fifo_instead, "ERROR:\nUnable to load instructions.bmp"),
}


def arguments(ap):
    ap.add_argument("--game", required=True, type=os.path.abspath)
    ap.add_argument("--build", type=os.path.abspath, help="the build directory, for the installed case")
    ap.add_argument("--cmake", default="cmake", help="the cmake that installs it")
    ap.add_argument("--package", type=os.path.abspath, help="where the package tests built the .deb")


if __name__ == "__main__":
    main(CASES, arguments, tools=("xprop", "xmessage"))
