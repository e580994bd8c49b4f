#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Windows level editor (wingless-edit.exe) and wingless-folder.exe of the zip, used under
Wine in a private X server as a level maker would: keys and pointer by xdotool, screenshots by
ImageMagick, the levels written read back with the game's own reader (wingless-replay --dump of
the native build).

    windows_edit_e2e.py --zip build-windows/wingless-VERSION-windows-x86_64.zip
                        --content UNPACKED_ZIP --replay BUILD/wingless-replay --work DIR
                        --prefix WINEPREFIX [CASE ...]

Each case works in its own copy of the unpacked zip and starts with no Wingless folders in the
Wine user's AppData (the prefix is shared). The editor's machinery is the Linux tests'
(edit_e2e.py), Wine's that of windows_e2e.py. Every input is held or made until its effect is
seen, and made again only where it cannot have been taken.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import builtin_font  # noqa: E402
import edit_e2e as ee  # noqa: E402
import windows_e2e as wwe  # noqa: E402
import wingless_e2e as we  # noqa: E402
from xharness import (STARTED, CheckFailed, die_with_driver, find_windows, geometry, main, run,  # noqa: E402
                      send_wm_protocol)

TIMEOUT = ee.TIMEOUT
BROKEN_LEVEL = "[MAIN]\n"  # no objects count: the game's reader refuses it
STATUS_WHITE = (240, 240, 240)  # the editor's status message


# ---------------------------------------------------------------------------------------------
# The Wine user's folders

def user_folder(case, name):
    """A folder of the Wine user's profile ("Local AppData", "AppData"), as the prefix's registry
    names it, on the Linux side."""
    with open(os.path.join(case.args.prefix, "user.reg"), encoding="utf-8", errors="replace") as f:
        text = f.read()
    m = re.search(r'^"%s"="([A-Za-z]):((?:\\\\[^"\\]+)+)"$' % re.escape(name), text, re.M)
    if not m:
        raise CheckFailed("the prefix's user.reg names no %s folder" % name)
    drive = os.path.realpath(os.path.join(case.args.prefix, "dosdevices", m.group(1).lower() + ":"))
    return os.path.join(drive, *m.group(2).split("\\\\")[1:])


def fresh(case):
    """Wine running, and none of the editor's folders left by an earlier case."""
    wwe.start_wine(case)
    for name in ("Local AppData", "AppData"):
        shutil.rmtree(os.path.join(user_folder(case, name), "Wingless"), ignore_errors=True)


def recovery_files(case):
    d = os.path.join(user_folder(case, "Local AppData"), "Wingless", "recovery")
    return os.listdir(d) if os.path.isdir(d) else []


def play_folders(case):
    d = os.path.join(user_folder(case, "Local AppData"), "Wingless", "play")
    return [os.path.join(d, n) for n in sorted(os.listdir(d))] if os.path.isdir(d) else []


def wine_env(case):
    # Wine reads the bytes of a command line in the locale's character set: names outside ASCII
    # reach the program as typed only in UTF-8.
    return dict(wwe.wine_env(case), LC_ALL="C.UTF-8")


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


# ---------------------------------------------------------------------------------------------
# The programs under Wine

class WineEditor(ee.Editor):
    """wingless-edit.exe on a level (named from the case's copy of the zip, where it starts)."""
    WINDOW = ("--name", "^wingless-edit - ")

    def __init__(self, case, pics, level):
        self.pics = pics
        super().__init__(case, level)

    def command(self, level, env):
        wwe.start_wine(self.case)
        return ["wine", "wingless-edit.exe", level], self.case.content, wine_env(self.case)

    def wait_window(self):
        super().wait_window()
        self.activate()

    def activate(self):
        """The window made the active one, and the editor taking its input: Windows hands input
        to the active window only, and the library takes it from the moment it hears it is
        active. The pointer drawn where it was put says so (below the level, at a place other
        than the last)."""
        self.spot = (660, 540) if getattr(self, "spot", None) == (700, 540) else (700, 540)
        self.point_seen(self.pics, *self.spot)

    def focus(self):
        self.xdo("windowfocus", "--sync", self.window)
        take_focus(self)

    def point(self, x, y):
        self.focus()
        super().point(x, y)


