#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Windows build (scripts/windows.sh) played under Wine in a private X server, as a person
would: keys and pointer by xdotool, screenshots by ImageMagick. The checks are those of the
Linux window tests (wingless_e2e.py), on the frames the shipped pictures give.

    windows_e2e.py --zip build-windows/wingless-VERSION-windows-x86_64.zip --content UNPACKED_ZIP
                   --native NATIVE_CONTENT --work DIR --prefix WINEPREFIX [CASE ...]

--content is the zip unpacked: each case plays a copy of it.

Every key and button is held until its effect is seen, then let go (one key is tapped, as the
game must see a tap too): nothing is pressed twice.
Wine's prefix is made once (wineboot, about half a minute) and kept in --prefix; one wineserver
runs for all the cases, so that each start of the game takes seconds, not tens of them.
"""

import atexit
import os
import re
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import wingless_e2e as we  # noqa: E402
from xharness import (STARTED, CheckFailed, Image, die_with_driver, main, run, screenshot,  # noqa: E402
                      send_delete_window)

CONTENT = ["datafile.dat", "goal.bmp", "sign.bmp", "textbox2.bmp", "instructions.bmp",
           "sounds.dat", "music.dat"] + ["Level%d.kmp" % n for n in range(1, 9)]
PROGRAMS = ["wingless.exe", "wingless-edit.exe", "wingless-folder.exe"]
ZIP_FILES = PROGRAMS + ["README.txt", "LICENSE.txt", "copyright.txt"] + CONTENT
# What a static program for Windows may need: Windows' own libraries, nothing shipped beside it.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comdlg32.dll", "ole32.dll", "dinput.dll",
               "ddraw.dll", "winmm.dll", "dsound.dll", "msvcrt.dll", "advapi32.dll", "shell32.dll"}
SHORT_WAIT = 10


# ---------------------------------------------------------------------------------------------
# Wine

WINE = {}


def wine_env(case):
    return dict(case.x.env, WINEPREFIX=case.args.prefix, WINEDLLOVERRIDES="mscoree,mshtml=",
                WINEDEBUG="-all")


def start_wine(case):
    """Makes the prefix once (kept across runs) and starts the wineserver every case shares."""
    if WINE.get("display") == case.x.display:
        return
    env = wine_env(case)
    log = open(os.path.join(case.args.work, "wine-setup.log"), "ab")
    if not os.path.exists(os.path.join(case.args.prefix, "system.reg")):
        began = time.monotonic()
        r = subprocess.run(["wineboot", "-i"], env=env, stdout=log, stderr=log,
                           stdin=subprocess.DEVNULL, timeout=600)
        if r.returncode != 0:
            raise CheckFailed("wineboot failed (%d): see %s" % (r.returncode, log.name))
        print("made Wine's prefix in %.0f s" % (time.monotonic() - began), flush=True)
    # Foreground and persistent, kept out of the cases' processes (each case ends those): it
    # lives for the whole run and goes last, with every Wine process of the prefix.
    server = subprocess.Popen(["wineserver", "-f", "-p"], env=env, stdout=log, stderr=log,
                              stdin=subprocess.DEVNULL, preexec_fn=die_with_driver)
    WINE.update(display=case.x.display, server=server, env=env, log=log)
    atexit.register(end_wine)


def end_wine():
    """Ends the wineserver and with it Wine's own processes of the prefix (its services and
    desktop), which would otherwise outlive the run."""
    server = WINE.get("server")
    if server is None or server.poll() is not None:
        return
    subprocess.run(["wineserver", "-k"], env=WINE["env"], stdout=WINE["log"], stderr=WINE["log"],
                   stdin=subprocess.DEVNULL, timeout=30, check=False)
    try:
        server.wait(10)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait(5)


class WineGame(we.Game):
    """The game started by Wine in the case's copy of the unpacked zip; `trace` adds Wine's
    trace of window texts (the message box's text) to its stderr, game.err."""

    def __init__(self, case, removed=(), trace=False):
        start_wine(case)
        self.case, self.x = case, case.x
        self.dir = case.content
        for name in removed:
            os.unlink(os.path.join(self.dir, name))
        env = wine_env(case)
        if trace:
            env["WINEDEBUG"] = "-all,trace+win"
        self.out = open(os.path.join(case.dir, "game.out"), "wb")
        self.err_path = os.path.join(case.dir, "game.err")
        self.err = open(self.err_path, "wb")
        self.started = time.monotonic()
        self.proc = subprocess.Popen(["wine", "wingless.exe"], cwd=self.dir, env=env, stdout=self.out,
                                     stderr=self.err, stdin=subprocess.DEVNULL, preexec_fn=die_with_driver)
        STARTED.append(self.proc)
        self.window = None

    def game_windows(self):
        """Wine's windows of the game (its window and its message boxes carry its title)."""
        return self.find_windows("--onlyvisible", "--name", "^Wingless$")

    def wait_window(self, timeout=120):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.require_running()
            for w in self.game_windows():
                if self.geometry(w)[2:] == (we.SCREEN_W, we.SCREEN_H):
                    # Wine's window is the client area itself: the frame is drawn into it.
                    self.window = self.drawing = w
                    self.calibrate_pointer()
                    return w
            time.sleep(0.2)
        raise CheckFailed("the game's window did not appear within %d s" % timeout)

    def focus(self):
        deadline = time.monotonic() + SHORT_WAIT
        while self.xdo("windowfocus", "--sync", self.window, check=False).returncode != 0:
            self.require_running()
            if time.monotonic() >= deadline:
                raise CheckFailed("could not focus the game's window")
            time.sleep(0.1)

    def wait_exit(self, timeout=30):
        return super().wait_exit(timeout)

    def full_screen(self):
        """Full screen: Wine's window covers the screen (it keeps its X window across modes)."""
        r = run(["xwininfo", "-root"], capture=True, env=self.x.env).stdout.decode()
        size = tuple(int(re.search(r"%s: +(\d+)" % k, r).group(1)) for k in ("Width", "Height"))
        return self.geometry(self.window) == (0, 0) + size

    def settled_size(self, timeout=30):
        """The window's size once it is the 640x480 window or wholly on the screen at least that
        big: while Wine switches modes it is for a moment minimised, or moved off the screen."""
        deadline = time.monotonic() + timeout
        while True:
            x, y, w, h = self.geometry(self.window)
            if (w, h) == (we.SCREEN_W, we.SCREEN_H) or (x, y) == (0, 0) and w >= we.SCREEN_W and h >= we.SCREEN_H:
                return w, h
            self.require_running()
            if time.monotonic() >= deadline:
                raise CheckFailed("the game's window stayed %dx%d at (%d,%d) for %d s" % (w, h, x, y, timeout))
            time.sleep(0.1)

    def fit(self):
        """(scale, left, top) of the frame in the window: a full screen without 640x480 shows it
        at the largest whole scale that fits, centred on black."""
        w, h = self.settled_size()
        if (w, h) == (we.SCREEN_W, we.SCREEN_H):
            return 1, 0, 0
        k = max(1, min(w // we.SCREEN_W, h // we.SCREEN_H))
        return k, (w - we.SCREEN_W * k) // 2, (h - we.SCREEN_H * k) // 2

    def shot(self):
        """The frame as the game drew it (one pixel of each square when scaled)."""
        k, left, top = self.fit()
        if (k, left, top) == (1, 0, 0):
            return super().shot()
        full = screenshot(self.case, self.window, we.SCREEN_W * k + 2 * left, we.SCREEN_H * k + 2 * top)
        rows = []
        for y in range(we.SCREEN_H):
            start = 3 * ((top + k * y) * full.w + left)
            row = full.data[start:start + 3 * we.SCREEN_W * k]
            rows.append(b"".join(row[i:i + 3] for i in range(0, len(row), 3 * k)))
        shot = Image(we.SCREEN_W, we.SCREEN_H, b"".join(rows))
        self.case.last_shot = shot
        return shot

    def point(self, x, y):
        # Windows gives the pointer to the active window only; a mode switch can leave none
        # active here (no window manager gives the focus back), as a person would click it.
        self.focus()
        k, left, top = self.fit()
        self.xdo("mousemove", "--window", self.window, left + k * x + k // 2, top + k * y + k // 2)
        self.pointer = (x, y)
        time.sleep(0.05)


# The Linux tests' steps start this game instead.
we.Game = WineGame


# ---------------------------------------------------------------------------------------------
# Inputs held until their effect is seen

def hold_until(game, key, what, seen, timeout=SHORT_WAIT):
    """Holds a key down until seen(shot) is None, then lets it go; returns that shot. The window
    is given the focus first: with no window manager here, nothing gives it back after a switch."""
    game.focus()
    game.key_down(key)
    try:
        return we.wait_for(game, what, seen, timeout=timeout)
    finally:
        game.key_up(key)


def hold_until_exit(game, key, what):
    game.focus()
    game.key_down(key)
    try:
        status = game.wait_exit()
    finally:
        game.key_up(key)
    if status != 0:
        raise CheckFailed("%s: exit status %d, expected 0" % (what, status))


def playing(shot):
    return "still the title" if shot.get(5, we.SCREEN_H - 5) == we.WHITE else None


def start_play(case, pics):
    """The title, then Play held down until play begins; the fly at rest on level 1."""
    game = we.start_on_title(case, pics)
    game.point(150, 220)
    we.expect_frame(game, pics, "Play highlighted under the pointer", we.title_frame(pics, play_lit=True))
    game.xdo("mousedown", 1)
    try:
        we.wait_for(game, "play begun with Play held", playing)
    finally:
        game.xdo("mouseup", 1)
    game.point(8, 8)  # out of the way, over the sky
    main_, objects = we.read_level(os.path.join(case.content, "Level1.kmp"))
    at = we.wait_at_rest(game, pics, objects, "the fly at rest on Level1.kmp", timeout=20)
    return game, at


# ---------------------------------------------------------------------------------------------
# The cases

def case_title_and_quit(case, pics):
    game = we.start_on_title(case, pics)
    hold_until_exit(game, "q", "Q on the title")


def case_play_move_pause_escape(case, pics):
    game, (fx, fy) = start_play(case, pics)
    fly = pics["fly_stand"]

    def walked(shot):
        where = we.find_sprite(shot, fly, (0, fy, we.SCREEN_W, fy), share=0.6)
        if not where or min(x for x, _ in where) <= fx + 10:
            return "the fly standing right of x %d: found at %s" % (fx + 10, where)
        return None

    hold_until(game, "Right", "the fly walked right", walked)

    def risen(shot):
        # In the air, or landed on something higher (a sign): wholly in view above its row.
        for name in ("fly_jumpr", "fly_jumpl", "fly_stand"):
            if we.find_sprite(shot, pics[name], (0, 0, we.SCREEN_W, fy - 8)):
                return None
        return "no fly above y %d" % (fy - 8)

    hold_until(game, "Up", "the fly went up", risen)

    def menu_open(shot):
        m = we.menu_seen(shot)
        return None if m is not None and len(m["rows"]) == 4 and m["lit"] == [0] else "no pause menu"

    # A tap, pressed and let go at once: Windows' input hands the library both together, and the
    # game still sees it once.
    game.focus()
    game.xdo("key", "p")
    we.wait_for(game, "a tap of P opened the pause menu", menu_open)
    hold_until(game, "Return", "'Continue' closed the menu",
               lambda shot: None if we.pause_rows(shot) is None else "the pause box")
    title = we.shows(game, pics, we.title_frame(pics))
    hold_until(game, "Escape", "ESC back to the title", title)
    hold_until_exit(game, "q", "Q on the title after a game")


def case_full_screen_and_back(case, pics):
    """'Fullscreen' in the pause menu: full screen, where the menu answers keys; 'Fullscreen'
    again: the game leaves full screen and runs on; the close button ends it with status 0.
    (Back in the window Wine, with no window manager here, may leave its window minimised: its
    keys are not checked there.)"""
    game, _ = start_play(case, pics)
    menu = we.Menu(game)
    options = menu.go("options", 0)

    def arrived(shot):
        return we.menu_is(options)(shot) if game.full_screen() else "not yet full screen"

    def before(shot):
        return we.menu_is(options)(shot) if not game.full_screen() else "full screen"

    # A switch takes Wine seconds: a press is made again only when long certainly missed.
    we.press_once(game, "Return", "'Fullscreen': full screen", arrived, before, hold=we.Menu.HOLD, timeout=30)
    # The keys still work there: the highlight down to "Back" and up again.
    menu.go("options", 1)
    menu.go("options", 0)
    game.hold_key("Return", we.Menu.HOLD)
    deadline = time.monotonic() + 30
    while game.full_screen():
        game.require_running()
        if time.monotonic() >= deadline:
            raise CheckFailed("'Fullscreen' again: still full screen after 30 s")
        time.sleep(0.1)
    game.require_running()
    we.close_to_exit(game, "the close button after full screen and back")


def case_close_button(case, pics):
    game = we.start_on_title(case, pics)
    we.close_to_exit(game, "the close button on the title")


def case_missing_level3(case, _pics):
    game = WineGame(case, removed=["Level3.kmp"], trace=True)
    text = 'L"Error loading level 3!"'
    deadline = time.monotonic() + 120
    box = None
    while box is None:
        game.require_running()
        if text in game.stderr_text():
            # The box: the game's other window, the one not 640x480.
            boxes = [w for w in game.game_windows() if game.geometry(w)[2:] != (we.SCREEN_W, we.SCREEN_H)]
            box = boxes[-1] if boxes else None
        if box is None:
            if time.monotonic() >= deadline:
                raise CheckFailed("no message box saying %s within 120 s" % text)
            time.sleep(0.2)
    run(["import", "-window", str(box), os.path.join(case.dir, "message.png")], env=case.x.env)
    # The box's close button, a message to its window: a Return went to no active window at times.
    send_delete_window(case.x.env["DISPLAY"], box)
    status = game.wait_exit()
    if status != 1:
        raise CheckFailed("without Level3.kmp: exit status %d, expected 1" % status)


def case_zip_contents(case, _pics):
    with zipfile.ZipFile(case.args.zip) as z:
        names = z.namelist()
        if sorted(names) != sorted(ZIP_FILES):
            raise CheckFailed("the zip holds %s; expected %s" % (sorted(names), sorted(ZIP_FILES)))
        for name in CONTENT:
            with open(os.path.join(case.args.native, name), "rb") as f:
                if z.read(name) != f.read():
                    raise CheckFailed("%s in the zip is not the content the native tools made" % name)
        for program in PROGRAMS:
            exe = os.path.join(case.dir, program)
            with open(exe, "wb") as f:
                f.write(z.read(program))
            dump = run(["x86_64-w64-mingw32-objdump", "-p", exe], capture=True).stdout.decode()
            dlls = {line.split(":", 1)[1].strip().lower() for line in dump.splitlines() if "DLL Name:" in line}
            if not dlls or not dlls <= SYSTEM_DLLS:
                raise CheckFailed("%s needs %s beyond Windows' own libraries" % (program, sorted(dlls - SYSTEM_DLLS)))


CASES = {
    "zip_contents": case_zip_contents,
    "title_and_quit": case_title_and_quit,
    "play_move_pause_escape": case_play_move_pause_escape,
    "close_button": case_close_button,
    "full_screen_and_back": case_full_screen_and_back,
    "missing_level3": case_missing_level3,
}


def wine_arguments(ap):
    """The options of every test of the zip under Wine."""
    ap.add_argument("--zip", required=True, type=os.path.abspath, help="the Windows zip")
    ap.add_argument("--prefix", required=True, type=os.path.abspath, help="Wine's prefix (made once)")


def arguments(ap):
    wine_arguments(ap)
    ap.add_argument("--native", required=True, type=os.path.abspath,
                    help="the content the native tools made, to compare the zip's with")


if __name__ == "__main__":
    main(CASES, arguments, tools=("wine", "wineboot", "wineserver", "xprop", "x86_64-w64-mingw32-objdump"))
