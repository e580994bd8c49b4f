#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The editor's command line without a window: --help and --version answer and end, a wrong
argument gets the usage, and the manual page's synopsis names every option the usage does."""
import argparse
import os
import re
import subprocess
import sys

p = argparse.ArgumentParser()
p.add_argument("--editor", required=True)
p.add_argument("--dist", required=True)
args = p.parse_args()

with open(os.path.join(args.dist, "changelog")) as f:
    version = re.match(r"wingless \(([^)]+)\)", f.readline()).group(1)

# No display: each of these answers before the window would be opened.
env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
failures = []


def run(argv):
    r = subprocess.run([args.editor] + argv, env=env, capture_output=True, text=True, timeout=60)
    return r.returncode, r.stdout, r.stderr


usage_options = None
# (arguments, exit status, what standard output holds, what standard error holds)
cases = [
    (["--help"], 0, ["usage: wingless-edit [--content DIR] [--stats] [LEVEL.kmp]", "--content DIR", "--stats",
                     "--help", "--version", "LEVEL.kmp", "wingless-edit(6)"], []),
    (["--content", "/nowhere", "--help"], 0, ["usage: wingless-edit"], []),
    (["--version"], 0, ["wingless-edit %s\n" % version], []),
    (["--bogus"], 2, [], ["usage: wingless-edit", "--help"]),
    (["--content"], 2, [], ["usage: wingless-edit"]),
    (["a.kmp", "b.kmp"], 2, [], ["usage: wingless-edit"]),
]
for argv, status, out_has, err_has in cases:
    code, out, err = run(argv)
    what = "wingless-edit %s" % " ".join(argv)
    if code != status:
        failures.append("%s: exit status %d, not %d (stderr: %r)" % (what, code, status, err))
    for want in out_has:
        if want not in out:
            failures.append("%s: %r not on standard output:\n%s" % (what, want, out))
    for want in err_has:
        if want not in err:
            failures.append("%s: %r not on standard error:\n%s" % (what, want, err))
    if status == 0 and err:
        failures.append("%s: wrote to standard error: %r" % (what, err))
    if argv == ["--help"]:
        usage_options = set(re.findall(r"--[a-z]+", out.split("\n\n")[0]))
    if argv == ["--version"] and out != "wingless-edit %s\n" % version:
        failures.append("%s: %r, not the one line 'wingless-edit %s'" % (what, out, version))

# The manual page's synopsis: the options the usage names, no fewer.
with open(os.path.join(args.dist, "wingless-edit.6")) as f:
    page = f.read()
synopsis = page.split(".SH SYNOPSIS", 1)[1].split("\n.SH", 1)[0].replace("\\-", "-")
page_options = set(re.findall(r"--[a-z]+", synopsis))
if not usage_options:
    failures.append("no options found in the usage of --help")
elif page_options != usage_options:
    failures.append("the manual page's synopsis names %s, the usage %s" % (sorted(page_options), sorted(usage_options)))
for option in sorted(usage_options or []):
    if not re.search(r"^\.(B|BI|BR) \\-\\-%s\b" % option[2:], page, re.M):
        failures.append("the manual page's OPTIONS do not describe %s" % option)

for f in failures:
    print("FAILED:", f)
print("%d cases, %d failures" % (len(cases), len(failures)))
sys.exit(1 if failures else 0)
