#!/usr/bin/env python3
"""Runs the leaking program given as argument under the build's leak suppressions and passes only
when LeakSanitizer reports the engine it leaked as a direct leak made in leakAnEngineOfOurs: a
suppression that keeps the engine's tables alive would leave at most indirect leaks of what was
handed to the engine, or nothing."""
import re
import subprocess
import sys

proc = subprocess.run([sys.argv[1]], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
out = proc.stdout.decode("utf-8", "replace")
blocks = re.split(r"\n(?=(?:Direct|Indirect) leak of )", out)
direct = [b for b in blocks if b.startswith("Direct leak of ") and " in leakAnEngineOfOurs " in b]
if proc.returncode == 0 or not direct:
    sys.stdout.write(out[-6000:])
    print(f"\nexit code {proc.returncode}; no direct leak made in leakAnEngineOfOurs was reported")
    sys.exit(1)
print(f"reported: {len(direct)} direct leak(s) made in leakAnEngineOfOurs, exit code {proc.returncode}")
