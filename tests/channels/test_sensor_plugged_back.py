#!/usr/bin/env python3
"""Records with the start/stop key of the running program, unplugs INA-4 through the simulated
co-processor and plugs it back (or another sensor, or none), stops and saves on the save screen,
as a user would. The recording's INA-4 channels read "InErr" to its end; once it is saved the
sensor that is plugged then is shown with its channels, carrying values, and an unplugged one
stays gone."""
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import Program  # noqa: E402
from test_front_panel import connect  # noqa: E402
from test_live_channels import numeric, rows  # noqa: E402

QML = r"""
import QtQuick 2.15
QtObject {
    property Connections measurement: Connections {
        target: measurementHandling
        function onMeasurementStateChanged() {
            testHook.trace("measurement state " + measurementHandling.measurementState)
        }
    }
}
"""

RECORDING, IDLE = 2, 0


class SensorPluggedBackTest(unittest.TestCase):
    def setUp(self):
        self.qml_dir = tempfile.TemporaryDirectory(prefix="qovii-plugged-back-")
        qml = os.path.join(self.qml_dir.name, "measurement_state.qml")
        with open(qml, "w") as f:
            f.write(QML)
        self.p = Program({"QOVII_TEST_QML": qml, "QOVII_TRACE_CHANNELS": "1"})
        self.control = None

    def tearDown(self):
        if self.control:
            self.control.close()
        self.p.close()
        self.qml_dir.cleanup()

    def next_line(self, predicate, what, timeout=60):
        """The first line from now on that meets the predicate."""
        seen, start = [0], len(self.p.lines)

        def later(line):
            seen[0] += 1
            return seen[0] > start and predicate(line)
        line = self.p.wait_for(later, timeout)
        self.assertIsNotNone(line, "%s not seen; last channels: %s" % (what, self.last_channels()))
        return line

    def last_channels(self):
        shown = [l for l in self.p.lines if l.startswith("trace: channels ")]
        return shown[-1] if shown else None

    def channels(self, predicate, what):
        return rows(self.next_line(lambda l: l.startswith("trace: channels ") and predicate(rows(l)), what))

    def state(self, state):
        self.next_line(lambda l: l == "trace: test-qml measurement state %d" % state,
                       "measurement state %d" % state)

    def record(self, replug):
        """A recording during which INA-4 is unplugged and `replug` is plugged (None: nothing);
        the channels shown once it is saved."""
        self.control.command("key F1")  # start
        self.state(RECORDING)
        self.control.command("unplug 0")
        self.channels(lambda r: r.get("INA-4") == "InErr", "INA-4 in error")
        if replug:
            self.control.command("plug " + replug)
            # The descriptor has come and gone: the recording's channels stay in error.
            self.next_line(lambda l: l == "trace: frame 9 handled gui", "the descriptor")
            during = self.channels(lambda r: True, "channels after the descriptor")
            self.assertEqual(during.get("INA-4"), "InErr", during)
        self.control.command("key F1")  # stop: the save screen
        self.state(IDLE)
        self.control.command("key F4")  # save
        if replug:
            return self.channels(lambda r: numeric(r.get("INA-4", "InErr")), "INA-4 shown again")
        gone = self.channels(lambda r: "INA-4" not in r, "INA-4 removed")
        for _ in range(5):  # and it does not come back
            later = self.channels(lambda r: True, "channels")
            self.assertNotIn("INA-4", later)
        return gone

    def test_sensor_plugged_back_during_a_recording(self):
        self.channels(lambda r: numeric(r.get("INA-4", "")) and numeric(r.get("INA-4T", "")),
                      "the default sensors")
        self.control = connect(self.p)

        # The same sensor: both channels come back and their values move.
        after = self.record("0 0 TRPA0060 10010")
        self.assertTrue(numeric(after.get("INA-4T", "")), after)
        moved = self.channels(lambda r: r.get("INA-4") != after["INA-4"], "INA-4 changing")
        self.assertTrue(numeric(moved["INA-4"]), moved)

        # Another sensor on the port: shown as it is, with its one channel.
        after = self.record("0 0 TRTA0150 555")
        self.assertNotIn("INA-4T", after)
        self.assertIn("sensor 0 port=0 part=TRTA0150 serial=555 channels=1",
                      self.control.command("sensors"))

        # Not plugged back: gone after the recording, as before.
        after = self.record(None)
        self.assertIn("INA-3", after)

        self.control.command("plug 0 0 TRPA0060 10010")
        self.channels(lambda r: numeric(r.get("INA-4", "")) and numeric(r.get("INA-4T", "")),
                      "INA-4 plugged while idle")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
