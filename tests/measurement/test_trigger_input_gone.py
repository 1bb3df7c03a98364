#!/usr/bin/env python3
"""Starts the whole program offscreen with the simulated co-processor's default sensors. The data
logger's trigger on AUX-1: the input switched off clears it, and the pop-up says that the input
is switched off. Then the trigger on INA-4: its sensor unplugged through the control socket (as
cm33ctl unplugs it) clears it, and the pop-up says that the input is not connected. The program
starts in English here."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import Program  # noqa: E402
from test_front_panel import connect  # noqa: E402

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


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
