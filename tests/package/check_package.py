#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Debian package: builds it with CPack, then checks what it holds and what it depends on,
what lintian and the desktop's validators say of it, and that it builds the same twice.

    check_package.py build BUILD_DIR OUT_DIR     builds OUT_DIR/wingless_*_amd64.deb
    check_package.py contents OUT_DIR            its files, modes, size, control fields and Depends
    check_package.py lintian OUT_DIR             lintian says nothing but the sign texts' spelling
    check_package.py metadata OUT_DIR            the AppStream and desktop files pass their validators
    check_package.py twice SOURCE_DIR WORK_DIR   two fresh build trees give the same bytes
    check_package.py tools SOURCE_DIR CMAKE_ROOT every program the packaging looks for comes with
                                                 what scripts/setup.sh --package installs
"""

import glob
import hashlib
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile

ICON_SIZES = (32, 48, 128, 256)
APP_ID = "io.github.wingless.wingless"
DESKTOP = "./usr/share/applications/%s.desktop" % APP_ID
METAINFO = "./usr/share/metainfo/%s.metainfo.xml" % APP_ID
CONTENT = ["datafile.dat", "sounds.dat", "music.dat", "goal.bmp", "sign.bmp", "textbox2.bmp", "instructions.bmp"] + \
          ["Level%d.kmp" % n for n in range(1, 9)]
# Every file of the package with its mode; directories are checked apart.
FILES = dict(
    [("./usr/games/wingless", "-rwxr-xr-x"),
     ("./usr/lib/games/wingless/wingless", "-rwxr-xr-x"),
     ("./usr/lib/games/wingless/wingless-check-level", "-rwxr-xr-x"),
     (DESKTOP, "-rw-r--r--"),
     (METAINFO, "-rw-r--r--"),
     ("./usr/share/man/man6/wingless.6.gz", "-rw-r--r--"),
     ("./usr/share/doc/wingless/copyright", "-rw-r--r--"),
     ("./usr/share/doc/wingless/changelog.gz", "-rw-r--r--"),
     ("./usr/share/lintian/overrides/wingless", "-rw-r--r--")] +
    [("./usr/share/games/wingless/" + f, "-rw-r--r--") for f in CONTENT] +
    [("./usr/share/icons/hicolor/%dx%d/apps/wingless.png" % (n, n), "-rw-r--r--") for n in ICON_SIZES])
MAX_PACKAGE_BYTES = 8 * 1000 * 1000
# The runtime: the game library, the C and C++ libraries, and xmessage for the message boxes.
NEEDED = ["liballegro4.4", "libc6", "libstdc++6", "x11-utils"]
# The level editor and its launcher, desktop entry and manual page.
FILES.update([("./usr/games/wingless-edit", "-rwxr-xr-x"),
              ("./usr/lib/games/wingless/wingless-edit", "-rwxr-xr-x"),
              ("./usr/share/applications/wingless-edit.desktop", "-rw-r--r--"),
              ("./usr/share/man/man6/wingless-edit.6.gz", "-rw-r--r--")])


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
    # The music makes most of it; a download this small stays quick.
    if os.path.getsize(deb) >= MAX_PACKAGE_BYTES:
        fail("the package is %d bytes, not under %d" % (os.path.getsize(deb), MAX_PACKAGE_BYTES))
    names = [re.split(r"[\s(]", d.strip())[0] for d in fields["Depends"].split(",")]
    missing = [n for n in NEEDED if n not in names]
    if missing:
        fail("Depends %r lacks %s" % (fields["Depends"], missing))

    # What the files say: the launcher goes to the content, the entry starts it, icons are sized.
    tree = unpack(deb, os.path.join(out, "tree"))
    launcher = open(os.path.join(tree, "usr/games/wingless")).read()
    if not launcher.startswith("#!/bin/sh") or "share/games/wingless" not in launcher or \
            "lib/games/wingless/wingless" not in launcher:
        fail("the launcher does not start the game in its content directory:\n" + launcher)
    entry = open(os.path.join(tree, DESKTOP)).read()
    # The window's class (WM_CLASS "wingless", "Wingless") is how the desktop finds this entry.
    for want in ("[Desktop Entry]", "Type=Application", "Exec=wingless", "Icon=wingless", "Categories=Game;",
                 "StartupWMClass=Wingless\n"):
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
    for want in ("Files: *\nCopyright: 2026 The Wingless developers\nLicense: MIT\n",
                 "Files: data/* docs/images/*\nCopyright: 2026 The Wingless developers\nLicense: CC-BY-SA-4.0\n",
                 "\nLicense: MIT\n Permission is hereby granted", "\nLicense: CC-BY-SA-4.0\n "):
        if want not in copyright_text:
            fail("the copyright file lacks %r" % want)
    metainfo = open(os.path.join(tree, METAINFO)).read()
    for want in ("<id>%s</id>" % APP_ID, '<launchable type="desktop-id">%s.desktop</launchable>' % APP_ID,
                 "<project_license>MIT AND CC-BY-SA-4.0</project_license>",
                 '<release version="%s" date="' % fields["Version"]):
        if want not in metainfo:
            fail("the AppStream file lacks %r" % want)
    print("ok: %d files, Depends: %s" % (len(seen), fields["Depends"]))


def unpack(deb, tree):
    shutil.rmtree(tree, ignore_errors=True)
    run(["dpkg-deb", "-x", deb, tree])
    return tree


def metadata(out):
    tree = unpack(the_deb(out), os.path.join(out, "tree-metadata"))
    for tool in ("appstreamcli", "desktop-file-validate"):
        if shutil.which(tool) is None:
            fail("%s is missing (scripts/setup.sh --tests installs it)" % tool)
    said = run(["appstreamcli", "validate", "--pedantic", "--no-net", "--no-color",
                os.path.join(tree, METAINFO)]).strip()
    # Success is one line saying so; anything else (even a pedantic note) is a finding.
    if len(said.splitlines()) != 1 or not said.endswith("Validation was successful."):
        fail("appstreamcli validate --pedantic:\n" + said)
    # The game's entry and the editor's.
    entries = sorted(glob.glob(os.path.join(tree, os.path.dirname(DESKTOP), "*.desktop")))
    if len(entries) != 2:
        fail("expected the game's and the editor's desktop entries, found %s" % entries)
    said = run(["desktop-file-validate"] + entries).strip()
    if said:
        fail("desktop-file-validate:\n" + said)
    print("ok: appstreamcli and desktop-file-validate report nothing")


def lintian(out):
    deb = the_deb(out)
    if shutil.which("lintian") is None:
        fail("lintian is missing (scripts/setup.sh --tests installs it)")
    # --display-info: the hardening tags are of the informational kind.
    r = subprocess.run(["lintian", "--tag-display-limit", "0", "--display-info", deb],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    text = r.stdout.decode(errors="replace")
    print(text)
    errors = [l for l in text.splitlines() if l.startswith("E:")]
    if errors:
        fail("lintian reports errors:\n" + "\n".join(errors))
    hardening = [l for l in text.splitlines() if re.match(r"^\w: wingless: hardening-", l)]
    if hardening:
        fail("the program lacks Debian's hardening:\n" + "\n".join(hardening))
    # Every other error, warning or note is a fault, but for the sign texts' own spelling ("dont").
    others = [l for l in text.splitlines() if re.match(r"^[EWI]: ", l)
              and not re.match(r"^I: wingless: spelling-error-in-binary dont ", l)]
    if others:
        fail("lintian says:\n" + "\n".join(others))
    if r.returncode not in (0, 1) or (r.returncode == 1 and not errors):
        fail("lintian failed (%d)" % r.returncode)
    print("ok: lintian says nothing but the sign texts' spelling")


def members(deb):
    """The package's files: name -> (mode, mtime, sha256), from its data archive."""
    raw = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], stdout=subprocess.PIPE, check=True).stdout
    found = {}
    with tarfile.open(fileobj=io.BytesIO(raw)) as tar:
        for m in tar:
            data = tar.extractfile(m).read() if m.isfile() else b""
            found[m.name] = (m.mode, m.mtime, hashlib.sha256(data).hexdigest())
    return found