class StartedGame(wwe.WineGame):
    """The game's window when another program (the editor, wingless-folder) started the game:
    `owner` is that program, which must run meanwhile."""

    def __init__(self, case, owner, what, others=()):
        """`others`: the windows of games already running."""
        self.case, self.x, self.owner, self.what, self.others = case, case.x, owner, what, others
        self.window = None

    def game_windows(self):
        return [w for w in super().game_windows() if w not in self.others]

    def shown(self):
        return self.window in self.game_windows()

    def require_running(self):
        if self.owner is not None and self.owner.poll() is not None:
            raise CheckFailed("%s ended with status %d while its game ran" % (self.what, self.owner.returncode))

    def focus(self):
        super().focus()
        take_focus(self)

    def stderr_text(self):
        return ""


def move_to_corner(game):
    """The game's window moved to the screen's top-left corner (a move is no input to the game:
    made again until it is seen)."""
    def moved(_shot):
        at = game.geometry()[:2]
        if at == (0, 0):
            return None
        game.xdo("windowmove", game.window, 0, 0)
        return "the window at %s" % (at,)
    we.wait_for(game, "the game's window in the corner", moved, timeout=TIMEOUT)


def take_focus(program):
    """What a window manager does, beside the input focus, when a window is clicked: Wine makes
    the window the active one on WM_TAKE_FOCUS (not on the focus alone, when another of its
    windows is active)."""
    send_wm_protocol(program.x.display, program.window, b"WM_TAKE_FOCUS")


