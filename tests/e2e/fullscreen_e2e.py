#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Full screen under a real window manager (openbox), played as a person would.

    fullscreen_e2e.py --game BUILD/wingless --content BUILD/content --work DIR --screen WxH [CASE ...]

- death_in_full_screen: full screen from the pause menu, a walk into a pit: the "Game Over" box
  shows over the window, where Enter answers it; full screen comes back and the fly walks on
  with keys that no window focus is given for (the game holds them again).
- scaled_full_screen (a screen of 1920x1080, which has no 640x480 mode): full screen shows the
  picture at twice its size, centred on black, each pixel a 2x2 square; the title's Play button
  lights under the pointer at its scaled place and a click there starts a game.
"""

import os
import re
import subprocess
import time

import wingless_e2e
from wingless_e2e import (PIT_LEVEL, Game, Menu, act_once, close_message_box, close_to_exit, expect_frame,
                          find_sprite, fly_at, hold_until_message, menu_is, message_text, pause_rows,
                          press_once, shows, start_level, title_frame, wait_at_rest, wait_for)
from xharness import (STARTED, CheckFailed, Image, die_with_driver, end_process, find_windows, main, run,
                      save_png, screenshot)

W, H = 640, 480


class FullScreenGame(Game):
    """The game, whose frame may be shown scaled on a full screen: its shots are the frame as the
    game drew it (one pixel of each square) and its pointer places are places in that frame."""

    def full_screen(self):
        return self.parent(self.drawing) != self.window

    def fit(self):
        """(scale, left, top) of the frame on the screen, as the drawing window's size gives it."""
        _, _, w, h = self.geometry(self.drawing)
        if (w, h) == (W, H):
            return 1, 0, 0
        k = min(w // W, h // H)
        return k, (w - W * k) // 2, (h - H * k) // 2

    def full_shot(self):
        _, _, w, h = self.geometry(self.drawing)
        return screenshot(self.case, self.drawing, w, h)

    def shot(self):
        k, left, top = self.fit()
        if k == 1:
            return Game.shot(self)
        full = self.full_shot()
        rows = []
        for y in range(H):
            row = full.data[3 * ((top + k * y) * full.w + left):3 * ((top + k * y) * full.w + left + W * k)]
            rows.append(b"".join(row[i:i + 3] for i in range(0, len(row), 3 * k)))
        return Image(W, H, b"".join(rows))

    def point(self, x, y):
        k, left, top = self.fit()
        self.xdo("mousemove", "--window", self.drawing, left + k * x + k // 2, top + k * y + k // 2)
        self.pointer = (x, y)
        time.sleep(0.05)


# start_level and the other shared steps start their game through this name.
wingless_e2e.Game = FullScreenGame


def start_window_manager(case):
    log = open(os.path.join(case.dir, "openbox.log"), "wb")
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=dict(case.x.env, HOME=case.dir), stdout=log,
                          stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, preexec_fn=die_with_driver)
    STARTED.append(wm)
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        r = run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture=True, env=case.x.env, check=False)
        if re.search(rb"window id # 0x[0-9a-f]+", r.stdout):
            break
        if wm.poll() is not None:
            raise CheckFailed("openbox ended with status %d" % wm.returncode)
        time.sleep(0.1)
    else:
        raise CheckFailed("openbox did not take the screen within 15 s")
    wait_managing(case, wm)


def client_list(env, prop="_NET_CLIENT_LIST"):
    """The windows the window manager manages, as it lists them on the root (prop)."""
    r = run(["xprop", "-root", prop], capture=True, env=env)
    return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", r.stdout.decode())]


