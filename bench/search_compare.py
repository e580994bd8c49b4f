#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The level checker's route search in two builds, taken in turns: each round runs
# `wingless-levels --solution LevelN.kmp` of one build, then of the other (the first build of a
# round alternates), level by level, in each build's content directory, pinned to one core. The
# CPU time of each whole run (user + system, of the child) is taken, with the route's length and
# the states searched, and the load average before and after.
#   bench/search_compare.py OLD_BUILD NEW_BUILD [ROUNDS] [LEVEL...]
import os
import re
import resource
import statistics
import subprocess
import sys


def run(build, level, core):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    cmd = ["taskset", "-c", core] if core is not None else []
    cmd += [os.path.join(build, "wingless-levels"), "--solution", "Level%d.kmp" % level]
    out = subprocess.run(cmd, cwd=os.path.join(build, "content"), capture_output=True, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    found = re.search(r"solution: (\d+) ticks, ([^(]*)\((\d+) states\)", out.stdout)
    if out.returncode != 0 or found is None:
        sys.exit("%s Level%d.kmp: %s%s" % (build, level, out.stdout, out.stderr))
    return cpu, int(found.group(1)), int(found.group(3))


def spread(values):
    return "%.3f / %.3f / %.3f" % (min(values), statistics.median(values), max(values))


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: search_compare.py OLD_BUILD NEW_BUILD [ROUNDS] [LEVEL...]")
    builds = [os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    levels = [int(a) for a in sys.argv[4:]] or list(range(1, 9))
    core = str(os.cpu_count() - 1) if os.cpu_count() and os.cpu_count() > 1 else None
    print("load before: %s" % open("/proc/loadavg").read().strip())
    print("%d rounds, pinned to core %s; CPU seconds min / median / max" % (rounds, core))
    print("level  route  states(old)  states(new)  old                    new                    "
          "old/new (median of the rounds' ratios)")
    for level in levels:
        times = [[], []]
        seen = [None, None]
        for r in range(rounds):
            order = [0, 1] if r % 2 == 0 else [1, 0]
            for b in order:
                cpu, ticks, states = run(builds[b], level, core)
                times[b].append(cpu)
                seen[b] = (ticks, states)
        if seen[0][0] != seen[1][0]:
            print("level %d: the route's length differs: %d against %d" % (level, seen[0][0], seen[1][0]))
        ratios = [o / n for o, n in zip(times[0], times[1]) if n > 0]
        print("%5d  %5d  %11d  %11d  %s  %s  %.2f" % (level, seen[1][0], seen[0][1], seen[1][1], spread(times[0]),
                                                      spread(times[1]), statistics.median(ratios)))
    print("load after: %s" % open("/proc/loadavg").read().strip())


main()
