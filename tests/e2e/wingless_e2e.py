#!/usr/bin/env python3
"""Plays the real game in a private X server (Xvfb) as a person would: real key presses and
pointer moves (xdotool), real screenshots (ImageMagick's import), real message boxes (xmessage).

    wingless_e2e.py --game BUILD/wingless --content BUILD/content --work DIR [CASE ...]

Each case starts the game in a scratch copy of the content directory. Expected pixels come from
the shipped pictures themselves (the archive is unpacked with the library's `dat` tool), so the
checks follow the art. Every wait is bounded; every process started here is ended by its id on
the way out; a failure names the last screenshot.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import time

MAGENTA = (255, 0, 255)
WHITE = (255, 255, 255)
PAUSE_BOX = (128, 255, 167)
PAUSE_TEXT = (0, 167, 255)
PAUSE_HIGHLIGHT = (96, 96, 96)
SCREEN_W, SCREEN_H = 640, 480

# Sprites of the object types, as the level set binds them.
TYPE_SPRITES = {1: "wood_crate", 2: "dirt_ground", 3: "gold_key", 4: "grass_platform",
                5: "goal", 7: "sign"}
OBJ_ROBOT = 6


class CheckFailed(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# Pictures

class Image:
    def __init__(self, w, h, data=None, fill=(0, 0, 0)):
        self.w, self.h = w, h
        self.data = bytearray(data) if data is not None else bytearray(bytes(fill) * (w * h))

    def get(self, x, y):
        i = 3 * (y * self.w + x)
        return (self.data[i], self.data[i + 1], self.data[i + 2])

    def put(self, x, y, c):
        i = 3 * (y * self.w + x)
        self.data[i:i + 3] = bytes(c)

    def draw_masked(self, src, x0, y0):
        for y in range(src.h):
            ty = y0 + y
            if ty < 0 or ty >= self.h:
                continue
            for x in range(src.w):
                tx = x0 + x
                if tx < 0 or tx >= self.w:
                    continue
                c = src.get(x, y)
                if c != MAGENTA:
                    self.put(tx, ty, c)

    def save_ppm(self, path):
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (self.w, self.h))
            f.write(self.data)


def parse_ppm(raw):
    # P6, maxval 255: header fields split by whitespace, comments allowed.
    fields, pos = [], 0
    while len(fields) < 4:
        while raw[pos:pos + 1].isspace():
            pos += 1
        if raw[pos:pos + 1] == b"#":
            pos = raw.index(b"\n", pos) + 1
            continue
        end = pos
        while not raw[end:end + 1].isspace():
            end += 1
        fields.append(raw[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise CheckFailed("unexpected picture format from ImageMagick: %r" % fields)
    w, h = int(fields[1]), int(fields[2])
    pos += 1
    return Image(w, h, raw[pos:pos + 3 * w * h])


def load_picture(path):
    raw = run(["convert", path, "-depth", "8", "ppm:-"], capture=True).stdout
    return parse_ppm(raw)


def save_png(img, path):
    ppm = path[:-4] + ".ppm"
    img.save_ppm(ppm)
    run(["convert", ppm, path])
    os.unlink(ppm)


class Pictures:
    """The game's pictures: the archive unpacked with `dat`, and the four loose bitmaps."""

    def __init__(self, content, work):
        out = os.path.join(work, "pictures")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        run(["dat", "-e", "-o", out + "/", os.path.join(content, "datafile.dat"), "*"],
            stdin=subprocess.DEVNULL, capture=True, timeout=60)
        self.dir = out
        self.content = content
        self.cache = {}

    def __getitem__(self, name):
        if name not in self.cache:
            loose = os.path.join(self.content, name + ".bmp")
            packed = os.path.join(self.dir, name + ".bmp")
            path = packed if os.path.exists(packed) else loose
            if name in ("goal", "sign", "textbox2", "instructions"):
                path = loose
            self.cache[name] = load_picture(path)
        return self.cache[name]


# ---------------------------------------------------------------------------------------------
# Processes

STARTED = []  # every process started here, ended by its id on the way out


def run(cmd, capture=False, timeout=20, check=True, env=None, stdin=None):
    r = subprocess.run(cmd, stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                       stderr=subprocess.PIPE, timeout=timeout, env=env, stdin=stdin)
    if check and r.returncode != 0:
        raise CheckFailed("%s failed (%d): %s" % (" ".join(cmd), r.returncode,
                                                   r.stderr.decode(errors="replace").strip()))
    return r


