#!/usr/bin/env python3
"""Runs the leaking program given as argument under the build's leak suppressions and passes only
when LeakSanitizer reports the engine it leaked (made in newEngineOfOurs) and the object it handed
to it (made in newObjectOfOurs), each as a leak of its own, direct or indirect. Such objects point
at each other through the engine's tables, so LeakSanitizer reports them as indirect leaks only;
what it reports as direct are tables of the engine pointed at only from its own pages, which it
does not scan. A suppression that keeps the engine's tables alive keeps the engine from the
report, while the object and direct leaks made in the leaking function may stay."""
import re
import subprocess
import sys

# The functions of the leaking program that allocate the objects of ours.
MADE_IN = ("newEngineOfOurs", "newObjectOfOurs")
# Frames of the sanitizer's allocator, above the frame that asked for the memory.
ALLOCATOR = re.compile(r"libsanitizer/|/libasan\.so|\bin (?:__interceptor_|__asan_)|\bin operator new\b")
FRAME = re.compile(r"^\s*#\d+ ")


def made_in(block):
    """The frame right above the allocator's in one reported leak: the function that asked for it."""
    for line in block.splitlines()[1:]:
        if FRAME.match(line) and not ALLOCATOR.search(line):
            return line
    return ""


def leaks_of_ours(report):
    """For each function of MADE_IN, the kinds ("Direct", "Indirect") of the leaks it asked for."""
    found = {name: [] for name in MADE_IN}
    for block in re.split(r"\n(?=(?:Direct|Indirect) leak of )", report):
        kind = re.match(r"(Direct|Indirect) leak of ", block)
        if not kind:
            continue
        frame = made_in(block)
        for name in MADE_IN:
            if re.search(r"\b%s\b" % name, frame):
                found[name].append(kind.group(1))
    return found


def main():
    proc = subprocess.run([sys.argv[1]], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    out = proc.stdout.decode("utf-8", "replace")
    found = leaks_of_ours(out)
    missing = [name for name, kinds in found.items() if not kinds]
    if proc.returncode == 0 or missing:
        sys.stdout.write(out[-6000:])
        print("\nexit code %d; no leak made in %s was reported" % (proc.returncode, " or ".join(missing or MADE_IN)))
        sys.exit(1)
    print("reported, exit code %d: %s" % (proc.returncode, "; ".join(
        "%s: %s" % (name, ", ".join(kinds)) for name, kinds in found.items())))


if __name__ == "__main__":
    main()
