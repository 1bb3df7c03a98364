#!/usr/bin/env python3
"""Runs one Google Benchmark program of bench/ once, as the tests do: every benchmark in two
iterations (QOVII_BENCH_ONCE, see BenchRatio.h: a bench that works only the first time is
noticed), one repetition, the report as JSON. Fails when the program ends with an error, reports no benchmark, or any run
failed or was skipped (state.SkipWithError): a bench that no longer runs its code is noticed.
The figures of such a run mean nothing; the goals are not judged.

    python3 bench/run_once.py [--xvfb] BENCH_EXECUTABLE [BENCHMARK_ARGS...]

--xvfb runs it under a private X server (xvfb-run) with the xcb platform: the benches that grab
an OpenGL window need one.
"""
import json
import os
import shutil
import subprocess
import sys

# The shortest run for a registration without benchratio's counts: libbenchmark 1.7 takes the
# seconds as a plain number (no unit suffix), and one iteration takes longer.
ONCE = ["--benchmark_min_time=0.000001", "--benchmark_repetitions=1", "--benchmark_format=json"]


def main():
    args = sys.argv[1:]
    wrapper = []
    env = dict(os.environ, QOVII_BENCH_ONCE="1")
    if args[:1] == ["--xvfb"]:
        args = args[1:]
        if not shutil.which("xvfb-run"):
            sys.exit("xvfb-run is not installed (scripts/setup.sh installs it)")
        wrapper = ["xvfb-run", "-a", "-s", "-screen 0 1024x768x24"]
        env["QT_QPA_PLATFORM"] = "xcb"
        env.pop("QT_QUICK_BACKEND", None)
    if not args:
        sys.exit(__doc__)
    # Standard output is the report alone; the bench's own lines (ratios, threads) go to
    # standard error, which stays the test's output.
    proc = subprocess.run(wrapper + args + ONCE, env=env, stdout=subprocess.PIPE)
    name = os.path.basename(args[0])
    failures = []
    try:
        report = json.loads(proc.stdout.decode("utf-8", "replace"))
        runs = report.get("benchmarks", [])
    except ValueError as e:
        runs = []
        failures.append("no JSON report (%s)" % e)
    for run in runs:
        line = "%s: %s iterations, %.3f %s real" % (run.get("name"), run.get("iterations"),
                                                   run.get("real_time", 0), run.get("time_unit", ""))
        # Later libraries mark a skip apart from an error.
        if run.get("error_occurred") or run.get("skipped"):
            message = run.get("error_message") or run.get("skip_message") or ""
            failures.append("%s failed: %s" % (run.get("name"), message))
            line += "  FAILED: " + message
        print(line)
    if not runs:
        failures.append("no benchmark ran")
    if proc.returncode != 0:
        failures.append("exit code %d" % proc.returncode)
    for failure in failures:
        print("%s: %s" % (name, failure), file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