def die_with_driver():
    # Runs in the child before exec: if this driver is killed outright (a test timeout), the
    # kernel ends the child too, so no X server or game outlives the run.
    import ctypes
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def end_process(p, grace=2.0):
    if p.poll() is not None:
        return
    p.terminate()
    try:
        p.wait(grace)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait(5)


def end_all():
    for p in reversed(STARTED):
        try:
            end_process(p)
        except OSError:
            pass
    STARTED.clear()


def on_signal(signum, _frame):
    end_all()
    sys.exit(128 + signum)


class XServer:
    def __init__(self, log):
        r, w = os.pipe()
        self.log = open(log, "wb")
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             "-noreset"], pass_fds=(w,), stdout=self.log, stderr=subprocess.STDOUT,
            preexec_fn=die_with_driver)
        STARTED.append(self.proc)
        os.close(w)
        number = wait_for_fd_line(r, 15)
        os.close(r)
        if not number:
            raise CheckFailed("Xvfb did not start (see %s)" % log)
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display)


def wait_for_fd_line(fd, timeout):
    import select
    deadline, buf = time.monotonic() + timeout, b""
    while time.monotonic() < deadline and not buf.endswith(b"\n"):
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            chunk = os.read(fd, 64)
            if not chunk:
                break
            buf += chunk
    return buf.decode().strip()


# ---------------------------------------------------------------------------------------------
# The game in its window

