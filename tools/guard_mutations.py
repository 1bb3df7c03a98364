#!/usr/bin/env python3
"""Checks that every guard of a held recording is seen by a test.

Each setter that asks heldconfiguration::refuses() (directly or through a class's heldRefuses())
is in turn made to tell the user and let the change through anyway: the call stays, its answer is
taken as "not held". The tree is built, the held tests run, the source is restored, and the tests
that failed are listed per guard. A guard that no test notices is reported as SURVIVED and the
script exits 1.

    python3 tools/guard_mutations.py [--build DIR] [--only TEXT] [--list]

The tree must be built once before (scripts/build.sh); only the held tests' target is rebuilt.
"""
import argparse
import os
import re
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
CALL = re.compile(r"heldconfiguration::refuses\([^()]*\)|\bheldRefuses\(\)")
# A function definition's first line (at the start of a line, a qualified or free name).
DEFINITION = re.compile(r"^[A-Za-z_][\w:<>,\s\*&]*?\b(\w+)\s*\(")
# The helpers that only ask the hold for their class: their callers are the guards.
HELPERS = {"heldRefuses", "refuses"}
# A failed row as Qt Test prints it: "FAIL!  : Class::function(row) what failed".
FAILED_ROW = re.compile(r"^FAIL!  : (\S+?\(.*?\))(?: |$)")

# The tests that press the guards while a recording is held: (target to build, test executable,
# its functions or None for all).
HELD_TESTS = [
    ("tests_maintenance", "tst_heldconfiguration", None),
]


def guard_sites():
    """(file, line number, line text) of every call that guards a setter."""
    sites = []
    for path in sorted((ROOT / "src").rglob("*.cpp")):
        lines = path.read_text(encoding="utf-8").split("\n")
        function = ""
        for number, line in enumerate(lines, 1):
            definition = DEFINITION.match(line)
            if definition and not line.rstrip().endswith(";"):
                function = definition.group(1)
            if not CALL.search(line) or function in HELPERS:
                continue
            if re.match(r"^\s*(bool|static bool)\s", line):  # a declaration or definition
                continue
            sites.append((path, number, line))
    return sites


def mutate(line):
    """The guard's call kept (its message is shown), its answer taken as 'not held'."""
    return CALL.sub(lambda m: "(static_cast<void>(%s), false)" % m.group(0), line, count=1)


def build(build_dir, target):
    env = dict(os.environ, QOVII_BUILD_DIR=str(build_dir), QOVII_JOBS=os.environ.get("QOVII_JOBS", "4"))
    done = subprocess.run(["bash", str(ROOT / "scripts/build.sh"), "--target", target], cwd=ROOT, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return done.returncode == 0, done.stdout


def run_tests(build_dir):
    """The failed test rows, or a note when a test did not finish."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QT_QUICK_BACKEND="software", QOVII_PLATFORM="sim")
    failed = []
    for target, executable, functions in HELD_TESTS:
        ok, log = build(build_dir, target)
        if not ok:
            return ["build failed:\n" + log[-3000:]]
        command = [str(build_dir / "tests" / executable)] + (functions or [])
        done = subprocess.run(command, cwd=build_dir / "tests", env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, errors="replace")
        rows = [m.group(1) for m in (FAILED_ROW.match(line) for line in done.stdout.split("\n")) if m]
        failed += rows
        if done.returncode != 0 and not rows:
            failed.append("%s ended with %d: %s" % (executable, done.returncode, done.stdout[-500:]))
    return failed


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--only", help="only the sites whose file:line or text contains this")
    parser.add_argument("--list", action="store_true", help="list the guard sites and stop")
    args = parser.parse_args()
    build_dir = Path(args.build).resolve()
    sites = [s for s in guard_sites()
             if not args.only or args.only in "%s:%d %s" % (s[0].relative_to(ROOT), s[1], s[2])]
    if args.list:
        for path, number, line in sites:
            print("%s:%d %s" % (path.relative_to(ROOT), number, line.strip()))
        return 0
    baseline = run_tests(build_dir)
    if baseline:
        print("the held tests fail on the unchanged tree:\n  " + "\n  ".join(baseline))
        return 2
    survived = 0
    for path, number, line in sites:
        original = path.read_text(encoding="utf-8")
        lines = original.split("\n")
        lines[number - 1] = mutate(line)
        started = time.monotonic()
        try:
            path.write_text("\n".join(lines), encoding="utf-8")
            failed = run_tests(build_dir)
        finally:
            path.write_text(original, encoding="utf-8")
        where = "%s:%d" % (path.relative_to(ROOT), number)
        if failed:
            print("CAUGHT   %s  (%ds)  %s\n         %s" % (where, time.monotonic() - started, line.strip(),
                                                        "\n         ".join(failed[:4])
                                                        + ("\n         ... %d more" % (len(failed) - 4)
                                                           if len(failed) > 4 else "")), flush=True)
        else:
            survived += 1
            print("SURVIVED %s  %s" % (where, line.strip()), flush=True)
    for target in {t for t, _, _ in HELD_TESTS}:
        build(build_dir, target)
    print("%d guards, %d survived" % (len(sites), survived))
    return 1 if survived else 0


if __name__ == "__main__":
    sys.exit(main())
