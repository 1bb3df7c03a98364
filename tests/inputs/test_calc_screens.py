#!/usr/bin/env python3
"""Starts the whole program offscreen with the simulated co-processor's default sensors and sets
up CALC-1 = INA-4 - INA-1 on the calculated-channel screens by taps and keys. CALC-1 then shows
live values that follow the difference of its inputs; unplugging the sensor of INA-1 puts CALC-1
in error while it stays on, and plugging the same sensor back restarts it. Grabs of the screens
go to build/screens/."""
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
sys.path.insert(0, os.path.join(HERE, "..", "channels"))
from test_startup import BUILD, TIME_SCALE, Program  # noqa: E402
from test_calculated_live import number, rows  # noqa: E402

QML = os.path.join(HERE, "calc_screens.qml")
CM33CTL = os.path.join(BUILD, "tools", "cm33ctl")
# The default scenario's sensor behind INA-1: id, port, part number, serial number.
INA1_SENSOR = ("3", "3", "TRPA0600", "10013")


STATE = re.compile(r"^trace: test-qml calc enable=(\w+) input1=(.*) input2=(.*) formula=(.*)$")


def calc_state(line):
    match = STATE.match(line)
    return dict(zip(("enable", "input1", "input2", "formula"), match.groups())) if match else None


def quiet(p):
    return "\n".join(l for l in p.lines if not l.startswith("trace: frame"))[-4000:]


class CalcScreensTest(unittest.TestCase):
    def test_configured_on_screens_live_unplug_and_plug(self):
        p = Program({"QOVII_TRACE_CHANNELS": "1", "QOVII_TEST_QML": QML})
        try:
            env = dict(os.environ, QOVII_ROOT=p.root)

            def ctl(*args):
                return subprocess.run([CM33CTL, *args], env=env, capture_output=True, text=True,
                                      timeout=30)

            def wait_after(check, since, timeout=30):
                """The first line after index since that passes check, as (index, line)."""
                end = time.monotonic() + timeout * TIME_SCALE
                while True:
                    for i in range(since, len(p.lines)):
                        if check(p.lines[i]):
                            return i, p.lines[i]
                    if time.monotonic() > end:
                        return None, None
                    since = len(p.lines)
                    p.wait_for(lambda l: False, 0.2)  # collects the lines that arrive meanwhile

            def wait_state(check, since, timeout=30):
                return wait_after(lambda l: calc_state(l) is not None and check(calc_state(l)),
                                  since, timeout)

            def wait_rows(check, since, timeout=30):
                return wait_after(lambda l: l.startswith("trace: channels ") and check(rows(l)),
                                  since, timeout)

            self.assertIsNotNone(p.wait_for(lambda l: l == "trace: test-qml screens done", 90), quiet(p))
            taps = p.trace("test-qml tap ")
            self.assertTrue(taps and all(t.endswith(" true") for t in taps), taps)
            _, on = wait_state(lambda s: s["enable"] == "true", 0)
            self.assertIsNotNone(on, quiet(p))
            state = calc_state(on)
            self.assertEqual(state["input1"], "INA-4,S/N 10010")
            self.assertEqual(state["input2"], "INA-1,S/N 10013")
            self.assertEqual(state["formula"], "Ch1 - Ch2")

            # Live values that follow INA-4 - INA-1.
            def live(r):
                return all(number(r.get(n, "")) is not None for n in ("CALC-1", "INA-4", "INA-1"))
            start, first = wait_rows(live, 0)
            self.assertIsNotNone(first, [l for l in p.lines if l.startswith("trace: channels")][-3:])
            deadline = time.monotonic() + 2.0
            while time.monotonic() < deadline:
                p.wait_for(lambda l: False, 0.2)
            samples = [rows(l) for l in p.lines[start:] if l.startswith("trace: channels ")]
            samples = [r for r in samples if live(r)]
            self.assertGreaterEqual(len(samples), 3, samples)
            for r in samples:
                difference = number(r["INA-4"]) - number(r["INA-1"])
                tolerance = max(2.0, 0.05 * (abs(number(r["INA-4"])) + abs(number(r["INA-1"]))))
                self.assertAlmostEqual(number(r["CALC-1"]), difference, delta=tolerance, msg=r)

            grabs = [l.split() for l in p.trace("test-qml grab ")]
            self.assertTrue(grabs and all(ok == "true" for _, ok in grabs), grabs)
            out = os.path.join(BUILD, "screens")
            os.makedirs(out, exist_ok=True)
            for name, _ in grabs:
                shutil.copy(os.path.join(p.root, "run/screens", name + ".png"), os.path.join(out, name + ".png"))

            # The sensor of INA-1 goes: CALC-1 in error, still on, its input unbound.
            mark = len(p.lines)
            result = ctl("unplug", INA1_SENSOR[0])
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            at, gone = wait_rows(lambda r: "INA-1" not in r and r.get("CALC-1") == "InErr", mark)
            self.assertIsNotNone(gone, [l for l in p.lines if l.startswith("trace: channels")][-3:])
            _, state = wait_state(lambda s: s["input2"] == "", at)
            self.assertIsNotNone(state, quiet(p))
            self.assertEqual(calc_state(state)["enable"], "true")

            # The same sensor back: bound again and computing.
            mark = len(p.lines)
            result = ctl("plug", *INA1_SENSOR)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            _, back = wait_rows(lambda r: live(r), mark)
            self.assertIsNotNone(back, [l for l in p.lines if l.startswith("trace: channels")][-3:])
            _, state = wait_state(lambda s: s["input2"] == "INA-1,S/N 10013", mark)
            self.assertIsNotNone(state, quiet(p))
            self.assertEqual(calc_state(state)["enable"], "true")

            p.proc.send_signal(signal.SIGINT)
            self.assertEqual(p.finish(), 0)
        finally:
            p.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
