# SPDX-License-Identifier: MIT
"""What the real-window tests share: the runner, pictures as the screen and the game's files
show them, the processes they start (each ended by its id on the way out), a private X server,
its windows, and the close message a window manager sends.

A test file only declares its cases, by name, and hands them to the runner:

    from xharness import CheckFailed, main

    def case_title(case, pics):
        # case.dir: the case's own directory, emptied first; case.content: a copy of the content
        # there; case.args: the command line; case.x: the X server; pics: the shipped pictures.
        if problem_seen:
            raise CheckFailed("what was expected, and what was seen")

    CASES = {"title": case_title}  # a run without case names runs them all, in this order

    def arguments(ap):             # the file's own options, beside --content and --work
        ap.add_argument("--game", required=True, type=os.path.abspath)

    if __name__ == "__main__":
        main(CASES, arguments, tools=("xmessage",), xserver_options=())

Its command line is `FILE.py --content DIR --work DIR [its options] [CASE ...]`. All cases share
one X server; what a case started is ended after it. A case fails by raising: the report names
the steps that led there, the case's files and its last screenshot (every shot taken through
`screenshot` counts). The exit status is CTest's verdict: 0 passed, 1 a case or the set-up
failed, 2 a bad command line, 128+N ended by signal N. In CMake each case is a test of its own,
the case's name last on its command line, labelled e2e and holding the RESOURCE_LOCK
wingless_e2e (see tests/e2e.cmake).
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import traceback

MAGENTA = (255, 0, 255)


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

    def crop(self, x0, y0, w, h):
        rows = [self.data[3 * ((y0 + y) * self.w + x0):3 * ((y0 + y) * self.w + x0 + w)] for y in range(h)]
        return Image(w, h, b"".join(rows))

    def count(self, color, area):
        x0, y0, x1, y1 = area
        return sum(1 for y in range(y0, y1) for x in range(x0, x1) if self.get(x, y) == color)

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


def run(cmd, capture=False, timeout=60, check=True, env=None, stdin=None, cwd=None):
    r = subprocess.run(cmd, stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                       stderr=subprocess.PIPE, timeout=timeout, env=env, stdin=stdin, cwd=cwd)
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


def end_all(keep=None):
    """Ends every process started here but the one to keep."""
    for p in reversed(STARTED):
        if p is not keep:
            try:
                end_process(p)
            except OSError:
                pass
    STARTED[:] = [p for p in STARTED if p is keep]


def on_signal(signum, _frame):
    end_all()
    sys.exit(128 + signum)


class XServer:
    def __init__(self, log, options=()):
        r, w = os.pipe()
        self.log = open(log, "wb")
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             "-noreset", *options], pass_fds=(w,), stdout=self.log, stderr=subprocess.STDOUT,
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


def wait_until_shown(program, what, check, timeout, pause=0.15):
    """Takes screenshots of the program until check(shot) returns None (met) or the time is up;
    the program must keep running meanwhile."""
    deadline = time.monotonic() + timeout
    while True:
        program.require_running()
        shot = program.shot()
        problem = check(shot)
        if problem is None:
            return shot
        if time.monotonic() >= deadline:
            raise CheckFailed("%s: not seen within %.0f s: %s" % (what, timeout, problem))
        time.sleep(pause)


# ---------------------------------------------------------------------------------------------
# Windows

def find_windows(env, *how):
    """The windows xdotool's search finds (its arguments), oldest first."""
    r = run(["xdotool", "search", *how], capture=True, env=env, check=False, timeout=10)
    return [int(w) for w in r.stdout.split()]


def children(env, window):
    r = run(["xwininfo", "-children", "-id", str(window)], capture=True, env=env)
    return [int(w, 16) for w in re.findall(r"^\s+(0x[0-9a-f]+)", r.stdout.decode(), re.M)]


def geometry(env, window):
    """The window's place on the screen and its size: (x, y, w, h)."""
    text = run(["xwininfo", "-id", str(window)], capture=True, env=env).stdout.decode()
    get = lambda k: int(re.search(k + r":\s+(-?\d+)", text).group(1))
    return (get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"), get("Height"))


def screenshot(case, window, w, h):
    """What the screen shows in a w x h area from the window's top-left corner (a box over it
    shows too); kept as the case's last screenshot."""
    ax, ay, _, _ = geometry(case.x.env, window)
    raw = run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, ax, ay), "+repage",
               "-depth", "8", "ppm:-"], capture=True, env=case.x.env).stdout
    case.last_shot = parse_ppm(raw)
    return case.last_shot


