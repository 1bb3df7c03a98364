#!/usr/bin/env python3
"""Starts the whole program offscreen with the simulated co-processor's default sensors. The data
logger's trigger on AUX-1: the input switched off clears it, and the pop-up says that the input
is switched off. Then the trigger on INA-4: its sensor unplugged through the control socket (as
cm33ctl unplugs it) clears it, and the pop-up says that the input is not connected. A data
logger waiting on INA-1 whose sensor is unplugged stops waiting and says so, and the sensor
plugged again shows its values. The program starts in English here."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
sys.path.insert(0, os.path.join(HERE, "..", "channels"))
from test_startup import Program  # noqa: E402
from test_front_panel import connect  # noqa: E402
from test_live_channels import numeric, rows  # noqa: E402

CLEARED = ". The trigger was cleared"


class TriggerInputGoneTest(unittest.TestCase):
    def wait(self, p, text, timeout=120):
        line = p.wait_for(lambda l: l == "trace: test-qml " + text, timeout)
        shown = "\n".join(l for l in p.lines if l.startswith("trace: test-qml"))[-3000:]
        self.assertIsNotNone(line, "%s not seen:\n%s" % (text, shown))

    def test_switched_off_and_unplugged_are_told_apart(self):
        p = Program({"QOVII_TEST_QML": os.path.join(HERE, "trigger_input_gone.qml")})
        self.addCleanup(p.close)
        self.wait(p, "armed AUX-1 45")
        self.wait(p, "popup The trigger input AUX-1 is switched off" + CLEARED)
        self.wait(p, "armed INA-4 20")
        control = connect(p)
        self.addCleanup(control.close)
        control.command("unplug 0")
        self.wait(p, "popup The trigger input INA-4 is not connected" + CLEARED)
        said = [l for l in p.lines if l.startswith("trace: test-qml popup The trigger input")]
        self.assertEqual(len(said), 2, said)

    def test_waiting_logger_ends_when_its_sensor_goes_and_the_sensor_comes_back(self):
        p = Program({"QOVII_TEST_QML": os.path.join(HERE, "trigger_wait_ends.qml"),
                     "QOVII_TRACE_CHANNELS": "1"})
        self.addCleanup(p.close)
        self.wait(p, "armed INA-1 590")
        self.wait(p, "measurement state 1")  # waits for the trigger
        control = connect(p)
        self.addCleanup(control.close)
        control.command("unplug 3")  # INA-1's sensor
        self.wait(p, "popup The trigger input INA-1 is not connected" + CLEARED)
        self.wait(p, "popup Waiting for the trigger stopped because the trigger was cleared. "
                     "Nothing was recorded")
        states = [l for l in p.lines if l.startswith("trace: test-qml measurement state")]
        self.assertEqual(states[-1], "trace: test-qml measurement state 0", states)
        self.assertNotIn("trace: test-qml measurement state 2", states)
        # Gone from the views, then plugged again: configured, and its tile shows values.
        gone = p.wait_for(lambda l: l.startswith("trace: channels ") and "INA-1" not in rows(l), 60)
        self.assertIsNotNone(gone, "INA-1 never left the views")
        control.command("plug 3 3 TRPA0600 10013")
        start = len(p.lines)
        seen = [0]

        def shown(line):
            seen[0] += 1
            return (seen[0] > start and line.startswith("trace: channels ")
                    and numeric(rows(line).get("INA-1", "")))
        self.assertIsNotNone(p.wait_for(shown, 60), "INA-1 not shown with a value again")
        plugged = [l for l in control.command("sensors") if l.startswith("sensor 3 ")]
        self.assertEqual(len(plugged), 1, plugged)
        self.assertNotIn("channels=-1", plugged[0])  # configured by the program
        # Nothing was recorded: no save screen, no recording stored.
        self.assertFalse([l for l in p.lines if "Measurement saved" in l])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
