#!/usr/bin/env python3
"""Runs one share of a Qt Test's functions: run_part.py TEST K N [ARGS...] runs the functions
whose place in the test's own list is K modulo N (from 0), each with its data rows. A long test
split this way runs as N CTest entries side by side."""
import subprocess
import sys


def main():
    test, part, parts = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    listed = subprocess.run([test, "-functions"], check=True, stdout=subprocess.PIPE,
                            universal_newlines=True).stdout.split()
    functions = [f[:-2] if f.endswith("()") else f for f in listed]
    functions = [f for f in functions if f]
    if not functions:
        print("run_part: %s lists no functions" % test, file=sys.stderr)
        return 1
    share = [f for i, f in enumerate(functions) if i % parts == part]
    if not share:
        print("run_part: share %d of %d of %s is empty" % (part, parts, test))
        return 0
    return subprocess.call([test] + share + sys.argv[4:])


if __name__ == "__main__":
    sys.exit(main())
