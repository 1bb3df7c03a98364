#!/usr/bin/env python3
"""A CAN sensor plugged while a start/stop recording runs: the running program with the INA-4
sensor alone (pressure INA-4, temperature INA-4T) starts a recording, the test plugs CAN-4
through the simulated co-processor, and once CAN-4 has joined the channel list and the recording
has run two more seconds of its own time (and both channels of the start hold values), it is
stopped and saved. The recording is that of its start: the file lists INA-4 and INA-4T, numbered
0 and 1, both with their values, and not CAN-4 (it joined after the start and is no channel of
it), and the viewer reads it as such."""
import json
import os
import re
import signal
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import Program  # noqa: E402
from test_cm33_startup import Cm33Control  # noqa: E402

QML = os.path.join(HERE, "late_sensor.qml")


def ina4_only(root):
    os.makedirs(os.path.join(root, "run"), exist_ok=True)
    with open(os.path.join(root, "run", "cm33-scenario.json"), "w") as f:
        json.dump({"sensors": [{"id": 0, "port": 0, "part": "TRPA0060", "serial": 10010}]}, f)


class LateSensorTest(unittest.TestCase):
    def test_sensor_plugged_during_a_recording_is_not_listed(self):
        p = Program({"QOVII_TEST_QML": QML}, seed=ina4_only)
        control = None
        try:
            started = p.wait_for(lambda l: l.startswith("trace: test-qml late started")
                                 or l.startswith("trace: test-qml error"), timeout=90)
            self.assertIsNotNone(started, "\n".join(l for l in p.lines if "frame 16" not in l)[-4000:])
            # Running (2), with the two channels of the INA-4 sensor (pressure, temperature).
            self.assertEqual(started, "trace: test-qml late started state=2 channels=2")
            control = Cm33Control(os.path.join(p.root, "run", "cm33.sock"))
            control.command("plug 259 6 TRCQ-5000-00 4712")

            joined = p.wait_for(lambda l: l.startswith("trace: test-qml late joined"), timeout=60)
            self.assertIsNotNone(joined, "\n".join(p.trace("test-qml ")))
            self.assertTrue(joined.endswith(" state=2"), joined)
            saved = p.wait_for(lambda l: l.startswith("trace: test-qml late saved"), timeout=60)
            self.assertIsNotNone(saved, "\n".join(p.trace("test-qml ")))
            fields = dict(f.split("=") for f in saved.split()[5:])
            self.assertEqual(fields["checksum"], "ok")

            done = p.wait_for(lambda l: l in ("trace: test-qml late done", "trace: test-qml late damaged"),
                              timeout=60)
            self.assertEqual(done, "trace: test-qml late done", "\n".join(p.trace("test-qml ")))
            listed = [re.match(r"(\d+) (\S+) values=(\d+)$", l).groups() for l in p.trace("test-qml late channel ")]
            # The channels of the start, numbered from 0 in their order, each with its values;
            # the sensor plugged later is not among them.
            self.assertEqual([(i, name) for i, name, _ in listed], [("0", "INA-4"), ("1", "INA-4T")], listed)
            for i, name, values in listed:
                self.assertGreater(int(values), 0, listed)
            self.assertEqual(fields["channels"], "2", saved)
            self.assertEqual(p.trace("test-qml late viewer "), ["channels=2 rows=2"])
            p.proc.send_signal(signal.SIGINT)
            self.assertEqual(p.finish(), 0)
        finally:
            if control:
                control.close()
            p.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