def wait_managing(case, wm):
    """Openbox names itself on the screen before its event loop runs, and a window mapped in
    between can be dropped, never managed: the game then waits for ever for its window to show.
    A small window is shown until one is managed, a new one each time one was not within 3 s,
    and closed again before the game starts."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        probe = subprocess.Popen(["xmessage", "-name", "wm-probe", "openbox probe"], env=case.x.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 stdin=subprocess.DEVNULL, preexec_fn=die_with_driver)
        STARTED.append(probe)
        managed = False
        given_up = min(deadline, time.monotonic() + 3)
        while not managed and time.monotonic() < given_up:
            if wm.poll() is not None:
                raise CheckFailed("openbox ended with status %d" % wm.returncode)
            time.sleep(0.1)
            mine = set(find_windows(case.x.env, "--classname", "^wm-probe$"))
            managed = bool(mine & set(client_list(case.x.env)))
        end_process(probe)
        if managed:
            # The game's windows must be the only ones the tests find and stack.
            while mine & set(client_list(case.x.env)):
                if time.monotonic() >= deadline:
                    raise CheckFailed("openbox still lists its probe window after 60 s")
                time.sleep(0.1)
            return
    raise CheckFailed("openbox managed no window within 60 s")


def switch_to_full_screen(game, options):
    def switched(shot):
        return menu_is(options)(shot) if game.full_screen() else "the frame still in the window"

    def unswitched(shot):
        return menu_is(options)(shot) if not game.full_screen() else "the frame full screen"

    press_once(game, "Return", "'Fullscreen': full screen", switched, unswitched, hold=Menu.HOLD, timeout=6.0)


def stacking(game):
    """The managed windows, bottom to top, as the window manager stacks them."""
    return client_list(game.x.env, "_NET_CLIENT_LIST_STACKING")


def case_death_in_full_screen(case, pics):
    start_window_manager(case)
    game, (fx, fy), _, objects = start_level(case, pics, levels={"Level1.kmp": PIT_LEVEL})
    menu = Menu(game)
    switch_to_full_screen(game, menu.go("options", 0))
    main_page = menu.go("main", 0)
    press_once(game, "Return", "'Continue'", lambda shot: None if pause_rows(shot) is None else "a pause box",
               menu_is(main_page), hold=Menu.HOLD)

    box = hold_until_message(game, "Right")
    if game.full_screen():
        raise CheckFailed("the box is open while the frame is full screen, over it")
    order = stacking(game)
    if box not in order or game.window in order and order.index(box) < order.index(game.window):
        raise CheckFailed("the box %d is not above the game's window %d: stacking %s" % (box, game.window, order))
    if message_text(game, box) != "Game Over":
        raise CheckFailed("message box says %r, expected 'Game Over'" % message_text(game, box))
    # Behind the box, the window shows the play as it was, not a black picture; the ground
    # under the start is the play's own.
    behind = Game.shot(game)
    ground = pics["dirt_ground"]
    if not find_sprite(behind, ground, (0, 448, 0, 448), share=0.6):
        black = sum(1 for i in range(0, len(behind.data), 3) if behind.data[i:i + 3] == bytes(3))
        raise CheckFailed("behind the box the window does not show the play: no ground at (0,448); "
                          "%d of its %d pixels are black" % (black, W * H))
    close_message_box(game, box)

    deadline = time.monotonic() + 10
    while not game.full_screen():
        game.require_running()
        if time.monotonic() >= deadline:
            raise CheckFailed("full screen did not come back after the box")
        time.sleep(0.1)
    # The window manager may still be placing the full-screen window when the pointer is moved,
    # leaving it somewhere else in the picture: moving it to the same place again is harmless.
    for attempt in range(3):
        game.point(8, 8)
        try:
            at = wait_at_rest(game, pics, objects, "the fly back at the start in full screen")
            break
        except CheckFailed as e:
            if attempt == 2 or "the scene" not in str(e):
                raise
    if at != (fx, fy):
        raise CheckFailed("after the death the fly rests at %s, not at its start %s" % (at, (fx, fy)))

    # No window is given the focus: the keyboard and the pointer are the game's again.
    fly = pics["fly_stand"]

    def walked(shot):
        where = find_sprite(shot, fly, (0, fy, W, fy), share=0.6)
        if not where or min(x for x, _ in where) <= fx + 10:
            return "the fly standing right of x %d: found at %s" % (fx + 10, where)
        return None

    act_once(game, lambda: game.xdo("keydown", "Right", "sleep", "0.25", "keyup", "Right"),
             "the fly walked on after the box", walked, fly_at(pics, fx, fy))
    game.point(300, 100)
    cursor = pics["mouse_cursor"]
    wait_for(game, "the pointer drawn where it was moved",
             lambda shot: None if find_sprite(shot, cursor, (300, 100, 300, 100)) else "no pointer at (300,100)")
    close_to_exit(game, "the close button in full screen after a death")


def scaled_exactly(full, k, left, top):
    """None when the screenshot is black outside the k-times picture at (left, top), and each
    pixel of the picture a k x k square; else what is wrong."""
    black_row = bytes(3 * full.w)
    for y in list(range(top)) + list(range(top + H * k, full.h)):
        if full.data[3 * y * full.w:3 * (y + 1) * full.w] != black_row:
            return "row %d outside the picture is not black" % y
    for y in range(top, top + H * k):
        row = full.data[3 * y * full.w:3 * (y + 1) * full.w]
        if row[:3 * left] != black_row[:3 * left] or row[3 * (left + W * k):] != black_row[3 * (left + W * k):]:
            return "row %d is not black beside the picture" % y
        if (y - top) % k == 0:
            first = row
            pixels = [row[3 * (left + k * x):3 * (left + k * x) + 3] for x in range(W)]
            if row[3 * left:3 * (left + W * k)] != b"".join(p * k for p in pixels):
                return "row %d: the pixels are not %d wide" % (y, k)
        elif row != first:
            return "row %d differs from the row above it in the same square" % y
    return None


def case_scaled_full_screen(case, pics):
    start_window_manager(case)
    game, _, _, objects = start_level(case, pics)
    menu = Menu(game)
    options = menu.go("options", 0)
    switch_to_full_screen(game, options)

    k, left, top = game.fit()
    sw, sh = case.args.screen
    if game.geometry(game.drawing)[2:] != (sw, sh) or (k, left, top) != (2, (sw - 2 * W) // 2, (sh - 2 * H) // 2):
        raise CheckFailed("full screen on %dx%d: the drawing is %s, the picture at %s, expected scale 2 centred" %
                          (sw, sh, game.geometry(game.drawing), (k, left, top)))
    problem = scaled_exactly(game.full_shot(), k, left, top)
    if problem:
        raise CheckFailed("the full-screen picture: %s" % problem)

    # Back to the title (Continue, then ESC: the fewest steps), where the pointer finds Play at
    # its scaled place and a click there plays.
    main_page = menu.go("main", 0)
    press_once(game, "Return", "'Continue'", lambda shot: None if pause_rows(shot) is None else "a pause box",
               menu_is(main_page), hold=Menu.HOLD)
    press_once(game, "Escape", "ESC to the title",
               lambda shot: None if shot.get(5, H - 5) == (255, 255, 255) else "not the title",
               lambda shot: None if shot.get(5, H - 5) != (255, 255, 255) else "the title")
    game.point(150, 220)
    expect_frame(game, pics, "the title with Play lit, scaled", title_frame(pics, play_lit=True))
    problem = scaled_exactly(case.last_shot, k, left, top)
    if problem:
        raise CheckFailed("the scaled title: %s" % problem)
    save_png(case.last_shot, os.path.join(case.dir, "scaled-title.png"))
    act_once(game, lambda: game.click(*game.pointer), "Play clicked in the scaled picture",
             lambda shot: "still the title" if shot.get(5, H - 5) == (255, 255, 255) else None,
             shows(game, pics, title_frame(pics, play_lit=True)), spots=[(190, 225), (150, 220)])
    game.point(8, 8)
    wait_at_rest(game, pics, objects, "the fly at rest on level 1, scaled")
    close_to_exit(game, "the close button in scaled full screen")


CASES = {
    "death_in_full_screen": case_death_in_full_screen,
    "scaled_full_screen": case_scaled_full_screen,
}


def screen_size(text):
    w, h = text.lower().split("x")
    return int(w), int(h)


def arguments(ap):
    wingless_e2e.arguments(ap)
    ap.add_argument("--screen", type=screen_size, default=(1024, 768), help="the X screen's size, WxH")


if __name__ == "__main__":
    main(CASES, arguments, tools=("xprop", "xmessage", "openbox"),
         xserver_options=lambda args: ("-screen", "0", "%dx%dx24" % args.screen))
