#!/usr/bin/env python3
"""Runs one share of a Qt Test: run_part.py TEST K N [ARGS...] runs the data rows (and the
functions without rows) whose place in the test's own list is K modulo N (from 0). A long test
split this way runs as N CTest entries side by side."""
import subprocess
import sys


def cases(test):
    # "-datatags" prints "<class> <function>" or "<class> <function> <data tag>" per line.
    listed = subprocess.run([test, "-datatags"], check=True, stdout=subprocess.PIPE,
                            universal_newlines=True).stdout.splitlines()
    found = []
    for line in listed:
        parts = line.split(" ", 2)
        if len(parts) < 2:
            continue
        found.append(parts[1] if len(parts) == 2 else "%s:%s" % (parts[1], parts[2]))
    return found


def main():
    test, part, parts = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    every = cases(test)
    if not every:
        print("run_part: %s lists no functions" % test, file=sys.stderr)
        return 1
    share = [c for i, c in enumerate(every) if i % parts == part]
    if not share:
        print("run_part: share %d of %d of %s is empty" % (part, parts, test))
        return 0
    return subprocess.call([test] + share + sys.argv[4:])


if __name__ == "__main__":
    sys.exit(main())
