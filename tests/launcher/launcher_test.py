#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The game's launcher given a folder, without a window: a stand-in for the game (beside the real
level check, as in the installed layout) records the level files it would read, and the
launcher's messages, exit status and private folder are checked, case by case."""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import time

# Records each level as the game would read it from its working directory (without blocking on
# a FIFO), and its own process; with WINGLESS_TEST_FIFO, first turns that level of the player's
# folder into a FIFO, as if it changed after the check; with WINGLESS_TEST_WAIT, runs on until
# it is ended.
STAND_IN = """#!/bin/sh
if [ -n "$WINGLESS_TEST_FIFO" ]; then rm -f "$WINGLESS_TEST_FIFO"; mkfifo "$WINGLESS_TEST_FIFO"; fi
for k in 1 2 3 4 5 6 7 8; do
  if [ -p Level$k.kmp ]; then echo fifo > "$WINGLESS_TEST_RECORD.Level$k"; else cat Level$k.kmp > "$WINGLESS_TEST_RECORD.Level$k"; fi
done
echo $$ > "$WINGLESS_TEST_RECORD"
if [ -n "$WINGLESS_TEST_WAIT" ]; then exec sleep 600; fi
"""
BOUND = 30  # seconds for the private folder to go once the game has ended (a busy machine)

GOOD = "[MAIN]\nobjects = 1\nplayerx = 50\nplayery = 380\n\n[object-1]\ntype = 2\nx = 0\ny = 440\nw = 64\nh = 32\nsolid = 1\n"


def too_many_objects():
    text = "[MAIN]\nobjects = 1001\nplayerx = 50\nplayery = 380\n"
    for i in range(1, 1002):
        text += "[object-%d]\ntype = 2\nx = 0\ny = 440\nw = 64\nh = 32\nsolid = 1\n" % i
    return text


def too_big():
    return GOOD + "# " + "x" * (4 * 1024 * 1024) + "\n"


OTHER = GOOD.replace("playerx = 50", "playerx = 60")  # a level told apart from GOOD


def as_given(name, _where):
    return [name]


# name, what the folder argument is, its level files (number -> text, or None for a folder of
# that name), the exit status, texts the launcher says, and the levels the game reads from the
# folder (the others are the shipped ones); None: the game is not started. A last dict may give
# the folder's name (run from its parent, by that name), the arguments (a function of the name
# and the parent), more environment (a function of the parent), another folder beside it with
# OTHER as its first level, a level turned into a FIFO once checked, and what standard output
# holds.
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
    # The folder as written, whatever cd would make of it.
    ("a folder named -, with OLDPWD set", "folder", {2: GOOD}, 0, ["1 of the 8 levels from"], [2],
     dict(name="-", other="elsewhere", env=lambda where: {"OLDPWD": os.path.join(where, "elsewhere")})),
    ("a folder named --", "folder", {3: GOOD}, 0, ["1 of the 8 levels from"], [3], dict(name="--")),
    ("a folder named -P", "folder", {4: GOOD}, 0, ["1 of the 8 levels from"], [4], dict(name="-P")),
    ("a folder named --help, after --", "folder", {5: GOOD}, 0, ["1 of the 8 levels from"], [5],
     dict(name="--help", args=lambda name, _where: ["--", name])),
    ("a folder with CDPATH naming another of its name", "folder", {6: GOOD}, 0, ["1 of the 8 levels from"], [6],
     dict(name="lv", other=os.path.join("away", "lv"), env=lambda where: {"CDPATH": os.path.join(where, "away")})),
    ("a folder whose name ends in a line end", "folder", {7: GOOD}, 0, ["1 of the 8 levels from"], [7],
     dict(name="lv\n", other="lv")),
    ("a folder by its full name ending in a line end", "folder", {8: GOOD}, 0, ["1 of the 8 levels from"], [8],
     dict(name="lv\n", other="lv", args=lambda name, where: [os.path.join(where, name)])),
    # What passed the check is what the game reads, whatever the file becomes after it.
    ("a level that becomes a FIFO once checked", "folder", {1: GOOD, 2: GOOD}, 0, ["2 of the 8 levels from"],
     [1, 2], dict(fifo=2)),
    ("--help", "none", {}, 0, [], None, dict(args=lambda *_: ["--help"], stdout="usage: wingless [FOLDER]")),
    ("--version", "none", {}, 0, [], None, dict(args=lambda *_: ["--version"], stdout="wingless %(version)s\n")),
]


def version(changelog):
    first = open(changelog).readline()
    return first[first.index("(") + 1:first.index(")")]


def shipped(content, k):
    with open(os.path.join(content, "Level%d.kmp" % k), "rb") as f:
        return f.read()