def pin_pointer(program, w, h):
    # The library moves its pointer by the motion between pointer events, starting from the
    # window's centre: a sweep to the far corner and back to (0, 0) pins both ends to ours.
    for x, y in ((w // 2, h // 2), (w - 1, h - 1), (0, 0)):
        program.point(x, y)


def send_delete_window(display, window):
    """The ClientMessage a window manager sends for the close button."""
    send_wm_protocol(display, window, b"WM_DELETE_WINDOW")


def send_wm_protocol(display, window, protocol):
    """A few lines of Xlib: a window manager's WM_PROTOCOLS message (WM_DELETE_WINDOW for the
    close button, WM_TAKE_FOCUS for a click that makes a window the active one)."""
    import ctypes
    from ctypes import c_char_p, c_int, c_long, c_ulong, c_void_p

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int),
                    ("display", c_void_p), ("window", c_ulong), ("message_type", c_ulong),
                    ("format", c_int), ("data", c_long * 5)]

    class XEvent(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", c_long * 24)]

    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = c_void_p
    x11.XOpenDisplay.argtypes = [c_char_p]
    x11.XInternAtom.restype = c_ulong
    x11.XInternAtom.argtypes = [c_void_p, c_char_p, c_int]
    x11.XSendEvent.argtypes = [c_void_p, c_ulong, c_int, c_long, c_void_p]
    x11.XFlush.argtypes = [c_void_p]
    x11.XCloseDisplay.argtypes = [c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise CheckFailed("cannot open display %s" % display)
    try:
        ev = XEvent()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = window
        ev.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        ev.xclient.format = 32
        ev.xclient.data[0] = x11.XInternAtom(dpy, protocol, 0)
        ev.xclient.data[1] = 0  # CurrentTime
        if x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(ev)) == 0:
            raise CheckFailed("XSendEvent failed")
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


# ---------------------------------------------------------------------------------------------
# The runner

BASE_TOOLS = ("Xvfb", "xdotool", "xwininfo", "import", "convert", "dat")


class Case:
    """One run of a case: its directory, its copy of the content, its last screenshot."""

    def __init__(self, name, args, x):
        self.name, self.args, self.x = name, args, x
        self.dir = os.path.join(args.work, name)
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        self.content = os.path.join(self.dir, "content")
        shutil.copytree(args.content, self.content)
        self.last_shot = None


def main(cases, arguments=None, tools=(), xserver_options=()):
    """Runs the cases named on the command line (all of them if none) and exits with the status
    CTest reads. arguments(parser) adds the file's own options; tools are the programs it needs
    beyond the harness's; xserver_options go to Xvfb (or a function of the parsed command line
    giving them: a later `-screen 0 WxHxD` replaces the harness's own 1024x768)."""
    ap = argparse.ArgumentParser()
    ap.add_argument("--content", required=True, type=os.path.abspath, help="the built content directory")
    ap.add_argument("--work", required=True, type=os.path.abspath, help="where the cases keep their files")
    if arguments:
        arguments(ap)
    ap.add_argument("cases", nargs="*", metavar="CASE", help="of: " + " ".join(cases))
    args = ap.parse_args()
    unknown = [n for n in args.cases if n not in cases]
    if unknown:
        print("unknown cases %s; cases: %s" % (unknown, " ".join(cases)), file=sys.stderr)
        sys.exit(2)
    missing = [t for t in BASE_TOOLS + tuple(tools) if shutil.which(t) is None]
    if missing:
        print("missing tools: %s (scripts/setup.sh installs them)" % " ".join(missing), file=sys.stderr)
        sys.exit(1)
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    os.makedirs(args.work, exist_ok=True)
    failed = []
    try:
        pics = Pictures(args.content, args.work)
        options = xserver_options(args) if callable(xserver_options) else xserver_options
        x = XServer(os.path.join(args.work, "xvfb.log"), options=options)
        width = max(len(n) for n in cases)
        for name in args.cases or list(cases):
            if not run_case(cases[name], Case(name, args, x), pics, width):
                failed.append(name)
    except (CheckFailed, subprocess.TimeoutExpired) as e:
        print("FAIL setting up: %s" % e)
        sys.exit(1)
    finally:
        end_all()
    sys.exit(1 if failed else 0)


def run_case(fn, case, pics, width):
    began = time.monotonic()
    try:
        fn(case, pics)
        print("ok   %-*s %.1f s" % (width, case.name, time.monotonic() - began), flush=True)
        return True
    except Exception as e:  # a fault in a case fails it like a failed check: the others still run
        what = e if isinstance(e, (CheckFailed, subprocess.TimeoutExpired)) else "%s: %s" % (type(e).__name__, e)
        steps = " <- ".join("%s (%s:%d)" % (f.name, os.path.basename(f.filename), f.lineno)
                            for f in reversed(traceback.extract_tb(e.__traceback__)[1:]))
        shot = ""
        if case.last_shot is not None:
            shot = os.path.join(case.dir, "last-screenshot.png")
            save_png(case.last_shot, shot)
            shot = "\n     last screenshot: " + shot
        print("FAIL %-*s %s%s\n     at: %s\n     files: %s" % (width, case.name, what, shot, steps, case.dir),
              flush=True)
        return False
    finally:
        end_all(keep=case.x.proc)
