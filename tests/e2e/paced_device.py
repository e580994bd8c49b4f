# SPDX-License-Identifier: MIT
"""The paced sound device (bench/paced_sound.cpp) as the window tests and the sound bench use it:
a HOME whose .asoundrc makes ALSA's default device a file, the library preloaded into the game,
and its log read back; and keys pressed through the X server's test extension with the moment
each press reached the server.

Times are CLOCK_MONOTONIC nanoseconds, as the device logs them (time.monotonic_ns)."""

import ctypes
import os
import time

RATE_DEFAULT = 44100


class PacedLog:
    """The device's log: its writes (time, frames, when the first frame leaves, the first frame
    with signal or -1, frames queued before) and its underruns."""

    def __init__(self, path):
        self.path = path
        self.rate = RATE_DEFAULT
        self.buffer = self.period = None
        self.writes, self.underruns = [], []
        self._offset = 0

    def read(self):
        try:
            with open(self.path) as f:
                f.seek(self._offset)
                text = f.read()
        except FileNotFoundError:
            return self
        end = text.rfind("\n") + 1  # a line being written is read next time
        self._offset += len(text[:end].encode())
        for line in text[:end].splitlines():
            p = line.split()
            if p[0] == "#":
                self.rate, self.buffer, self.period = int(p[2]), int(p[4]), int(p[6])
            elif p[0] == "w":
                self.writes.append(tuple(int(v) for v in p[1:6]))
            elif p[0] == "u":
                self.underruns.append(int(p[1]))
        return self

    def first_signal_after(self, t):
        """When the first signal written after t leaves the device, or None."""
        for made, _frames, leaves, signal, _queued in self.read().writes:
            if made > t and signal >= 0:
                return leaves + signal * 1000000000 // self.rate
        return None

    def quiet_for(self, seconds):
        """Whether the device has sent only silence over the last `seconds`, and at least that
        much of it (a sound that came and went earlier does not count against it)."""
        since = time.monotonic_ns() - int(seconds * 1e9)
        later = [w for w in self.read().writes if w[0] > since]
        return sum(w[1] for w in later) >= self.rate * seconds * 0.9 and all(w[3] < 0 for w in later)


def device_env(env, home, shim, log, period=None, periods=None):
    """The game's environment: HOME with an .asoundrc sending ALSA's default device to
    home/out.raw, the paced device preloaded and logging to log."""
    os.makedirs(home, exist_ok=True)
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write('pcm.!default { type file; slave.pcm "null"; file "%s"; format "raw" }\n' % os.path.join(home, "out.raw"))
    env = dict(env, HOME=home, LD_PRELOAD=shim, WINGLESS_PACED_LOG=log)
    if period:
        env["WINGLESS_PACED_PERIOD"] = str(period)
    if periods:
        env["WINGLESS_PACED_PERIODS"] = str(periods)
    return env


class Keys:
    """Key presses through the X server's test extension (as xdotool makes them), each
    returning the moment the server had taken it."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display %s" % display)

    def _send(self, name, down):
        code = self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1 if down else 0, 0)
        self.x11.XSync(self.dpy, 0)
        return time.monotonic_ns()

    def down(self, name):
        return self._send(name, True)

    def up(self, name):
        return self._send(name, False)

    def close(self):
        self.x11.XCloseDisplay(self.dpy)
