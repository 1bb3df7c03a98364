#!/usr/bin/env python3
"""Starts the whole program offscreen with the simulated co-processor's default sensors, sets up
CALC-1 = INA-4 + INA-3 through a test QML file as the calculated-channel configuration would, and
checks in the live channel model that CALC-1 shows numeric values that change and follow the sum
of its two inputs."""
import math
import os
import signal
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import HUNG, TIME_SCALE, Program  # noqa: E402

QML = os.path.join(HERE, "calculated_live.qml")


def rows(line):
    body = line[len("trace: channels "):]
    return dict(item.split("=", 1) for item in body.split("|") if "=" in item)


def number(value):
    """The shown value as a number; None for a text that is none (also "nan", "inf")."""
    try:
        result = float(value.replace(",", "."))
    except ValueError:
        return None
    return result if math.isfinite(result) else None


def channel_rows(p):
    return [rows(l) for l in p.lines if l.startswith("trace: channels ")]


class CalculatedLiveTest(unittest.TestCase):
    def test_sum_of_two_inputs_shows_live_values(self):
        p = Program({"QOVII_TRACE_CHANNELS": "1", "QOVII_TEST_QML": QML})
        try:
            created = p.wait_for(lambda l: l.startswith("trace: test-qml created")
                                 or l.startswith("trace: test-qml error"), timeout=HUNG)
            self.assertIsNotNone(created, "\n".join(l for l in p.lines if "frame 16" not in l)[-4000:])
            self.assertTrue(created.startswith("trace: test-qml created"), created)

            def ready(line):
                if not line.startswith("trace: channels "):
                    return False
                r = rows(line)
                return all(number(r.get(n, "")) is not None for n in ("CALC-1", "INA-4", "INA-3"))
            first_line = p.wait_for(ready, timeout=HUNG)
            self.assertIsNotNone(first_line, channel_rows(p)[-3:])

            # Four reports with all three values, CALC-1 moving among them: as many as a loaded
            # machine needs to send them.
            start = p.lines.index(first_line)
            deadline = time.monotonic() + HUNG * TIME_SCALE
            while True:
                samples = [rows(l) for l in p.lines[start:] if ready(l)]
                calc = [number(r["CALC-1"]) for r in samples]
                if (len(samples) >= 4 and len(set(calc)) > 1) or time.monotonic() > deadline:
                    break
                p.wait_for(lambda l: False, 0.2)  # collects the lines that arrive meanwhile
            self.assertGreaterEqual(len(samples), 4, samples)
            self.assertGreater(len(set(calc)), 1, calc)
            # The shown values are filtered and read at slightly different moments: compare the
            # sum loosely against the span the inputs cover.
            for r in samples:
                total = number(r["INA-4"]) + number(r["INA-3"])
                tolerance = max(2.0, 0.05 * (abs(number(r["INA-4"])) + abs(number(r["INA-3"]))))
                self.assertAlmostEqual(number(r["CALC-1"]), total, delta=tolerance, msg=r)
            p.proc.send_signal(signal.SIGINT)
            self.assertEqual(p.finish(), 0)
        finally:
            p.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
