#!/usr/bin/env python3
"""Starts the whole program offscreen on the combined AUX and CAN front panel, plugs a
voltage/current/frequency converter on IN-3 through the control tool, and checks through a test
QML file that the main menu summarises it, its list screen shows it under the input it is
plugged on (the panel's converter slots are labelled "CAN-"), and edits made on its pages reach
its channel. Grabs of the screens go to build/screens/."""
import json
import os
import shutil
import signal
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import BUILD, Program, write  # noqa: E402

QML = os.path.join(HERE, "vadc_live.qml")
CM33CTL = os.path.join(BUILD, "tools", "cm33ctl")
SCENARIO = {"panel": 17, "sensors": [{"id": 0, "port": 0, "part": "TRPA0060", "serial": 1001}]}


def quiet(p):
    return "\n".join(l for l in p.lines if not l.startswith("trace: frame"))[-4000:]


class ConverterLiveTest(unittest.TestCase):
    def cm33ctl(self, p, *args):
        env = dict(os.environ, QOVII_ROOT=p.root)
        return subprocess.run([CM33CTL] + list(args), env=env, capture_output=True, text=True,
                              timeout=30)

    def test_plugged_converter_reaches_menu_list_and_channel(self):
        p = Program({"QOVII_TEST_QML": QML},
                    prepare=lambda root: write(root, "/run/cm33-scenario.json", json.dumps(SCENARIO)))
        try:
            self.assertIsNotNone(p.wait_for(lambda l: l.startswith("trace: test-qml loaded"),
                                            timeout=60), quiet(p))
            self.assertIsNotNone(p.wait_for(lambda l: l == "trace: post-GUI step done", timeout=60))
            # The control socket exists once the simulator runs; plug as soon as it answers.
            answer = None
            for _ in range(150):
                answer = self.cm33ctl(p, "converter", "plug", "IN-3", "4417")
                if answer.returncode == 0:
                    break
                p.wait_for(lambda l: False, 0.2)
            self.assertEqual(answer.returncode, 0, answer.stderr)
            bad = self.cm33ctl(p, "converter", "plug", "IN-9")
            self.assertNotEqual(bad.returncode, 0)
            self.assertIn("error bad slot", bad.stderr)
            self.assertIn("converter plug SLOT", self.cm33ctl(p, "help").stdout)

            self.assertIsNotNone(p.wait_for(lambda l: l == "trace: test-qml done", timeout=90), quiet(p))
            # Before any edit the channel measures in the range and unit its entry shows: a
            # universal converter's -48 ... 48 V.
            _, low, high, unit = p.trace("test-qml plugged channel ")[0].split("|")
            self.assertEqual((float(low), float(high), unit), (-48.0, 48.0, "V"))
            self.assertEqual(p.trace("test-qml menu "), ["IN-3"])
            listed = p.trace("test-qml list ")[0].split(" ", 1)
            self.assertTrue(listed[0].endswith("MenuVADCChannels.qml"), listed)
            self.assertEqual(listed[1], "1 IN-3")
            page = p.trace("test-qml page ")[0].split()
            self.assertTrue(page[0].endswith("MenuVADCChannelConfiguration.qml"), page)
            self.assertEqual(page[1], "2")
            # The name and range reached the converter's channel.
            description, low, high, unit = p.trace("test-qml channel ")[0].split("|")
            self.assertEqual(description, "Kessel")
            self.assertAlmostEqual(float(low), -2.5)
            self.assertAlmostEqual(float(high), 10.0)
            self.assertEqual(unit, "V")

            grabs = [l.split() for l in p.trace("test-qml grab ")]
            self.assertEqual(len(grabs), 4, grabs)
            out = os.path.join(BUILD, "screens")
            os.makedirs(out, exist_ok=True)
            for name, ok in grabs:
                self.assertEqual(ok, "true", name)
                shutil.copy(os.path.join(p.root, "run/screens", name + ".png"),
                            os.path.join(out, name + ".png"))
            p.proc.send_signal(signal.SIGINT)
            self.assertEqual(p.finish(), 0)
        finally:
            p.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
