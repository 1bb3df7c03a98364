#!/usr/bin/env python3
"""Starts the whole program offscreen with the simulated co-processor's default sensors and runs
a start/stop recording through the measurement control as the start/stop key and the save screen
do: the co-processor hears 4 at the start and 2 after the save and nothing at the stop, the four
files appear in the internal measurements folder and read back, and the message log holds the
code of "Messung gespeichert"."""
import os
import re
import signal
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import TIME_SCALE, Program  # noqa: E402
from test_cm33_startup import Cm33Control  # noqa: E402

QML = os.path.join(HERE, "measurement_control.qml")
STATE_FRAME = re.compile(r"^frame \d+ \d+ 06000200(0[0-9a-f]00)$")


def state_messages(control):
    return [m.group(1) for m in (STATE_FRAME.match(l) for l in control.command("history")) if m]


class MeasurementControlTest(unittest.TestCase):
    def test_start_stop_save_through_the_control(self):
        p = Program({"QOVII_TEST_QML": QML})
        control = None
        try:
            started = p.wait_for(lambda l: l.startswith("trace: test-qml control started")
                                 or l.startswith("trace: test-qml error"), timeout=60)
            self.assertIsNotNone(started, "\n".join(l for l in p.lines if "frame 16" not in l)[-4000:])
            m = re.match(r"trace: test-qml control started state=2 name=(REC_\d{6}_\d{6})$", started)
            self.assertIsNotNone(m, started)
            name = m.group(1)
            control = Cm33Control(os.path.join(p.root, "run", "cm33.sock"))
            self.assertEqual(state_messages(control), ["0400"])

            stopped = p.wait_for(lambda l: l.startswith("trace: test-qml control stopped"), timeout=60)
            self.assertIsNotNone(stopped)
            m = re.search(r"state=0 time=000:00:(\d\d)$", stopped)
            self.assertIsNotNone(m, stopped)
            self.assertGreaterEqual(int(m.group(1)), 1, stopped)
            saved = p.wait_for(lambda l: l.startswith("trace: test-qml control saved"), timeout=60)
            self.assertIsNotNone(saved, "\n".join(p.lines[-20:]))
            fields = dict(f.split("=") for f in saved.split()[5:])
            self.assertEqual(saved.split()[4], name)
            self.assertEqual(fields["checksum"], "ok")
            self.assertGreaterEqual(int(fields["channels"]), 6)
            self.assertGreater(int(fields["points"]), 2000)
            folder = os.path.join(p.root, "mnt/mntuser/data/Measurements")
            for ext in (".dwco", ".dwco.preview", ".dwco.index", ".dwco.preview.index"):
                self.assertTrue(os.path.isfile(os.path.join(folder, name + ext)), ext)

            # The end of the recording follows the save.
            end = time.monotonic() + 30 * TIME_SCALE
            while state_messages(control) != ["0400", "0200"] and time.monotonic() < end:
                time.sleep(0.1)
            self.assertEqual(state_messages(control), ["0400", "0200"])
            log = os.path.join(p.root, "mnt/mntuser/MessageLog/MessageLog.txt")
            end = time.monotonic() + 30 * TIME_SCALE
            while time.monotonic() < end and not (os.path.exists(log) and "I-05-005" in open(log).read()):
                time.sleep(0.1)
            self.assertIn("I-05-005", open(log).read())
            p.proc.send_signal(signal.SIGINT)
            self.assertEqual(p.finish(), 0)
        finally:
            if control:
                control.close()
            p.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
