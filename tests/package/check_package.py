#!/usr/bin/env python3
"""The Debian package: builds it with CPack, then checks what it holds and what it depends on,
or what lintian says of it.

    check_package.py build BUILD_DIR OUT_DIR     builds OUT_DIR/wingless_*_amd64.deb
    check_package.py contents OUT_DIR            its files, modes, control fields and Depends
    check_package.py lintian OUT_DIR             no error from lintian
"""

import glob
import os
import re
import shutil
import struct
import subprocess
import sys

ICON_SIZES = (32, 48, 128, 256)
CONTENT = ["datafile.dat", "sounds.dat", "goal.bmp", "sign.bmp", "textbox2.bmp", "instructions.bmp"] + \
          ["Level%d.kmp" % n for n in range(1, 9)]
# Every file of the package with its mode; directories are checked apart.
FILES = dict(
    [("./usr/games/wingless", "-rwxr-xr-x"),
     ("./usr/lib/games/wingless/wingless", "-rwxr-xr-x"),
     ("./usr/share/applications/wingless.desktop", "-rw-r--r--"),
     ("./usr/share/man/man6/wingless.6.gz", "-rw-r--r--"),
     ("./usr/share/doc/wingless/copyright", "-rw-r--r--"),
     ("./usr/share/doc/wingless/changelog.gz", "-rw-r--r--")] +
    [("./usr/share/games/wingless/" + f, "-rw-r--r--") for f in CONTENT] +
    [("./usr/share/icons/hicolor/%dx%d/apps/wingless.png" % (n, n), "-rw-r--r--") for n in ICON_SIZES])
# The runtime: the game library, the C and C++ libraries, and xmessage for the message boxes.
NEEDED = ["liballegro4.4", "libc6", "libstdc++6", "x11-utils"]


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


def run(cmd, **kw):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kw)
    if r.returncode != 0:
        fail("%s failed (%d):\n%s" % (" ".join(cmd), r.returncode, r.stdout.decode(errors="replace")))
    return r.stdout.decode(errors="replace")


def the_deb(out):
    debs = glob.glob(os.path.join(out, "wingless_*_amd64.deb"))
    if len(debs) != 1:
        fail("expected one wingless_VERSION_amd64.deb in %s, found %s" % (out, debs))
    return debs[0]


def build(build_dir, out):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    run(["cpack", "-G", "DEB", "--config", os.path.join(build_dir, "CPackConfig.cmake"), "-B", out],
        cwd=build_dir, timeout=600)
    print("built " + the_deb(out))


def contents(out):
    deb = the_deb(out)
    listing = run(["dpkg-deb", "-c", deb]).splitlines()
    seen, dirs = {}, []
    for line in listing:
        mode, owner, _size, _date, _time, path = line.split(None, 5)
        if owner != "root/root":
            fail("%s is owned by %s, not root/root" % (path, owner))
        if mode.startswith("d"):
            dirs.append(path)
            if mode != "drwxr-xr-x":
                fail("directory %s has mode %s" % (path, mode))
        else:
            seen[path] = mode
    problems = []
    for path, mode in sorted(FILES.items()):
        if path not in seen:
            problems.append("missing " + path)
        elif seen[path] != mode:
            problems.append("%s has mode %s, not %s" % (path, seen[path], mode))
    problems += ["unexpected " + p for p in sorted(set(seen) - set(FILES))]
    if problems:
        fail("package files:\n  " + "\n  ".join(problems))

    fields = {}
    for name in ("Package", "Version", "Architecture", "Section", "Depends", "Description"):
        fields[name] = run(["dpkg-deb", "-f", deb, name]).strip()
    if fields["Package"] != "wingless" or fields["Architecture"] != "amd64" or fields["Section"] != "games":
        fail("control fields: %s" % fields)
    if os.path.basename(deb) != "wingless_%s_amd64.deb" % fields["Version"]:
        fail("file name %s does not match version %s" % (deb, fields["Version"]))
    if "\n" not in fields["Description"]:
        fail("no long description")
    names = [re.split(r"[\s(]", d.strip())[0] for d in fields["Depends"].split(",")]
    missing = [n for n in NEEDED if n not in names]
    if missing:
        fail("Depends %r lacks %s" % (fields["Depends"], missing))

    # What the files say: the launcher goes to the content, the entry starts it, icons are sized.
    tree = os.path.join(out, "tree")
    shutil.rmtree(tree, ignore_errors=True)
    run(["dpkg-deb", "-x", deb, tree])
    launcher = open(os.path.join(tree, "usr/games/wingless")).read()
    if not launcher.startswith("#!/bin/sh") or "share/games/wingless" not in launcher or \
            "lib/games/wingless/wingless" not in launcher:
        fail("the launcher does not start the game in its content directory:\n" + launcher)
    entry = open(os.path.join(tree, "usr/share/applications/wingless.desktop")).read()
    for want in ("[Desktop Entry]", "Type=Application", "Exec=wingless", "Icon=wingless", "Categories=Game;"):
        if want not in entry:
            fail("the desktop entry lacks %r" % want)
    for n in ICON_SIZES:
        with open(os.path.join(tree, "usr/share/icons/hicolor/%dx%d/apps/wingless.png" % (n, n)), "rb") as f:
            head = f.read(26)
        if head[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack(">II", head[16:24]) != (n, n) or head[25] != 6:
            fail("the %d px icon is not a %dx%d RGBA PNG" % (n, n, n))
    for path in ("usr/share/games/wingless", "usr/lib/games/wingless"):
        for name in os.listdir(os.path.join(tree, path)):
            if not os.path.getsize(os.path.join(tree, path, name)):
                fail("%s/%s is empty" % (path, name))
    copyright_text = open(os.path.join(tree, "usr/share/doc/wingless/copyright")).read()
    if not copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"):
        fail("the copyright file is not in the machine-readable format")
    print("ok: %d files, Depends: %s" % (len(seen), fields["Depends"]))


def lintian(out):
    deb = the_deb(out)
    if shutil.which("lintian") is None:
        fail("lintian is missing (scripts/setup.sh --tests installs it)")
    r = subprocess.run(["lintian", "--no-tag-display-limit", deb], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=600)
    text = r.stdout.decode(errors="replace")
    print(text)
    errors = [l for l in text.splitlines() if l.startswith("E:")]
    if errors:
        fail("lintian reports errors:\n" + "\n".join(errors))
    if r.returncode not in (0, 1) or (r.returncode == 1 and not errors):
        fail("lintian failed (%d)" % r.returncode)
    print("ok: no error from lintian")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "build":
        build(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "contents":
        contents(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "lintian":
        lintian(sys.argv[2])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
