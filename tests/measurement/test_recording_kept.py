#!/usr/bin/env python3
"""The running program with ten recordings on internal storage (no stick), driven with the
instrument's keys and touches: a recording is never lost by a power-off the user starts, nor by
the way through the top drawer to the stored list that makes room for it.

- The power menu's "Off" during a recording: stored whole, numbered beside the stored one of its
  name, as an eleventh, with the saving messages in the message log.
- The power key held while the recording waits on its save screen after a refused save: the
  same, with the comment typed there.
- The save refused, the drawer to the stored list, one deleted, F1 home: the save screen comes
  back with the recording, F4 stores it as the tenth.

Grabs go to build/screens/."""
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import BUILD, HUNG, Program  # noqa: E402
from test_front_panel import connect  # noqa: E402
from test_power import LONG_HOLD_MS, cbor_items  # noqa: E402

QML = os.path.join(HERE, "recording_kept.qml")
FIXTURE = os.path.join(HERE, "fixtures", "viewer-shift")
FOLDER = "mnt/mntuser/data/Measurements"
SUFFIXES = ("dwco", "dwco.index", "dwco.preview", "dwco.preview.index")
SCREENS = os.path.join(BUILD, "screens")


def ten_stored(root):
    folder = os.path.join(root, FOLDER)
    os.makedirs(folder, exist_ok=True)
    stem = [n for n in os.listdir(FIXTURE) if n.endswith(".dwco")][0][:-len(".dwco")]
    for k in range(1, 11):
        for suffix in SUFFIXES:
            shutil.copy(os.path.join(FIXTURE, stem + "." + suffix),
                        os.path.join(folder, "K%02d.%s" % (k, suffix)))


def fixture_bytes():
    name = [n for n in os.listdir(FIXTURE) if n.endswith(".dwco")][0]
    with open(os.path.join(FIXTURE, name), "rb") as f:
        return f.read()


def header(path):
    with open(path, "rb") as f:
        blocks = cbor_items(f.read())
    headers = [b[1] for b in blocks if isinstance(b, list) and b and b[0] == 2]
    return headers[0] if len(headers) == 1 else None


class RecordingKeptTest(unittest.TestCase):
    def start(self, scenario):
        qml_dir = tempfile.TemporaryDirectory(prefix="qovii-kept-")
        self.addCleanup(qml_dir.cleanup)
        qml = os.path.join(qml_dir.name, "recording_kept.qml")
        with open(QML) as f, open(qml, "w") as out:
            out.write(f.read().replace("@SCENARIO@", scenario))
        p = Program({"QOVII_TEST_QML": qml}, prepare=ten_stored)
        self.addCleanup(p.close)
        self.scenario = scenario
        self.wait(p, "ready")
        control = connect(p)
        self.addCleanup(control.close)
        return p, control

    def wait(self, p, prefix, timeout=HUNG):
        line = p.wait_for(lambda l: l.startswith("trace: test-qml " + prefix)
                          or l.startswith("trace: test-qml error"), timeout)
        self.assertIsNotNone(line, "%s not seen:\n%s" % (prefix, "\n".join(p.trace("test-qml "))))
        self.assertFalse(line.startswith("trace: test-qml error"), line)
        return line[len("trace: test-qml " + prefix):].strip()

    def publish(self, p):
        for name in os.listdir(os.path.join(p.root, "run", "screens")):
            if name.startswith("recording_kept_"):
                os.makedirs(SCREENS, exist_ok=True)
                shutil.copy(os.path.join(p.root, "run", "screens", name), os.path.join(SCREENS, name))

    def stored(self, p):
        folder = os.path.join(p.root, FOLDER)
        names = sorted(n[:-len(".dwco")] for n in os.listdir(folder) if n.endswith(".dwco"))
        for name in names:
            for suffix in SUFFIXES:
                self.assertTrue(os.path.exists(os.path.join(folder, name + "." + suffix)), (name, suffix))
        self.assertEqual([n for n in os.listdir(folder) if n.startswith(".")], [])
        return names

    def record(self, p, c):
        c.command("battery 7900 0")
        c.command("key F1")
        self.wait(p, "recorded")

    def refuse(self, p, c):
        c.command("key F1")  # stop: the save screen
        self.assertEqual(self.wait(p, "save screen"), "K01")
        c.command("key F4")
        self.assertEqual(self.wait(p, "refused grab"), "true")

    def assert_powered_off_keeping(self, p, name, comment):
        self.assertEqual(p.finish(), 1)
        self.publish(p)
        self.assertIn("/sbin/shutdown -h now", p.commands())
        folder = os.path.join(p.root, FOLDER)
        expected = ["K%02d" % k for k in range(1, 11)] + [name + "(1)"]
        self.assertEqual(self.stored(p), sorted(expected))
        # The stored one of that name is untouched; the kept one is a whole recording.
        with open(os.path.join(folder, name + ".dwco"), "rb") as f:
            self.assertEqual(f.read(), fixture_bytes())
        for suffix in ("dwco", "dwco.preview"):
            kept = header(os.path.join(folder, name + "(1)." + suffix))
            self.assertIsNotNone(kept, suffix)
            self.assertEqual(kept["comment"], comment)
        # The keeping and the save's own message, logged as they are raised (a warning still
        # shown holds them back on the screen).
        with open(os.path.join(p.root, "mnt/mntuser/MessageLog/MessageLog.txt")) as f:
            codes = [l.split("code: ")[1].strip() for l in f if "code: " in l]
        self.assertIn("I-04-001", codes)
        self.assertIn("I-05-005", codes)

    def test_power_menu_off_keeps_the_running_recording(self):
        p, c = self.start("menu")
        self.record(p, c)
        c.command("key POWER")
        self.assertEqual(self.wait(p, "menu grab"), "true")
        self.assert_powered_off_keeping(p, "K02", "")

    def test_power_key_held_keeps_the_waiting_recording(self):
        p, c = self.start("held")
        self.record(p, c)
        self.refuse(p, c)
        c.command("key POWER %d" % LONG_HOLD_MS)
        self.assert_powered_off_keeping(p, "K01", "typed before the power-off")

    def test_room_made_through_the_drawer_keeps_the_waiting_recording(self):
        p, c = self.start("detour")
        self.record(p, c)
        self.refuse(p, c)
        deleted = self.wait(p, "deleted").split(" grab ")
        self.assertEqual(deleted[1], "true")
        gone = deleted[0]  # as the list shows it, without ".dwco"
        c.command("key F1")
        self.assertEqual(self.wait(p, "back on the save screen"), "K01 grab true")
        c.command("key F4")
        self.assertEqual(self.wait(p, "saved"), "10")
        self.publish(p)
        names = self.stored(p)
        # Under its name when the deleted one had it, else numbered.
        kept = "K01" if gone == "K01" else "K01(1)"
        self.assertEqual(names, sorted([n for n in ("K%02d" % k for k in range(1, 11)) if n != gone] + [kept]))
        folder = os.path.join(p.root, FOLDER)
        self.assertEqual(header(os.path.join(folder, kept + ".dwco"))["comment"], "typed before the power-off")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
