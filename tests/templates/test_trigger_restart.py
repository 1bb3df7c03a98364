#!/usr/bin/env python3
"""Starts the whole program offscreen twice on one device root. The first start sets AUX1 to
0 ... 100 bar and the data logger's trigger on AUX-1 (and, as the neighbour that always came
back, on INA-4) at 45 bar, and is ended as on a desktop. The second start is answered F4 at its
question: the channel comes back with its trigger (the service's name, the page's input row and
level), also where the channel comes only after the configuration was applied (an AUX input
the co-processor sets up again)."""
import os
import signal
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import Program  # noqa: E402
from test_front_panel import connect  # noqa: E402
import test_default_template_restart as restart  # noqa: E402


class TriggerRestartTest(unittest.TestCase):
    wait = restart.DefaultTemplateRestartTest.wait

    def run_program(self, root, restart, trigger):
        with open(os.path.join(HERE, "trigger_restart.qml")) as f:
            text = f.read().replace("@RESTART@", "true" if restart else "false").replace("@TRIGGER@", trigger)
        path = os.path.join(root, "run", "driver.qml")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        p = Program({"QOVII_TEST_QML": path}, root=root)
        self.addCleanup(p.close)
        return p

    def kept(self, trigger):
        with tempfile.TemporaryDirectory(prefix="qovii-trigger-restart-") as root:
            first = self.run_program(root, False, trigger)
            before = self.wait(first, "trigger").split("|")
            self.wait(first, "ready for the end")
            self.assertEqual(before[0], trigger)
            self.assertTrue(before[1].startswith(trigger), before)
            self.assertEqual(before[2:], ["45", "bar", "true"])
            first.proc.send_signal(signal.SIGTERM)
            self.assertEqual(first.finish(), 0)

            second = self.run_program(root, True, trigger)
            self.wait(second, "ready for F4")
            control = connect(second)
            self.addCleanup(control.close)
            control.command("key F4")
            self.assertEqual(self.wait(second, "trigger").split("|"), before)

    def test_an_aux_channel_keeps_its_trigger(self):
        self.kept("AUX-1")

    def test_a_sensor_channel_keeps_its_trigger(self):
        self.kept("INA-4")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