def output(command):
    """What a command prints, or None when it is missing or fails."""
    try:
        r = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    except FileNotFoundError:
        return None
    return r.stdout.strip() if r.returncode == 0 else None


def commit_time(source):
    """The package's date, found as cmake/package_date.cmake finds it: SOURCE_DATE_EPOCH, else the
    last commit's when the source is a git checkout of its own, else the newest changelog entry's
    (a release tarball has no history)."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    top = output(["git", "-C", source, "rev-parse", "--show-toplevel"])
    if top and os.path.realpath(top) == os.path.realpath(source):
        when = output(["git", "-C", source, "log", "-1", "--format=%ct"])
        if when and when.isdigit():
            return int(when)
    when = output(["dpkg-parsechangelog", "-l", os.path.join(source, "dist", "changelog"),
                   "-S", "Timestamp"])
    return int(when) if when and when.isdigit() else None


def twice(source, work):
    # Two trees at paths of different lengths: a path left in the program would show.
    debs = []
    for name in ("first", "the-second-tree"):
        tree = os.path.join(work, name)
        shutil.rmtree(tree, ignore_errors=True)
        run(["cmake", "-S", source, "-B", tree, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
             "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON", "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON",
             "-DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON"], timeout=300)
        run(["cmake", "--build", tree, "-j2", "--target", "wingless", "wingless-edit", "wingless-check-level", "content", "sounds", "levels", "dist"],
            timeout=1500)
        build(tree, os.path.join(tree, "package"))
        debs.append(the_deb(os.path.join(tree, "package")))
    with open(debs[0], "rb") as a, open(debs[1], "rb") as b:
        same = a.read() == b.read()
    first, second = members(debs[0]), members(debs[1])
    if not same:
        changed = sorted(n for n in set(first) | set(second) if first.get(n) != second.get(n))
        fail("two builds differ (%s, %s); files that differ: %s" % (debs[0], debs[1], changed or
             "none: the control part or the archive itself"))
    when = commit_time(source)
    if when is not None:
        wrong = sorted(n for n, (_mode, mtime, _sha) in first.items() if mtime != when)
        if wrong:
            fail("files not dated at the last commit (%d): %s" % (when, wrong))
    print("ok: two builds are the same %d bytes; every file dated %s" %
          (os.path.getsize(debs[0]), when))


def looked_for(path):
    """The programs a CMake file looks for with find_program."""
    text = open(path).read()
    return set(re.findall(r"find_program\(\s*\w+\s+(?:NAMES\s+)?([\w.+-]+)", text))


def tools(source, cmake_root):
    # CPack's DEB generator and the project's own packaging rules, on a fresh system: each
    # program must come from a package setup.sh installs, or one those depend on, or an
    # essential one.
    files = [os.path.join(cmake_root, "Modules", "Internal", "CPack", "CPackDeb.cmake")] + \
        [os.path.join(source, "cmake", f) for f in ("install.cmake", "buildflags.cmake", "package_date.cmake")]
    programs = set()
    for f in files:
        programs |= looked_for(f)
    if "file" not in programs or "dpkg-shlibdeps" not in programs:
        fail("found only %s in %s: where CPack looks for its programs has changed" % (sorted(programs), files))
    listed = run([os.path.join(source, "scripts", "setup.sh"), "--list", "--package"]).split()
    depends = run(["apt-cache", "depends", "--recurse", "--installed", "--no-recommends", "--no-suggests",
                   "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances"] + listed)
    given = set(listed) | {re.sub(r":\w+$", "", w) for w in re.findall(r"^\s*(?:\|?(?:Pre)?Depends: )?<?([\w.+:-]+)>?$",
                                                                      depends, re.M)}
    missing = []
    for program in sorted(programs):
        path = shutil.which(program)
        if path is None:
            missing.append("%s (not installed here, so its package is unknown)" % program)
            continue
        owner = subprocess.run(["dpkg", "-S", os.path.realpath(path)], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True).stdout.split(":")[0]
        if not owner:
            owner = subprocess.run(["dpkg", "-S", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                   text=True).stdout.split(":")[0]
        essential = run(["dpkg-query", "-W", "-f", "${Essential}", owner]).strip() == "yes" if owner else False
        if owner not in given and not essential:
            missing.append("%s (package %s)" % (program, owner or "unknown"))
    if missing:
        fail("setup.sh --package does not install what the packaging needs: %s" % ", ".join(missing))
    print("every program the packaging looks for is installed: %s" % ", ".join(sorted(programs)))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "build":
        build(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "contents":
        contents(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "lintian":
        lintian(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "metadata":
        metadata(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "twice":
        twice(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "tools":
        tools(sys.argv[2], sys.argv[3])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
