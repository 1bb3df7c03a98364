#!/usr/bin/env python3
"""Starts the whole program offscreen with the simulated sensors, sets up AUX-1 and CALC-1 =
INA-4 + INA-3, opens the four-tile view's options with F4 from the simulated key, touches
"Vorlage speichern", saves with F4 on the save screen and reads the template file back as
UTF-16LE JSON: it describes that setup. The power-off that follows writes the same setup as the
default template. Grabs go to build/screens/."""
import json
import os
import shutil
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import BUILD, Program  # noqa: E402
from test_front_panel import connect  # noqa: E402

QML = os.path.join(HERE, "save_template_live.qml")


def quiet(p):
    return "\n".join(l for l in p.lines if not l.startswith("trace: frame"))[-4000:]


def read(path):
    with open(path, "rb") as f:
        raw = f.read()
    assert raw.startswith('{"author"'.encode("utf-16-le")), raw[:20]
    assert not raw.endswith("\n".encode("utf-16-le"))
    return json.loads(raw.decode("utf-16-le"))


class SaveTemplateLiveTest(unittest.TestCase):
    def wait(self, p, prefix, timeout=60):
        line = p.wait_for(lambda l: l.startswith("trace: test-qml " + prefix), timeout)
        self.assertIsNotNone(line, "%s not seen:\n%s" % (prefix, quiet(p)))
        return line[len("trace: test-qml " + prefix):].strip()

    def test_template_from_the_tile_view_describes_the_setup(self):
        p = Program({"QOVII_TEST_QML": QML})
        control = None
        try:
            setup = dict(v.split("=") for v in self.wait(p, "setup").split())
            self.wait(p, "ready for F4")
            control = connect(p)
            control.command("key F4")
            self.assertEqual(self.wait(p, "save entry tapped"), "true")
            name = self.wait(p, "save screen name=")
            self.assertRegex(name, r"^TMP_\d{6}_\d{6}$")
            control.command("key F4")
            self.assertEqual(self.wait(p, "back in views"), "comment=[]")

            # Power-off with the charger ends the program with 0.
            self.assertEqual(p.finish(60), 0)
            default = read(os.path.join(p.root, "mnt/mntuser/config/DefaultTemplate/DefaultTemplate.dwct"))
            template = read(os.path.join(p.root, "mnt/mntuser/data/Templates", name + ".dwct"))
            self.assertEqual([e["descriptor"] for e in default["channelSettings"]],
                             [e["descriptor"] for e in template["channelSettings"]])
            entries = {e["descriptor"]: e for e in template["channelSettings"]}
            self.assertEqual(len(template["channelSettings"]), int(setup["channels"]))
            self.assertEqual(template["channelOrder"], ["Channel Identifier"] * len(entries))
            self.assertEqual(template["measurementMethod"], 0)
            self.assertNotIn("measurementParameters", template)

            aux = entries["AUX-1"]
            self.assertEqual(aux["inputSignal"], int(setup["aux1signal"]))
            self.assertEqual((aux["formatType"], aux["VADCchannel"]), (7, False))
            calc = entries["CALC-1"]
            self.assertEqual((calc["channel1"], calc["channel2"]), ("INA-4", "INA-3"))
            self.assertEqual((calc["formula"], calc["formatType"]), (1, 4))
            self.assertNotIn("multiplicityFactor", calc)
            self.assertEqual(entries["INA-3"]["inputSignal"], "")

            grabs = dict(l.split()[:2] for l in p.trace("test-qml grab "))
            self.assertEqual(grabs, {"options": "true", "screen": "true"})
            out = os.path.join(BUILD, "screens")
            os.makedirs(out, exist_ok=True)
            for grab in ("program-save-template-option", "program-save-template"):
                shutil.copy(os.path.join(p.root, "run/screens", grab + ".png"), out)
        finally:
            if control:
                control.close()
            p.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
