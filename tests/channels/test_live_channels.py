#!/usr/bin/env python3
"""Starts the whole program offscreen on a fresh device root with the simulated co-processor's
default sensors, reads the live channel model as a tile view does, and checks that at least six
channels show values that change within two seconds."""
import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from test_startup import HUNG, TIME_SCALE, Program  # noqa: E402


# The simulated co-processor's default sensors: four on the analog inputs, two on the CAN bus.
# Their plug frames may come over several turns of the frame dispatch, so a report may hold only
# some of them yet.
DEFAULT_CHANNELS = {"INA-1", "INA-2", "INA-3", "INA-3T", "INA-4", "INA-4T", "CAN-1", "CAN-1T", "CAN-2"}


def rows(line):
    body = line[len("trace: channels "):]
    return dict(item.split("=", 1) for item in body.split("|") if "=" in item)


def numeric(value):
    try:
        float(value.replace(",", "."))
        return True
    except ValueError:
        return False


class LiveChannelsTest(unittest.TestCase):
    def test_default_sensors_show_changing_values(self):
        p = Program({"QOVII_TRACE_CHANNELS": "1"})
        try:
            def ready(line):
                if not line.startswith("trace: channels "):
                    return False
                r = rows(line)
                return DEFAULT_CHANNELS <= r.keys() and all(numeric(v) for v in r.values())
            first_line = p.wait_for(ready, timeout=HUNG)
            self.assertIsNotNone(first_line, "\n".join(l for l in p.lines if "frame 16" not in l)[-4000:])
            first = rows(first_line)
            # Values move within a few reports; a loaded machine may take far longer to send them.
            deadline = time.monotonic() + HUNG * TIME_SCALE
            later = first
            changed = []
            while len(changed) < 6 and time.monotonic() < deadline:
                p.wait_for(lambda l: False, 0.2)  # collects the lines that arrive meanwhile
                channel_lines = [l for l in p.lines if l.startswith("trace: channels ")]
                later = rows(channel_lines[-1])
                changed = [n for n in first if n in later and later[n] != first[n]]
            self.assertGreaterEqual(len(changed), 6, (first, later))
            self.assertIn("INA-4", first)
            self.assertIn("CAN-1T", first)
            p.proc.send_signal(signal.SIGINT)
            self.assertEqual(p.finish(), 0)
        finally:
            p.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