def leftovers(where, bound):
    """The launcher's private folders left in `where`, once they have had `bound` seconds to go."""
    deadline = time.monotonic() + bound
    while True:
        left = [e for e in os.listdir(where) if e.startswith("wingless.")]
        if not left or time.monotonic() >= deadline:
            return left
        time.sleep(0.1)


def write_levels(folder, levels):
    os.makedirs(folder)
    for k, text in levels.items():
        path = os.path.join(folder, "Level%d.kmp" % k)
        if text is None:
            os.makedirs(path)
        else:
            with open(path, "w") as f:
                f.write(text)


def run_case(args, game, where, case):
    name, kind, levels, status, says, played = case[:6]
    more = case[6] if len(case) > 6 else {}
    os.makedirs(where)
    folder = os.path.join(where, more.get("name", "my levels"))
    if "other" in more:
        write_levels(os.path.join(where, more["other"]), {1: OTHER})
    if kind == "folder":
        write_levels(folder, levels)
    elif kind == "file":
        with open(folder, "w") as f:
            f.write(GOOD)
    record = os.path.join(where, "record")
    env = dict(os.environ, WINGLESS_PROGRAM=game, WINGLESS_DATA=os.path.abspath(args.content),
               WINGLESS_TEST_RECORD=record, TMPDIR=where)
    env.pop("CDPATH", None)
    env.update(more.get("env", lambda _w: {})(where))
    if "fifo" in more:
        env["WINGLESS_TEST_FIFO"] = os.path.join(folder, "Level%d.kmp" % more["fifo"])
    argv = more["args"](os.path.basename(folder), where) if "args" in more else \
        ([os.path.basename(folder)] if "name" in more else [folder])
    r = subprocess.run(["sh", args.launcher] + argv, cwd=where, env=env, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=120)
    said = r.stderr.decode(errors="replace")
    problems = []
    if r.returncode != status:
        problems.append("exit status %d, %d wanted" % (r.returncode, status))
    problems += ["it does not say %r" % s for s in says if s not in said]
    if "stdout" in more:
        want = more["stdout"] % {"version": version(args.changelog)}
        if want not in r.stdout.decode(errors="replace"):
            problems.append("standard output %r holds no %r" % (r.stdout.decode(errors="replace"), want))
    if played is None and os.path.exists(record):
        problems.append("the game was started")
    if played is not None:
        if not os.path.exists(record):
            problems.append("the game was not started")
        else:
            for k in range(1, 9):
                with open("%s.Level%d" % (record, k), "rb") as f:
                    got = f.read()
                want = levels[k].encode() if k in played else shipped(args.content, k)
                if got != want:
                    problems.append("Level%d.kmp reads %r..., %s wanted" %
                                    (k, got[:40], "the folder's" if k in played else "the shipped one"))
    left = leftovers(where, BOUND)
    if left:
        problems.append("left behind: %s" % left)
    return problems, said


def killed_launcher(args, game, where):
    """SIGKILL to the launcher while the game runs: the game goes with it (it is the launcher's
    process), and the private folder goes once the game has gone."""
    folder = os.path.join(where, "my levels")
    os.makedirs(where)
    write_levels(folder, {1: GOOD})
    record = os.path.join(where, "record")
    env = dict(os.environ, WINGLESS_PROGRAM=game, WINGLESS_DATA=os.path.abspath(args.content),
               WINGLESS_TEST_RECORD=record, TMPDIR=where, WINGLESS_TEST_WAIT="1")
    launcher = subprocess.Popen(["sh", args.launcher, folder], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
    problems = []
    game_pid = None
    try:
        deadline = time.monotonic() + 120
        while not (os.path.exists(record) and open(record).read().endswith("\n")):
            if launcher.poll() is not None or time.monotonic() >= deadline:
                return ["the game was not started"], launcher.stderr.read().decode(errors="replace")
            time.sleep(0.1)
        game_pid = int(open(record).read())
        launcher.kill()
        launcher.wait(BOUND)
        if os.path.exists("/proc/%d" % game_pid) and open("/proc/%d/stat" % game_pid).read().split()[2] != "Z":
            problems.append("the game runs on after the launcher was killed")
        left = leftovers(where, BOUND)
        if left:
            problems.append("left behind: %s" % left)
    finally:
        if game_pid is not None and game_pid != launcher.pid:
            try:
                os.kill(game_pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
    return problems, launcher.stderr.read().decode(errors="replace")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--launcher", required=True)
    ap.add_argument("--check", required=True, help="the built wingless-check-level")
    ap.add_argument("--content", required=True)
    ap.add_argument("--changelog", required=True, help="dist/changelog: the version")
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
    runs = [(case[0], lambda where, case=case: run_case(args, game, where, case)) for case in CASES]
    runs.append(("the launcher killed (SIGKILL) during play", lambda where: killed_launcher(args, game, where)))
    for n, (name, run) in enumerate(runs):
        problems, said = run(os.path.join(args.work, "case%d" % n))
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
