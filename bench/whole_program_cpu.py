#!/usr/bin/env python3
"""CPU per frame of the running program at the heaviest sensor mix.

Starts the program offscreen on a fresh device root with a scenario file of 4 INA sensors and
12 CAN sensors on the simulated co-processor, adds both AUX inputs and two calculated channels
through a QML file (heaviest_mix.qml), lets it run, then reads the CPU time of every thread of the
process from /proc/<pid>/task/*/schedstat over 30 s and divides it by the frames the
co-processor sent in that time (every streaming channel sends one 10 ms block: 100 frames/s).
The program's own threads are reported apart from the simulated co-processor's threads, which
live in the same process on a desktop.

    python3 bench/whole_program_cpu.py [BUILD_DIR] [SECONDS] [VIEW]

VIEW is the channel view shown meanwhile: "tile" (four tiles, the default) or "curve". The GUI
thread's share of one core is reported beside its goal for that view.
"""
import os
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 30.0
VIEW = sys.argv[3] if len(sys.argv) > 3 else "tile"
VIEWS = {"tile": (1, 2.0), "curve": (2, 5.0)}  # path index, goal in % of one core
GUI_THREAD = "QOVII_Linux_App"
PROGRAM = os.path.join(BUILD, "src", "QOVII_Linux_App")
CM33CTL = os.path.join(BUILD, "tools", "cm33ctl")
SIMULATOR_THREADS = ("CM33 Simulator", "CM33 Sensors")
GOAL_US = 1.5

INA = [(0, 0, "TRPA0060"), (1, 1, "TRPA0400"), (2, 2, "TRTA0150"), (3, 3, "TRPA0600")]
CAN = [(256 + i, 6, "TRCT-0200-00" if i % 2 else "TRCP-0060-00") for i in range(12)]


def threads(pid):
    """{tid: (name, cpu nanoseconds)} of the live threads."""
    out = {}
    base = "/proc/%d/task" % pid
    for tid in os.listdir(base):
        try:
            with open(os.path.join(base, tid, "schedstat")) as f:
                ns = int(f.read().split()[0])
            with open(os.path.join(base, tid, "comm")) as f:
                name = f.read().strip()
        except OSError:
            continue  # ended meanwhile
        out[int(tid)] = (name, ns)
    return out


def ctl(env, *args):
    return subprocess.run([CM33CTL] + list(args), env=env, capture_output=True, text=True,
                          timeout=10).stdout


def main():
    tmp = tempfile.TemporaryDirectory(prefix="qovii-cpu-")
    root = tmp.name
    subprocess.run(["bash", os.path.join(SOURCE, "scripts", "seed-device-root.sh"), root, BUILD],
                   check=True)
    os.makedirs(os.path.join(root, "run"), exist_ok=True)
    sensors = ",".join('{"id": %d, "port": %d, "part": "%s", "serial": %d}' % (i, p, part, 30000 + i)
                       for i, p, part in INA + CAN)
    with open(os.path.join(root, "run", "cm33-scenario.json"), "w") as f:
        f.write('{"sensors": [%s]}\n' % sensors)
    env = dict(os.environ)
    if VIEW not in VIEWS:
        sys.exit("VIEW is tile or curve")
    with open(os.path.join(SOURCE, "bench", "heaviest_mix.qml")) as f:
        qml = f.read().replace("property int view: -1", "property int view: %d" % VIEWS[VIEW][0])
    qml_path = os.path.join(root, "heaviest_mix.qml")
    with open(qml_path, "w") as f:
        f.write(qml)
    env.update({"QOVII_ROOT": root, "QOVII_PLATFORM": "sim", "QT_QPA_PLATFORM": "offscreen",
                "QT_QUICK_BACKEND": "software", "QOVII_TEST_QML": qml_path})
    env.pop("QOVII_TRACE", None)  # no reports: the program runs as it does on the instrument
    proc = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # Every plugged sensor configured (its channel list answered), then time for the QML file
        # to add the AUX inputs and the calculated channels and for everything to settle.
        deadline = time.monotonic() + 60
        channels = 0
        while time.monotonic() < deadline:
            lines = [l for l in ctl(env, "sensors").splitlines() if l.startswith("sensor ")]
            counts = [int(l.split("channels=")[1].split()[0]) for l in lines]
            if len(counts) == len(INA) + len(CAN) and all(c > 0 for c in counts):
                channels = sum(counts)
                break
            time.sleep(0.5)
        if not channels:
            sys.exit("the sensors were not configured in time")
        time.sleep(8)
        # Lines "SRC DST BYTES..." (hex bytes): AUX configurations are id 14 with 18 bytes.
        aux = sum(1 for l in ctl(env, "history").splitlines()
                  if [b.lower() for b in l.split()[2:6]] == ["0e", "00", "12", "00"])
        if aux < 2:
            sys.exit("the AUX inputs were not configured (%d)" % aux)
        frames_per_second = 100 * (channels + 2)

        before = threads(proc.pid)
        t0 = time.monotonic()
        time.sleep(SECONDS)
        after = threads(proc.pid)
        elapsed = time.monotonic() - t0
        frames = frames_per_second * elapsed
        own = sim = 0
        per_name = {}
        for tid, (name, ns) in after.items():
            used = ns - before.get(tid, (name, 0))[1]
            per_name[name] = per_name.get(name, 0) + used
            if name in SIMULATOR_THREADS:
                sim += used
            else:
                own += used
        print("mix: 4 INA, 2 AUX, 12 CAN, 2 calculated; %d streaming channels, %d frames/s"
              % (channels + 2, frames_per_second))
        print("window: %.1f s, %.0f frames" % (elapsed, frames))
        for name, used in sorted(per_name.items(), key=lambda kv: -kv[1]):
            if used:
                print("  %-20s %8.3f us/frame" % (name, used / 1000.0 / frames))
        own_us = own / 1000.0 / frames
        print("program threads: %.3f us/frame (goal < %.1f)%s"
              % (own_us, GOAL_US, "" if own_us < GOAL_US else "  NOT MET"))
        print("with the simulated co-processor's threads: %.3f us/frame" % ((own + sim) / 1000.0 / frames))
        gui = per_name.get(GUI_THREAD, 0) / 1e9 / elapsed * 100.0
        goal = VIEWS[VIEW][1]
        print("GUI thread, %s view: %.2f %% of one core (goal < %.0f %%)%s"
              % (VIEW, gui, goal, "" if gui < goal else "  NOT MET"))
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
        tmp.cleanup()


if __name__ == "__main__":
    main()
