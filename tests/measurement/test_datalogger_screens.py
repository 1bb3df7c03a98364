#!/usr/bin/env python3
"""The data logger configured and run through the screens of the running program: the pages
set 1 s and 10 s by touch, F1 from the simulated key leaves for the channel views and starts,
the recording ends by itself after its storage time and opens the save screen, a typed name
(the slash refused) is saved with F4, and the four files exist under that name. Grabs of the
pages go to build/screens/."""
import os
import signal
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import TIME_SCALE, Program  # noqa: E402
from test_front_panel import connect  # noqa: E402
from test_measurement_control import state_messages  # noqa: E402

QML = os.path.join(HERE, "datalogger_screens.qml")
FOLDER = os.path.join("mnt", "mntuser", "data", "Measurements")


class DataLoggerScreensTest(unittest.TestCase):
    def wait(self, p, prefix, timeout=60):
        line = p.wait_for(lambda l: l.startswith("trace: test-qml " + prefix), timeout)
        self.assertIsNotNone(line, "%s not seen:\n%s" % (
            prefix, "\n".join(l for l in p.lines if not l.startswith("trace: frame"))[-4000:]))
        return line[len("trace: test-qml " + prefix):].strip()

    def test_configure_start_and_save_through_the_screens(self):
        p = Program({"QOVII_TEST_QML": QML})
        control = None
        try:
            self.wait(p, "ready for F2")
            control = connect(p)
            control.command("key F2")
            configured = self.wait(p, "configured")
            self.assertEqual(configured, "rate=1 s time=10 s trigger=false method=1")
            self.wait(p, "ready for F1 to the views")
            control.command("key F1")
            self.wait(p, "ready for F1 to start")
            control.command("key F1")
            self.assertRegex(self.wait(p, "running name="), r"^LOG_\d{6}_\d{6}$")
            self.assertEqual(state_messages(control), ["0400"])
            # Ends by itself after its ten seconds.
            ended = self.wait(p, "save screen", timeout=90)
            self.assertRegex(ended, r"^state=0 time=000:00:(09|1\d)$")
            self.assertEqual(self.wait(p, "ready for F4 name="), "PumpeTest_01")
            control.command("key F4")
            self.wait(p, "saved")
            folder = os.path.join(p.root, FOLDER)
            end = time.monotonic() + 60 * TIME_SCALE
            exts = (".dwco", ".dwco.preview", ".dwco.index", ".dwco.preview.index")
            while time.monotonic() < end and not all(
                    os.path.isfile(os.path.join(folder, "PumpeTest_01" + e)) for e in exts):
                p.wait_for(lambda l: False, 0.2)
            for ext in exts:
                self.assertTrue(os.path.isfile(os.path.join(folder, "PumpeTest_01" + ext)), ext)
            self.assertGreater(os.path.getsize(os.path.join(folder, "PumpeTest_01.dwco")), 0)

            grabs = p.publish_grabs()
            self.assertTrue(grabs and all(ok == "true" for ok in grabs.values()), grabs)
            p.proc.send_signal(signal.SIGINT)
            self.assertEqual(p.finish(), 0)
        finally:
            if control:
                control.close()
            p.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