def games_running(case):
    """The ids of the game's processes Wine runs in this prefix."""
    found = []
    for d in os.listdir("/proc"):
        try:
            with open("/proc/%s/cmdline" % d, "rb") as f:
                program = f.read().split(b"\0")[0]
            with open("/proc/%s/environ" % d, "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if re.search(rb"[/\\]wingless\.exe$", program) and b"WINEPREFIX=" + case.args.prefix.encode() in env:
            found.append(int(d))
    return found


def hold_until_gone(game, key, what, gone):
    """Holds a key in the game's window until gone() says the game has ended."""
    game.focus()
    game.key_down(key)
    try:
        deadline = time.monotonic() + TIMEOUT
        while not gone():
            if time.monotonic() >= deadline:
                raise CheckFailed("%s: the game still runs after %d s" % (what, TIMEOUT))
            time.sleep(0.1)
    finally:
        game.key_up(key)


def close_until_gone(game, what, gone):
    """The game's close button (a message to its window, sent once), then waits until gone()
    says the game has ended."""
    game.close_window()
    deadline = time.monotonic() + TIMEOUT
    while not gone():
        if time.monotonic() >= deadline:
            raise CheckFailed("%s: the game still runs after %d s" % (what, TIMEOUT))
        time.sleep(0.1)


def text_shown(text, area, color):
    """A check: the text is drawn in the library's built-in font, in that colour, somewhere in
    the area (x0, y0, x1, y1) of the shot."""
    rows = builtin_font.rows(text)

    def check(shot):
        x0, y0, x1, y1 = area
        lines = ["".join("#" if shot.get(x, y) == color else "." for x in range(x0, x1)) for y in range(y0, y1)]
        for y in range(len(lines) - len(rows) + 1):
            at = lines[y].find(rows[0])
            while at >= 0:
                if all(lines[y + k][at:at + len(rows[k])] == rows[k] for k in range(1, len(rows))):
                    return None
                at = lines[y].find(rows[0], at + 1)
        return "no %r drawn" % text
    return check


def objects(case, name, folder=None):
    return [(o["type"], o["x"], o["y"]) for o in ee.game_reads(case, name, folder)]


def reads_as_level(case, path):
    """The objects the game's reader finds in a level file of any name: read as Level1.kmp in a
    folder beside the case's content."""
    folder = os.path.join(case.dir, "reader")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name in wwe.CONTENT:
        os.symlink(os.path.join(case.args.content, name), os.path.join(folder, name))
    os.unlink(os.path.join(folder, "Level1.kmp"))
    shutil.copyfile(path, os.path.join(folder, "Level1.kmp"))
    return objects(case, "Level1", folder)


def with_crate(text, x, y):
    """A level's text with a crate added at (x, y)."""
    count = int(re.search(r"^objects = (\d+)$", text, re.M).group(1))
    text = re.sub(r"^objects = \d+$", "objects = %d" % (count + 1), text, count=1, flags=re.M)
    return text + "\n[object-%d]\ntype = 1\nx = %d\ny = %d\nw = 32\nh = 32\nsolid = 1\n" % (count + 1, x, y)


def shipped(case, name):
    with zipfile.ZipFile(case.args.zip) as z:
        return z.read(name)


def same_bytes(path, data, what):
    with open(path, "rb") as f:
        if f.read() != data:
            raise CheckFailed("%s: %s differs" % (what, path))


# ---------------------------------------------------------------------------------------------
# The cases

def case_place_and_save(case, pics):
    fresh(case)
    before = objects(case, "Level2")
    ed = WineEditor(case, pics, "Level2.kmp")
    ee.wait_for(ed, "the crate picked at the start", ee.picked(1))
    ed.place(pics["wood_crate"], 296, 104, "a crate placed")
    ed.point(700, 590)
    ed.key("ctrl+s")
    want = before + [(1, 296, 104)]
    ee.wait_file(os.path.join(case.content, "Level2.kmp"), "Ctrl+S: the level saved",
                 lambda p: None if objects(case, "Level2") == want else "the game reads %s" % objects(case, "Level2"))
    # The close button (a message to the window): a last key could go to no active window.
    ee.close_window(ed)
    ed.wait_exit("the close button with everything saved")


def case_name_outside_ascii(case, pics):
    """A new level named on the command line in letters outside ASCII: saved under exactly that
    name; then Save As keeps those letters in the name it offers (typing them does not reach the
    program under Wine) with a few more typed."""
    fresh(case)
    name = "Niveau-été.kmp"
    ed = WineEditor(case, pics, name)
    if ed.title() != "wingless-edit - " + name:
        raise CheckFailed("the window is titled %r" % ed.title())
    crate = (288, 384)
    ed.place(pics["wood_crate"], *crate, "a crate placed")
    ed.point(700, 590)
    ed.key("ctrl+s")

    def saved_as(want):
        def check(_path):
            names = os.listdir(case.content.encode())
            if want.encode() not in names:
                return "no file named %r in %s" % (want, sorted(n for n in names if n.endswith(b".kmp")))
            got = reads_as_level(case, os.path.join(case.content, want))
            return None if got == [(1,) + crate] else "the game reads %s" % got
        return check

    ee.wait_file(os.path.join(case.content, name), "Ctrl+S: the level saved under its name", saved_as(name))
    ed.key("ctrl+shift+s")
    ee.wait_for(ed, "the Save As box", lambda s: None if ee.prompt_shown(s) else "no box")
    ed.xdo("key", "--repeat", len(".kmp"), "BackSpace")
    ed.xdo("type", "2.kmp")
    ed.key("Return")
    again = "Niveau-été2.kmp"
    ee.wait_file(os.path.join(case.content, again), "Save As: the level saved under the new name", saved_as(again))
    ee.wait_for(ed, "the window titled with the new name",
                lambda s: None if ed.title() == "wingless-edit - " + again else "titled %r" % ed.title())
    # The close button (a message to the window): a last key could go to no active window.
    ee.close_window(ed)
    ed.wait_exit("the close button with everything saved")


def case_play_folder(case, pics):
    """P saves the level and plays its folder (named outside ASCII, with a space) in the game, in
    a folder of copies the editor removes when it hears the game end; a level the game cannot
    read is named, and the shipped one is played in its place."""
    fresh(case)
    mine = os.path.join(case.content, "à moi")
    os.makedirs(mine)
    shutil.copyfile(os.path.join(case.content, "Level1.kmp"), os.path.join(mine, "Level1.kmp"))
    with open(os.path.join(mine, "Level3.kmp"), "w") as f:
        f.write(BROKEN_LEVEL)
    ed = WineEditor(case, pics, "à moi\\Level1.kmp")
    ed.place(pics["wood_crate"], 384, 80, "a crate placed")
    ed.point(700, 590)
    if play_folders(case):
        raise CheckFailed("a play folder before P: %s" % play_folders(case))
    ed.key("p")
    game = StartedGame(case, ed.proc, "the editor")
    game.wait_window(TIMEOUT)
    # The game's window away from the editor's status lines, which name the level refused.
    move_to_corner(game)
    ee.wait_for(ed, "the status naming Level3.kmp",
                text_shown("Level3.kmp cannot be played", (0, ee.VIEW_H, ee.WIN_W, ee.WIN_H), STATUS_WHITE))
    we.on_title(game, pics)
    made = play_folders(case)
    if len(made) != 1:
        raise CheckFailed("expected one play folder, found %s" % made)
    with open(os.path.join(mine, "Level1.kmp"), "rb") as f:
        saved = f.read()
    got = reads_as_level(case, os.path.join(mine, "Level1.kmp"))
    if got != objects(case, "Level1") + [(1, 384, 80)]:
        raise CheckFailed("P did not save the crate: the game reads %s" % got)
    same_bytes(os.path.join(made[0], "Level1.kmp"), saved, "the played copy of the level P saved")
    same_bytes(os.path.join(made[0], "Level3.kmp"), shipped(case, "Level3.kmp"), "the shipped Level3.kmp")
    same_bytes(os.path.join(made[0], "datafile.dat"), shipped(case, "datafile.dat"), "the shipped datafile.dat")
    hold_until_gone(game, "q", "Q on the game's title", lambda: not game.shown())
    ee.wait_file(made[0], "the play folder removed once the game ended",
                 lambda p: "still there: %s" % os.listdir(p) if os.path.exists(p) else None)
    ed.activate()
    # The close button (a message to the window): a last key could go to no active window.
    ee.close_window(ed)
    ed.wait_exit("the close button with everything saved")


def case_kill_and_recover(case, pics):
    fresh(case)
    before = objects(case, "Level2")
    ed = WineEditor(case, pics, "Level2.kmp")
    ed.place(pics["wood_crate"], 296, 104, "a crate placed")
    ee.wait_file(None, "the change kept in a recovery file", lambda _: None if recovery_files(case) else "none yet")
    # Wine's start-up becomes the Windows program in the same process.
    with open("/proc/%d/cmdline" % ed.proc.pid, "rb") as f:
        command = f.read().split(b"\0")
    if not any(a.endswith(b"wingless-edit.exe") for a in command):
        raise CheckFailed("the editor's process runs %s" % command)
    os.kill(ed.proc.pid, signal.SIGKILL)
    ed.proc.wait(TIMEOUT)
    ed = WineEditor(case, pics, "Level2.kmp")
    ee.wait_for(ed, "the kept change offered", lambda s: None if ee.prompt_shown(s) else "no question")
    ed.key("r")
    ee.wait_for(ed, "the crate back", ee.shows(pics["wood_crate"], 296, 104))
    ed.key("ctrl+s")
    want = before + [(1, 296, 104)]
    ee.wait_file(None, "the restored level saved",
                 lambda _: None if objects(case, "Level2") == want else "the game reads %s" % objects(case, "Level2"))
    if recovery_files(case):
        raise CheckFailed("the recovery file is still there after the save: %s" % recovery_files(case))
    # The close button (a message to the window): a last key could go to no active window.
    ee.close_window(ed)
    ed.wait_exit("the close button with everything saved")


# How a player names the shared folder to wingless-folder.exe.
FOLDER_FORMS = [
    ("a Windows path", lambda case, folder: windows_path(folder)),
    ("a relative path with backslashes",
     lambda case, folder: os.path.relpath(folder, case.content).replace("/", "\\") + "\\"),
]


class WingslessFolder:
    def __init__(self, case, folder_arg, what):
        wwe.start_wine(case)
        self.case, self.what = case, what
        self.err_path = os.path.join(case.dir, "folder-%d.err" % len([n for n in os.listdir(case.dir) if n.endswith(".err")]))
        with open(self.err_path, "wb") as err:
            self.proc = subprocess.Popen(["wine", "wingless-folder.exe", folder_arg], cwd=case.content,
                                         env=wine_env(case), stdout=subprocess.DEVNULL, stderr=err,
                                         stdin=subprocess.DEVNULL, preexec_fn=die_with_driver)
        STARTED.append(self.proc)

    def stderr_text(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode(errors="replace")

    def close_box(self, words):
        """The message box whose text (on stderr too) holds the words, closed with Enter."""
        deadline = time.monotonic() + TIMEOUT
        box = None
        while box is None:
            if words in self.stderr_text():
                boxes = [w for w in find_windows(self.case.x.env, "--onlyvisible", "--name", "^Wingless$")
                         if geometry(self.case.x.env, w)[2:] != (we.SCREEN_W, we.SCREEN_H)]
                box = boxes[-1] if boxes else None
            if box is None:
                if self.proc.poll() is not None:
                    raise CheckFailed("%s: ended (%d) with no box saying %r: %s" %
                                      (self.what, self.proc.returncode, words, self.stderr_text()))
                if time.monotonic() >= deadline:
                    raise CheckFailed("%s: no box saying %r within %d s: %s" % (self.what, words, TIMEOUT,
                                                                                 self.stderr_text()))
                time.sleep(0.2)
        run(["xdotool", "windowfocus", "--sync", str(box)], env=self.case.x.env)
        run(["xdotool", "key", "Return"], env=self.case.x.env)
        deadline = time.monotonic() + TIMEOUT
        while box in find_windows(self.case.x.env, "--onlyvisible", "--name", "^Wingless$"):
            if time.monotonic() >= deadline:
                raise CheckFailed("%s: the box stayed after Enter" % self.what)
            time.sleep(0.1)

    def wait_exit(self, want):
        try:
            status = self.proc.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            raise CheckFailed("%s: wingless-folder did not end within %d s" % (self.what, TIMEOUT))
        if status != want:
            raise CheckFailed("%s: exit status %d, expected %d: %s" % (self.what, status, want, self.stderr_text()))


def case_wingless_folder(case, pics):
    """A shared folder (named outside ASCII, with a space) played without the editor: a good
    Level1.kmp (a shipped one with a crate added) and a Level3.kmp the game cannot read, named in
    a box and replaced by the shipped one."""
    shared = os.path.join(case.dir, "niveaux partagés")
    os.makedirs(shared)
    theirs = with_crate(shipped(case, "Level1.kmp").decode(), 384, 80).encode()
    with open(os.path.join(shared, "Level1.kmp"), "wb") as f:
        f.write(theirs)
    with open(os.path.join(shared, "Level3.kmp"), "w") as f:
        f.write(BROKEN_LEVEL)
    if reads_as_level(case, os.path.join(shared, "Level1.kmp")) != objects(case, "Level1") + [(1, 384, 80)]:
        raise CheckFailed("the shared Level1.kmp is not read as the shipped one with a crate added")
    for what, form in FOLDER_FORMS:
        fresh(case)
        player = WingslessFolder(case, form(case, shared), "wingless-folder on %s" % what)
        player.close_box("Level3.kmp")
        game = StartedGame(case, player.proc, player.what)
        game.wait_window(TIMEOUT)
        we.on_title(game, pics)
        made = play_folders(case)
        if len(made) != 1:
            raise CheckFailed("%s: expected one play folder, found %s" % (what, made))
        same_bytes(os.path.join(made[0], "Level1.kmp"), theirs, "%s: the played copy of the shared Level1.kmp" % what)
        same_bytes(os.path.join(made[0], "Level3.kmp"), shipped(case, "Level3.kmp"), "%s: the shipped Level3.kmp" % what)
        hold_until_gone(game, "q", "%s: Q on the game's title" % what, lambda: player.proc.poll() is not None)
        player.wait_exit(0)
        if os.path.exists(made[0]):
            raise CheckFailed("%s: the play folder outlived wingless-folder: %s" % (what, made[0]))

    # No such folder: a box says so, and the exit status is 1.
    fresh(case)
    player = WingslessFolder(case, windows_path(os.path.join(case.dir, "no such folder")), "wingless-folder on no folder")
    player.close_box("no folder")
    player.wait_exit(1)


def case_leave_while_playing(case, pics):
    """The editor closed while its game runs: the game's folder stays while the game runs (a
    game started meanwhile by wingless-folder leaves it alone) and goes at the next play after
    the game has ended."""
    fresh(case)
    shared = os.path.join(case.dir, "shared")
    os.makedirs(shared)
    shutil.copyfile(os.path.join(case.content, "Level1.kmp"), os.path.join(shared, "Level1.kmp"))
    ed = WineEditor(case, pics, "Level2.kmp")
    ed.key("p")
    first = StartedGame(case, ed.proc, "the editor")
    first.wait_window(TIMEOUT)
    we.on_title(first, pics)
    (kept,) = play_folders(case)
    kept_files = sorted(os.listdir(kept))
    # The close button, a message to the window: no window need be made the active one first
    # (with two windows of Wine's up, that took a minute at times on a busy machine).
    ee.close_window(ed)
    ed.wait_exit("the close button while the game it started runs")
    first.owner = None

    def second_play(what):
        player = WingslessFolder(case, windows_path(shared), what)
        game = StartedGame(case, player.proc, what, others=(first.window,) if first.shown() else ())
        game.wait_window(TIMEOUT)
        we.on_title(game, pics)
        return player, game

    player, second = second_play("wingless-folder while the editor's game runs")
    if not os.path.isdir(kept) or sorted(os.listdir(kept)) != kept_files:
        raise CheckFailed("the folder of the game still running lost files: %s, not %s" % (
            sorted(os.listdir(kept)) if os.path.isdir(kept) else "no folder", kept_files))
    close_until_gone(second, "the second game's close button", lambda: player.proc.poll() is not None)
    player.wait_exit(0)
    close_until_gone(first, "the close button of the editor's game", lambda: not first.shown())
    ee.wait_file(None, "the game's process ended", lambda _: "still running: %s" % games_running(case)
                 if games_running(case) else None)
    # Nothing heard that game end: its folder is left until the next play.
    player, third = second_play("wingless-folder after the editor's game ended")
    # The folder left was removed before the new one was made (which may take its name).
    if len(play_folders(case)) != 1:
        raise CheckFailed("the folder of the game that ended is still there beside the new one: %s" % play_folders(case))
    close_until_gone(third, "the third game's close button", lambda: player.proc.poll() is not None)
    player.wait_exit(0)
    if play_folders(case):
        raise CheckFailed("play folders left: %s" % play_folders(case))


CASES = {
    "place_and_save": case_place_and_save,
    "name_outside_ascii": case_name_outside_ascii,
    "play_folder": case_play_folder,
    "kill_and_recover": case_kill_and_recover,
    "wingless_folder": case_wingless_folder,
    "leave_while_playing": case_leave_while_playing,
}


def arguments(ap):
    wwe.wine_arguments(ap)
    ap.add_argument("--replay", required=True, type=os.path.abspath,
                    help="the native wingless-replay, the game's reader of levels")


if __name__ == "__main__":
    main(CASES, arguments, tools=("wine", "wineboot", "wineserver", "xwininfo"), xserver_options=("-ardelay", "3600000"))
