#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The game's launcher given a folder, without a window: a stand-in for the game (beside the real
level check, as in the installed layout) records which level files it would read, and the
launcher's messages and exit status are checked, case by case."""
import argparse
import os
import shutil
import subprocess
import sys

STAND_IN = """#!/bin/sh
# Records the level each name leads to, as the game would open it from its working directory.
for k in 1 2 3 4 5 6 7 8; do
  echo "Level$k.kmp $(readlink -f Level$k.kmp)"
done > "$WINGLESS_TEST_RECORD"
"""

GOOD = "[MAIN]\nobjects = 1\nplayerx = 50\nplayery = 380\n\n[object-1]\ntype = 2\nx = 0\ny = 440\nw = 64\nh = 32\nsolid = 1\n"


def too_many_objects():
    text = "[MAIN]\nobjects = 1001\nplayerx = 50\nplayery = 380\n"
    for i in range(1, 1002):
        text += "[object-%d]\ntype = 2\nx = 0\ny = 440\nw = 64\nh = 32\nsolid = 1\n" % i
    return text


def too_big():
    return GOOD + "# " + "x" * (4 * 1024 * 1024) + "\n"


# name, what the folder argument is, its level files (number -> text, or None for a folder of
# that name), the exit status, texts the launcher says, and the levels the game reads from the
# folder (the others are the shipped ones); None: the game is not started.
CASES = [
    ("too many objects", "folder", {1: GOOD, 2: too_many_objects()}, 0,
     ["Level2.kmp cannot be played: it is too large for the game (over 4 MiB or 1000 objects); "
      "the shipped Level2.kmp is played in its place", "1 of the 8 levels from"], [1]),
    ("over 4 MiB", "folder", {3: too_big(), 4: GOOD}, 0,
     ["Level3.kmp cannot be played: it is too large", "the shipped Level3.kmp is played in its place"], [4]),
    ("no objects count", "folder", {1: "[object-1]\ntype = 2\n", 2: GOOD}, 0,
     ["Level1.kmp cannot be played: it is not a level file ([MAIN] has no objects count of 0 or more)"], [2]),
    ("no objects", "folder", {1: GOOD, 5: "[MAIN]\nobjects = 0\n"}, 0,
     ["Level5.kmp cannot be played: a level needs at least one object"], [1]),
    ("a folder named as a level", "folder", {1: GOOD, 6: None}, 0,
     ["Level6.kmp cannot be played: it is a folder, not a file"], [1]),
    ("every level refused", "folder", {1: "[MAIN]\nobjects = 0\n"}, 1,
     ["Level1.kmp cannot be played", "none of the levels in", "can be played, so the game is not started"], None),
    ("all good", "folder", {k: GOOD for k in range(1, 9)}, 0, ["8 of the 8 levels from"], list(range(1, 9))),
    ("a missing folder", "missing", {}, 2, ["there is no folder", "usage: wingless [FOLDER]"], None),
    ("a file", "file", {}, 2, ["is a file, not a folder", "usage: wingless [FOLDER]"], None),
    ("a folder without levels", "folder", {}, 2, ["no levels in"], None),
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--launcher", required=True)
    ap.add_argument("--check", required=True, help="the built wingless-check-level")
    ap.add_argument("--content", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    bin_dir = os.path.join(args.work, "bin")
    os.makedirs(bin_dir)
    game = os.path.join(bin_dir, "wingless")
    with open(game, "w") as f:
        f.write(STAND_IN)
    os.chmod(game, 0o755)
    os.symlink(os.path.abspath(args.check), os.path.join(bin_dir, "wingless-check-level"))

    failed = []
    for n, (name, kind, levels, status, says, played) in enumerate(CASES):
        where = os.path.join(args.work, "case%d" % n)
        os.makedirs(where)
        folder = os.path.join(where, "my levels")
        if kind == "folder":
            os.makedirs(folder)
            for k, text in levels.items():
                path = os.path.join(folder, "Level%d.kmp" % k)
                if text is None:
                    os.makedirs(path)
                else:
                    with open(path, "w") as f:
                        f.write(text)
        elif kind == "file":
            with open(folder, "w") as f:
                f.write(GOOD)
        record = os.path.join(where, "record")
        env = dict(os.environ, WINGLESS_PROGRAM=game, WINGLESS_DATA=os.path.abspath(args.content),
                   WINGLESS_TEST_RECORD=record, TMPDIR=where)
        r = subprocess.run(["sh", args.launcher, folder], env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=120)
        said = r.stderr.decode(errors="replace")
        problems = []
        if r.returncode != status:
            problems.append("exit status %d, %d wanted" % (r.returncode, status))
        problems += ["it does not say %r" % s for s in says if s not in said]
        if played is None and os.path.exists(record):
            problems.append("the game was started")
        if played is not None:
            if not os.path.exists(record):
                problems.append("the game was not started")
            else:
                got = dict(line.split(" ", 1) for line in open(record).read().splitlines())
                for k in range(1, 9):
                    want = os.path.realpath(os.path.join(folder if k in played else args.content, "Level%d.kmp" % k))
                    if got.get("Level%d.kmp" % k) != want:
                        problems.append("Level%d.kmp leads to %s, %s wanted" % (k, got.get("Level%d.kmp" % k), want))
        leftovers = [e for e in os.listdir(where) if e.startswith("wingless.")]
        if leftovers:
            problems.append("left behind: %s" % leftovers)
        print("%s: %s" % (name, "ok" if not problems else "FAIL"))
        if problems:
            print("  " + "\n  ".join(problems) + "\n  the launcher said:\n    " + said.replace("\n", "\n    "))
            failed.append(name)
    if failed:
        print("failed: %s" % ", ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
