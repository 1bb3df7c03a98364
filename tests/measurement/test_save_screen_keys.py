#!/usr/bin/env python3
"""The save screen of the running program, driven with the simulated panel's keys and the
battery state as the instrument sends them:

- The stop key pressed twice in quick succession: the second press lands on the save screen and
  discards nothing; F4 once the screen has shown a while saves the whole recording.
- A power-off while the save screen's editor is open stores what the fields show: the power key
  held with a name typed without the return key, the power key held and the battery run empty
  with a comment typed so, and a typed name the rules refuse, which leaves the proposed name and
  keeps the comment taken before."""
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import HUNG, Program  # noqa: E402
from test_front_panel import connect  # noqa: E402
from test_power import LONG_HOLD_MS, cbor_items  # noqa: E402

QML = os.path.join(HERE, "save_screen_keys.qml")
FOLDER = "mnt/mntuser/data/Measurements"


def headers(path):
    with open(path, "rb") as f:
        blocks = cbor_items(f.read())
    return [b[1] for b in blocks if isinstance(b, list) and b and b[0] == 2]


class SaveScreenKeysTest(unittest.TestCase):
    def start(self, scenario):
        qml_dir = tempfile.TemporaryDirectory(prefix="qovii-savekeys-")
        self.addCleanup(qml_dir.cleanup)
        qml = os.path.join(qml_dir.name, "save_screen_keys.qml")
        with open(QML) as f, open(qml, "w") as out:
            out.write(f.read().replace("@SCENARIO@", scenario))
        p = Program({"QOVII_TEST_QML": qml})
        self.addCleanup(p.close)
        self.wait(p, "ready")
        control = connect(p)
        self.addCleanup(control.close)
        control.command("battery 7900 0")
        return p, control

    def wait(self, p, prefix, timeout=HUNG):
        line = p.wait_for(lambda l: l.startswith("trace: test-qml " + prefix)
                          or l.startswith("trace: test-qml error"), timeout)
        self.assertIsNotNone(line, "%s not seen:\n%s" % (prefix, "\n".join(p.trace("test-qml "))))
        self.assertFalse(line.startswith("trace: test-qml error"), line)
        return line[len("trace: test-qml " + prefix):].strip()

    def stop_on_save_screen(self, p, c):
        c.command("key F1")
        self.wait(p, "recorded ")
        c.command("key F1")  # stop: the save screen
        return self.wait(p, "save screen ")

    def stored(self, p):
        folder = os.path.join(p.root, FOLDER)
        return sorted(n[:-len(".dwco")] for n in os.listdir(folder) if n.endswith(".dwco"))

    def test_stop_key_pressed_twice_keeps_the_recording(self):
        p, c = self.start("twice")
        c.command("key F1")
        name = self.wait(p, "recorded ")
        c.command("key F1")  # stop: the save screen
        c.command("key F1")  # at once after it, as an impatient hand or a bouncing key
        # Once the start and both presses after it are handled and the guard has passed.
        passed = self.wait(p, "guard passed ")
        self.assertEqual(passed, "page=saveMeasurementPage waits=true discards=0 f1=3")
        c.command("key F4")
        saved = self.wait(p, "saved ")
        self.assertEqual(self.stored(p), [name])
        self.assertIn("checksum=ok", saved)
        points = int(saved.split("points=")[1].split()[0])
        self.assertGreater(points, 0, saved)

    def assert_kept(self, p, name, comment):
        self.assertEqual(p.finish(), 1)
        self.assertIn("/sbin/shutdown -h now", p.commands())
        self.assertEqual(self.stored(p), [name])
        folder = os.path.join(p.root, FOLDER)
        for suffix in ("dwco", "dwco.preview"):
            found = headers(os.path.join(folder, name + "." + suffix))
            self.assertEqual(len(found), 1, suffix)
            self.assertEqual(found[0]["name"], name, suffix)
            self.assertEqual(found[0]["comment"], comment, suffix)

    def test_power_key_keeps_the_typed_name(self):
        p, c = self.start("name")
        self.stop_on_save_screen(p, c)
        self.assertEqual(self.wait(p, "typed nameBox "), "NameTyped")
        c.command("key POWER %d" % LONG_HOLD_MS)
        self.assert_kept(p, "NameTyped", "")

    def test_power_key_keeps_the_typed_comment(self):
        p, c = self.start("comment")
        proposed = self.stop_on_save_screen(p, c)
        self.assertEqual(self.wait(p, "typed commentBox "), "typed without the return key")
        c.command("key POWER %d" % LONG_HOLD_MS)
        self.assert_kept(p, proposed, "typed without the return key")

    def test_empty_battery_keeps_the_typed_comment(self):
        p, c = self.start("comment")
        proposed = self.stop_on_save_screen(p, c)
        self.assertEqual(self.wait(p, "typed commentBox "), "typed without the return key")
        c.command("battery 5500 0")
        self.assert_kept(p, proposed, "typed without the return key")

    def test_refused_typed_name_leaves_the_proposal(self):
        p, c = self.start("refused")
        proposed = self.stop_on_save_screen(p, c)
        self.wait(p, "comment taken")
        self.assertEqual(self.wait(p, "typed nameBox "), "..")
        c.command("key POWER %d" % LONG_HOLD_MS)
        self.assert_kept(p, proposed, "taken with the confirm key")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