class Game:
    def __init__(self, case, x, removed=(), broken=None):
        self.case, self.x = case, x
        self.dir = os.path.join(case.dir, "content")
        shutil.rmtree(self.dir, ignore_errors=True)
        shutil.copytree(case.content, self.dir)
        for name in removed:
            os.unlink(os.path.join(self.dir, name))
        for name, damage in (broken or {}).items():
            damage(os.path.join(self.dir, name))
        self.out = open(os.path.join(case.dir, "game.out"), "wb")
        self.err_path = os.path.join(case.dir, "game.err")
        self.err = open(self.err_path, "wb")
        self.started = time.monotonic()
        self.proc = subprocess.Popen([case.game], cwd=self.dir, env=x.env, stdout=self.out,
                                     stderr=self.err, stdin=subprocess.DEVNULL,
                                     preexec_fn=die_with_driver)
        STARTED.append(self.proc)
        self.window = None

    def xdo(self, *args, capture=False, check=True):
        return run(["xdotool"] + [str(a) for a in args], capture=capture, env=self.x.env,
                   check=check, timeout=10)

    def find_windows(self, *how):
        r = self.xdo("search", *how, capture=True, check=False)
        return [int(w) for w in r.stdout.split()]

    def wait_window(self, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.require_running()
            found = self.find_windows("--onlyvisible", "--class", "allegro")
            if found:
                self.window = found[-1]
                self.drawing = self.children(self.window)[0]
                self.calibrate_pointer()
                return self.window
            time.sleep(0.1)
        raise CheckFailed("the game window did not appear within %d s" % timeout)

    def require_running(self):
        if self.proc.poll() is not None:
            raise CheckFailed("the game ended early with status %d; stderr: %s" %
                              (self.proc.returncode, self.stderr_text()))

    def stderr_text(self):
        self.err.flush()
        with open(self.err_path, "rb") as f:
            return f.read().decode(errors="replace").strip()

    def children(self, window):
        r = run(["xwininfo", "-children", "-id", str(window)], capture=True, env=self.x.env)
        return [int(w, 16) for w in re.findall(r"^\s+(0x[0-9a-f]+)", r.stdout.decode(), re.M)]

    def parent(self, window):
        r = run(["xwininfo", "-children", "-id", str(window)], capture=True, env=self.x.env)
        return int(re.search(r"Parent window id: (0x[0-9a-f]+)", r.stdout.decode()).group(1), 16)

    def geometry(self, window=None):
        r = run(["xwininfo", "-id", str(window or self.window)], capture=True, env=self.x.env)
        text = r.stdout.decode()
        get = lambda k: int(re.search(k + r":\s+(-?\d+)", text).group(1))
        return (get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"),
                get("Height"))

    def calibrate_pointer(self):
        # The library moves its pointer by the motion between pointer events, starting from the
        # window's centre; a sweep to the far corner and back to (0, 0) pins both ends to ours.
        for x, y in ((SCREEN_W // 2, SCREEN_H // 2), (SCREEN_W - 1, SCREEN_H - 1), (0, 0)):
            self.point(x, y)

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
        # Keys are read as held at each tick (30 a second): a tap shorter than a tick is missed.
        self.focus()
        self.xdo("keydown", name)
        time.sleep(seconds)
        self.xdo("keyup", name)

    def point(self, x, y):
        # No --sync: it waits for ever when the pointer is already there.
        self.xdo("mousemove", "--window", self.window, x, y)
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
        ax, ay, _, _ = self.geometry(self.drawing)
        raw = run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (SCREEN_W, SCREEN_H, ax, ay),
                   "+repage", "-depth", "8", "ppm:-"], capture=True, env=self.x.env).stdout
        img = parse_ppm(raw)
        self.case.last_shot = img
        return img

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
    """Takes screenshots until check(shot) returns None (met) or the time is up."""
    deadline = time.monotonic() + timeout
    problem = None
    while True:
        game.require_running()
        shot = game.shot()
        problem = check(shot)
        if problem is None:
            return shot
        if time.monotonic() >= deadline:
            raise CheckFailed("%s: not seen within %.0f s: %s" % (what, timeout, problem))
        time.sleep(0.15)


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
# The cases

class Case:
    def __init__(self, name, args):
        self.name = name
        self.game = args.game
        self.content = args.content
        self.dir = os.path.join(args.work, name)
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        self.last_shot = None


def case_no_display(case, _x, _pics):
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    r = subprocess.run([case.game], cwd=case.content, env=env, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=20)
    lines = r.stderr.decode(errors="replace").splitlines()
    if r.returncode != 1:
        raise CheckFailed("exit status %d without a display, expected 1 (a negative one is a "
                          "signal)" % r.returncode)
    if len(lines) != 1 or not lines[0].strip():
        raise CheckFailed("expected one line on stderr, got %r" % lines)
    if r.stdout:
        raise CheckFailed("unexpected output on stdout: %r" % r.stdout)


def start_on_title(case, x, pics):
    game = Game(case, x)
    game.wait_window()
    game.focus()
    game.point(600, 420)
    expect_frame(game, pics, "the title screen", title_frame(pics))
    return game


def case_quit_on_title(case, x, pics):
    game = start_on_title(case, x, pics)
    game.hold_key("q")
    expect_exit(game, 0, "Q on the title")


def case_title_and_help(case, x, pics):
    game = start_on_title(case, x, pics)
    game.point(150, 220)
    expect_frame(game, pics, "Play highlighted under the pointer", title_frame(pics, play_lit=True))
    # The button's edge counts: one pixel beyond its picture is still over it.
    game.point(220, 240)
    expect_frame(game, pics, "Play highlighted at its far edge", title_frame(pics, play_lit=True))
    game.point(150, 280)
    expect_frame(game, pics, "Help highlighted under the pointer", title_frame(pics, help_lit=True))
    game.click(150, 280)
    game.point(300, 300)
    expect_frame(game, pics, "the help screen", help_frame(pics))
    b = pics["btn_play1"]
    game.point(SCREEN_W - b.w + 10, SCREEN_H - b.h + 10)
    expect_frame(game, pics, "the help screen's Play highlighted", help_frame(pics, play_lit=True))
    game.point(300, 300)
    game.hold_key("q")
    expect_exit(game, 0, "Q on the help screen")


def start_level1(case, x, pics):
    game = start_on_title(case, x, pics)
    game.click(150, 220)
    game.point(8, 8)  # out of the way, over the sky
    main, objects = read_level(os.path.join(case.content, "Level1.kmp"))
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
        return None

    shot = wait_for(game, "the fly at rest on level 1", at_rest, timeout=8)
    fx, fy = state["at"]
    if fy <= main.get("playery", 0):
        raise CheckFailed("the fly rests at y %d, not below its start y %d" % (fy, main.get("playery")))
    under = [o for o in objects if o.get("solid") == 1 and o["x"] < fx + fly.w and fx < o["x"] + o["w"]]
    if not any(o["y"] == fy + fly.h for o in under):
        raise CheckFailed("the fly rests at (%d,%d), not on top of the ground under it" % (fx, fy))
    expected = with_pointer(pics, scene, (8, 8))
    diff = differences(shot, expected, skip + [(fx, fy, fly.w, fly.h)])
    if diff:
        px, py, got, want = diff[0]
        raise CheckFailed("play screen of level 1: %d pixels differ, first at (%d,%d): %s instead "
                          "of %s" % (len(diff), px, py, got, want))
    return game, (fx, fy), fly


def case_play_pause_quit(case, x, pics):
    game, (fx, fy), fly = start_level1(case, x, pics)

    def walked(shot):
        where = find_sprite(shot, fly, (0, fy, SCREEN_W, fy), share=0.6)
        if not where or min(wx for wx, _ in where) <= fx + 10:
            return "the fly standing right of x %d: found at %s" % (fx + 10, where)
        return None

    press_until(game, "Right", 0.25, "the fly walked right", walked)
    menu = open_pause_menu(game)
    main_rows = menu["rows"]
    # Down three times walks to "Quit Game"; ENTER opens the quit page, whose first item is it.
    for row in (1, 2, 3):
        menu = menu_key(game, "Down", lambda m, r=row: m["lit"] == [r] and len(m["rows"]) == 4,
                        "highlight on row %d of the main page" % row)
    menu_key(game, "Return", lambda m: len(m["rows"]) == 2 and m["lit"] == [0]
             and m["rows"][0] == main_rows[3], "the quit page, 'Quit Game' highlighted")
    game.hold_key("Return", 0.1)
    expect_exit(game, 0, "'Quit Game'")


def press_until(game, key, seconds, what, check):
    """Holds a key until check sees its effect; a press the game missed (a busy machine can
    stall the loop past a short press) is made again, at most three times in all."""
    for attempt in range(3):
        game.hold_key(key, seconds)
        try:
            return wait_for(game, what, check, timeout=2.0 if attempt < 2 else 6.0)
        except CheckFailed:
            if attempt == 2:
                raise


def open_pause_menu(game):
    menu = {}

    def shown(shot):
        seen = pause_rows(shot)
        if seen is None:
            return "no pause box"
        rows, lit = seen
        if len(rows) != 4 or lit != [0]:
            return "rows %s, highlight %s" % (sorted(rows), lit)
        menu.update(rows=rows, lit=lit)
        return None

    press_until(game, "p", 0.1, "the pause menu's main page", shown)
    return menu


def menu_now(game):
    seen = pause_rows(game.shot())
    return None if seen is None else (sorted(seen[0].items()), seen[1])


def menu_key(game, key, want, what):
    """Presses a menu key (held shorter than the menu's 5-tick repeat) until the menu shows what
    is wanted. A press the game missed leaves the menu as it was and is repeated; any other
    change fails at once, so a key is never taken twice."""
    before = menu_now(game)
    for attempt in range(3):
        time.sleep(0.25)  # the menu takes a key once every 5 ticks
        game.hold_key(key, 0.1)
        menu = {}

        def check(shot):
            seen = pause_rows(shot)
            if seen is None:
                return "no pause box"
            menu.update(rows=seen[0], lit=seen[1])
            return None if want(menu) else "rows %s, highlight %s" % (sorted(menu["rows"]), menu["lit"])

        try:
            return wait_for(game, what, check, timeout=1.5) and menu
        except CheckFailed:
            if attempt == 2 or menu_now(game) != before:
                raise
    raise CheckFailed(what)


def case_fullscreen_twice(case, x, pics):
    game, _, _ = start_level1(case, x, pics)
    menu = open_pause_menu(game)
    main_rows = menu["rows"]
    menu_key(game, "Down", lambda m: m["lit"] == [1] and len(m["rows"]) == 4, "'Options' highlighted")
    options = menu_key(game, "Return", lambda m: len(m["rows"]) == 2 and m["lit"] == [0]
                       and m["rows"][0] not in main_rows.values()
                       and text_width(m["rows"][0]) > text_width(main_rows[3]),
                       "the options page, 'Fullscreen' highlighted")
    root = int(re.search(r"Window id: (0x[0-9a-f]+)", run(["xwininfo", "-root"], capture=True,
                         env=game.x.env).stdout.decode()).group(1), 16)
    for n in (1, 2):
        time.sleep(0.25)
        game.hold_key("Return", 0.1)

        def switched(shot):
            seen = pause_rows(shot)
            top = game.parent(game.drawing)
            in_window = top == game.window
            if in_window == (n == 1):
                return "the frame still %s" % ("in the window" if in_window else "full screen")
            if seen is None or seen[0] != options["rows"] or seen[1] != [0]:
                return "the options page not shown with 'Fullscreen' highlighted"
            if n == 2:
                visible = game.find_windows("--onlyvisible", "--class", "allegro")
                if visible != [game.window] or game.geometry()[2:] != (SCREEN_W, SCREEN_H):
                    return "visible game windows %s, not the 640x480 window %d" % (visible, game.window)
            return None

        wait_for(game, "'Fullscreen' #%d: %s, on the options page" %
                 (n, "full screen" if n == 1 else "back in the window"), switched)
        if n == 1:
            cover = game.parent(game.drawing)
            if game.parent(cover) != root or game.geometry(cover)[2:] != game.geometry(root)[2:]:
                raise CheckFailed("full screen: the frame is not in a window covering the screen")
    game.focus()
    # Back to the main page, then quit as a person would.
    menu_key(game, "Down", lambda m: m["lit"] == [1] and len(m["rows"]) == 2, "'Back' highlighted")
    menu_key(game, "Return", lambda m: len(m["rows"]) == 4 and m["lit"] == [0], "the main page")
    for row in (1, 2, 3):
        menu_key(game, "Down", lambda m, r=row: m["lit"] == [r], "row %d highlighted" % row)
    menu_key(game, "Return", lambda m: len(m["rows"]) == 2 and m["rows"][0] == main_rows[3],
             "the quit page")
    game.hold_key("Return", 0.1)
    expect_exit(game, 0, "'Quit Game' after the full-screen switches")


def case_missing_level1(case, x, pics):
    game = Game(case, x, removed=["Level1.kmp"])
    expect_message(game, "Error loading level 1!")
    game.wait_window()
    game.focus()
    game.point(600, 420)
    expect_frame(game, pics, "the title screen after the message", title_frame(pics))
    game.hold_key("q")
    expect_exit(game, 0, "Q on the title")


def missing_file_case(removed, text):
    def case_fn(case, x, _pics):
        game = Game(case, x, removed=[removed])
        expect_message(game, text)
        expect_exit(game, 1, "without " + removed)
    return case_fn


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


def case_archive_without_names(case, x, _pics):
    game = Game(case, x, broken={"datafile.dat": pictures_one_level_down})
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
    def case_fn(case, x, _pics):
        game = Game(case, x, broken={name: damage})
        expect_message(game, text)
        expect_exit(game, 1, "with a broken " + name)
    return case_fn


CASES = {
    "no_display": case_no_display,
    "quit_on_title": case_quit_on_title,
    "title_and_help": case_title_and_help,
    "play_pause_quit": case_play_pause_quit,
    "fullscreen_twice": case_fullscreen_twice,
    "missing_level1": case_missing_level1,
    "missing_level3": missing_file_case("Level3.kmp", "Error loading level 3!"),
    "missing_sign": missing_file_case("sign.bmp", "ERROR:\nUnable to load sign.bmp"),
    "archive_cut_in_half": broken_file_case("datafile.dat", cut_in_half, "Unable to load 'datafile.dat'."),
    "archive_without_names": case_archive_without_names,
    "bitmap_a_fifo": broken_file_case("instructions.bmp", fifo_instead, "ERROR:\nUnable to load instructions.bmp"),
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--game", required=True)
    ap.add_argument("--content", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("cases", nargs="*")
    args = ap.parse_args()
    args.game, args.content, args.work = (os.path.abspath(p) for p in (args.game, args.content, args.work))
    names = args.cases or list(CASES)
    for n in names:
        if n not in CASES:
            print("unknown case %s; cases: %s" % (n, " ".join(CASES)), file=sys.stderr)
            return 2
    missing = [t for t in ("Xvfb", "xdotool", "xprop", "xwininfo", "xmessage", "import", "convert",
                           "dat") if shutil.which(t) is None]
    if missing:
        print("missing tools: %s (scripts/setup.sh installs them)" % " ".join(missing), file=sys.stderr)
        return 1

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    os.makedirs(args.work, exist_ok=True)
    failed = []
    x = None
    try:
        pics = Pictures(args.content, args.work)
        x = XServer(os.path.join(args.work, "xvfb.log"))
        for n in names:
            case = Case(n, args)
            began = time.monotonic()
            try:
                CASES[n](case, x, pics)
                print("ok   %-18s %.1f s" % (n, time.monotonic() - began))
            except (CheckFailed, subprocess.TimeoutExpired) as e:
                failed.append(n)
                where = ""
                if case.last_shot is not None:
                    path = os.path.join(case.dir, "last-screenshot.png")
                    save_png(case.last_shot, path)
                    where = "\n     last screenshot: %s" % path
                print("FAIL %-18s %s%s\n     game output: %s" % (n, e, where, case.dir))
            finally:
                for p in list(STARTED):
                    if x is None or p is not x.proc:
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
