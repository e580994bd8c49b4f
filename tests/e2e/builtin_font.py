#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Text as the library's built-in 8x8 font draws it (the editor's status lines), drawn by the
library itself without a display:

    builtin_font.py TEXT     prints 8 rows of '#' and '.', 8 columns a character

It runs as a program of its own: the library puts its own signal handlers in place of the
caller's. `rows(text)` runs it.
"""

import ctypes
import subprocess
import sys


def rows(text):
    """The 8 rows of the text, each a string of '#' (drawn) and '.' (left alone)."""
    r = subprocess.run([sys.executable, __file__, text], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=60, check=False)
    out = r.stdout.decode().split()
    if r.returncode != 0 or len(out) != 8:
        raise RuntimeError("builtin_font.py %r failed (%d): %s" % (text, r.returncode, r.stderr.decode(errors="replace")))
    return out


def draw(text):
    a = ctypes.CDLL("liballeg.so.4.4")
    # The library's exit function is asked for its atexit; it has nothing to clean up here.
    no_atexit = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)(lambda f: 0)
    errno = ctypes.c_int(0)
    a.install_allegro.argtypes = [ctypes.c_int, ctypes.POINTER(ctypes.c_int), ctypes.c_void_p]
    if a.install_allegro(int.from_bytes(b"NONE", "big"), ctypes.byref(errno), ctypes.cast(no_atexit, ctypes.c_void_p)):
        raise RuntimeError("install_allegro(SYSTEM_NONE) failed")
    a.set_color_depth(8)
    a.create_bitmap.restype = ctypes.c_void_p
    a.create_bitmap.argtypes = [ctypes.c_int, ctypes.c_int]
    a.clear_to_color.argtypes = [ctypes.c_void_p, ctypes.c_int]
    a.textout_ex.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_int,
                             ctypes.c_int, ctypes.c_int]
    a.getpixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    raw = text.encode("ascii")
    bmp = a.create_bitmap(8 * len(raw), 8)
    a.clear_to_color(bmp, 0)
    a.textout_ex(bmp, ctypes.c_void_p.in_dll(a, "font"), raw, 0, 0, 1, -1)
    return ["".join("#" if a.getpixel(bmp, x, y) else "." for x in range(8 * len(raw))) for y in range(8)]


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print("usage: builtin_font.py TEXT", file=sys.stderr)
        sys.exit(2)
    print("\n".join(draw(sys.argv[1])))
