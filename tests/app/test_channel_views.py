#!/usr/bin/env python3
"""Drives the running program's home screen offscreen with the simulated sensors: the four-tile,
nine-tile and curve views show live values (two grabs of each differ), F1 from the simulated key
starts a recording (the co-processor hears 4, the title shows the recording time), the curve view
shows the whole recording again after it was left, a second F1 stops and the save screen saves
(the co-processor hears 2); without active channels F1 starts nothing. Grabs go to
build/screens/."""
import json
import os
import signal
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from test_startup import TIME_SCALE, BUILD, Program  # noqa: E402
from test_front_panel import connect  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "measurement"))
from test_measurement_control import state_messages  # noqa: E402

QML = os.path.join(HERE, "channel_views.qml")


def quiet(p):
    return "\n".join(l for l in p.lines if not l.startswith("trace: frame"))[-4000:]


class ChannelViewsTest(unittest.TestCase):
    p = None
    control = None

    def tearDown(self):
        if self.control:
            self.control.close()
        if self.p:
            self.p.close()

    def end_cleanly(self):
        self.p.proc.send_signal(signal.SIGINT)
        self.assertEqual(self.p.finish(), 0)

    def wait(self, p, prefix, timeout=60):
        line = p.wait_for(lambda l: l.startswith("trace: test-qml " + prefix), timeout)
        self.assertIsNotNone(line, "%s not seen:\n%s" % (prefix, quiet(p)))
        return line[len("trace: test-qml " + prefix):].strip()

    def test_live_views_and_recording_from_the_key(self):
        p = self.p = Program({"QOVII_TEST_QML": QML})
        ready = self.wait(p, "views ready")
        self.assertIn("index=1", ready)
        control = self.control = connect(p)
        for view in ("4-tile", "9-tile"):
            a = self.wait(p, "value %s a" % view)
            b = self.wait(p, "value %s b" % view)
            # The decimal mark of the language the program starts in.
            self.assertRegex(a, r"^-?\d+([.,]\d+)?$")
            self.assertNotEqual(a, b, view)
        first = int(self.wait(p, "curve a"))
        second = int(self.wait(p, "curve b"))
        self.assertGreater(first, 0)
        self.assertGreater(second, first)

        self.wait(p, "ready for F1")
        self.assertEqual(state_messages(control), [])
        control.command("key F1")
        title = self.wait(p, "running title=")
        self.assertRegex(title, r"^\d+:\d\d:\d\d$")
        self.assertEqual(state_messages(control), ["0400"])
        recording = self.wait(p, "recording title=")
        self.assertNotEqual(recording, title)
        count, first_x, axis_min = (int(v.split("=")[1]) for v in self.wait(p, "reentered").split())
        # The whole recording: from the axis's left end, more points than before leaving.
        self.assertLess(abs(first_x - axis_min), 1000)
        self.assertGreater(count, int(self.wait(p, "curve recording")))

        self.wait(p, "ready for second F1")
        control.command("key F1")
        stopped = self.wait(p, "stopped save=")
        self.assertRegex(stopped, r"^true name=REC_\d{6}_\d{6}$")
        name = stopped.split("name=")[1]
        self.assertEqual(self.wait(p, "saved views="), "true")
        end = time.monotonic() + 30 * TIME_SCALE
        while state_messages(control) != ["0400", "0200"] and time.monotonic() < end:
            time.sleep(0.1)
        self.assertEqual(state_messages(control), ["0400", "0200"])
        self.assertTrue(os.path.isfile(os.path.join(p.root, "mnt/mntuser/data/Measurements", name + ".dwco")))
        self.wait(p, "done")

        grabs = p.publish_grabs()
        self.assertTrue(grabs and all(ok == "true" for ok in grabs.values()), grabs)
        out = os.path.join(BUILD, "screens")
        for view in ("4-tile", "9-tile", "curve"):
            with open(os.path.join(out, "program-%s-a.png" % view), "rb") as a, \
                    open(os.path.join(out, "program-%s-b.png" % view), "rb") as b:
                self.assertNotEqual(a.read(), b.read(), view)
        self.end_cleanly()

    def test_f1_without_active_channels_starts_nothing(self):
        def no_sensors(root):
            os.makedirs(os.path.join(root, "run"), exist_ok=True)
            with open(os.path.join(root, "run", "cm33-scenario.json"), "w") as f:
                json.dump({"sensors": []}, f)
        p = self.p = Program({"QOVII_TRACE_CHANNELS": "1"}, seed=no_sensors)
        control = self.control = connect(p)
        # The channel list as a tile view reads it: empty.
        self.assertIsNotNone(p.wait_for(lambda l: l.startswith("trace: channels"), 60), quiet(p))
        self.assertEqual([l for l in p.lines if l.startswith("trace: channels")][-1], "trace: channels ")
        control.command("key F1")
        # The key was handled, and the screens have had their turn since.
        self.assertIsNotNone(p.wait_for(lambda l: l == "trace: frame 44 handled gui", 30), quiet(p))
        # Two more reports of the channels, counted as the lines go by (each once).
        reports = [-len([l for l in p.lines if l.startswith("trace: channels")])]

        def two_more(line):
            reports[0] += line.startswith("trace: channels")
            return reports[0] > 1
        self.assertIsNotNone(p.wait_for(two_more, 30))
        self.assertEqual(state_messages(control), [])
        self.end_cleanly()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
