#!/usr/bin/env python3
"""Start-up time of the running program: process start to the first frame of the main screen.

Starts the program offscreen on a fresh device root RUNS times (default 3) with its reports on,
stamps each report line as it arrives, and prints the time of the start-up's milestones and the
median and spread of "main screen shown". The start-up ticker alone takes 3.3 s (eleven ticks of
300 ms), which is the goal.

    python3 bench/startup_time.py [BUILD_DIR] [RUNS]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 3
PROGRAM = os.path.join(BUILD, "src", "QOVII_Linux_App")
GOAL_S = 3.3
MILESTONES = ["scene graph", "early initialisation done", "pre-GUI step done",
              "main screen requested", "post-GUI step done", "main screen shown"]


def one_run():
    with tempfile.TemporaryDirectory(prefix="qovii-startup-time-") as root:
        subprocess.run(["bash", os.path.join(SOURCE, "scripts", "seed-device-root.sh"), root, BUILD],
                       check=True, stdout=subprocess.DEVNULL)
        env = dict(os.environ)
        env.update({"QOVII_ROOT": root, "QOVII_PLATFORM": "sim", "QT_QPA_PLATFORM": "offscreen",
                    "QT_QUICK_BACKEND": "software", "QOVII_TRACE": "1"})
        env.pop("QOVII_TEST_QML", None)
        t0 = time.monotonic()
        proc = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True)
        seen = {}
        try:
            deadline = t0 + 60
            for line in proc.stdout:
                now = time.monotonic() - t0
                text = line.strip()
                if text.startswith("trace: "):
                    text = text[7:]
                for m in MILESTONES:
                    if text.startswith(m) and m not in seen:
                        seen[m] = now
                if "main screen shown" in seen or time.monotonic() > deadline:
                    break
        finally:
            proc.terminate()
            try:
                proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                proc.kill()
        return seen


def main():
    shown = []
    for run in range(RUNS):
        seen = one_run()
        print("run %d: %s" % (run + 1, ", ".join("%s %.3f s" % (m, seen[m]) for m in MILESTONES if m in seen)))
        if "main screen shown" not in seen:
            sys.exit("the main screen was not shown")
        shown.append(seen["main screen shown"])
    median = statistics.median(shown)
    print("process start to the main screen: %.3f s (median of %d, %.3f .. %.3f); goal <= %.1f s%s; "
          "load average %s" % (median, len(shown), min(shown), max(shown), GOAL_S,
                               "" if median <= GOAL_S else "  NOT MET",
                               " ".join(open("/proc/loadavg").read().split()[:3])))


if __name__ == "__main__":
    main()
