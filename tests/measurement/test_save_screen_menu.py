#!/usr/bin/env python3
"""A stopped recording keeps what it was started with on its save screen: in the running program
two start/stop recordings are stopped with F1 and saved with F4 from the simulated panel; on the
second save screen the drawer is pulled from the top edge and its gear tapped. The menu is refused
there with a message and the save screen stays, and the second recording's channel blocks are
byte for byte those of the first."""
import os
import struct
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import Program  # noqa: E402
from test_front_panel import connect  # noqa: E402

QML = os.path.join(HERE, "save_screen_menu.qml")
FOLDER = os.path.join("mnt", "mntuser", "data", "Measurements")
SAVE_SCREEN = "qrc:/qml_src/Measurement/SaveMeasurement.qml"
REFUSED = ("Einstellungen gesperrt, bis die Messung gespeichert oder verworfen ist",
           "Settings are locked until the recording is saved or discarded")


def channel_blocks(folder, name):
    """The channel blocks of a saved recording's preview file, as bytes: every block the preview
    index names but the first (version) and the last two (header, checksum)."""
    with open(os.path.join(folder, name + ".dwco.preview.index"), "rb") as f:
        table = f.read()
    with open(os.path.join(folder, name + ".dwco.preview"), "rb") as f:
        data = f.read()
    blocks = [data[o:o + n] for o, n in struct.iter_unpack("<ii", table[40:40 + (len(table) - 40) // 8 * 8])]
    return blocks[1:-2]


class SaveScreenMenuTest(unittest.TestCase):
    def wait(self, p, prefix, timeout=90):
        line = p.wait_for(lambda l: l.startswith("trace: test-qml " + prefix)
                          or l.startswith("trace: test-qml error"), timeout)
        story = "\n".join(l for l in p.lines if not l.startswith("trace: frame"))[-4000:]
        self.assertIsNotNone(line, "%s not seen:\n%s" % (prefix, story))
        self.assertFalse(line.startswith("trace: test-qml error"), line)
        return line[len("trace: test-qml " + prefix):].strip()

    def test_drawer_gear_refused_on_the_save_screen(self):
        p = Program({"QOVII_TEST_QML": QML})
        control = None
        try:
            control = connect(p)
            names = []
            for k in (1, 2):
                self.wait(p, "ready to record %d" % k)
                control.command("key F1")
                self.wait(p, "running %d" % k)
                control.command("key F1")
                if k == 2:
                    self.wait(p, "drawer open")
                    after = self.wait(p, "after gear ")
                names.append(self.wait(p, "ready to save %d name=" % k))
                control.command("key F4")
                self.wait(p, "saved %d" % k)
            folder = os.path.join(p.root, FOLDER)
            first = channel_blocks(folder, names[0])
            self.assertTrue(first)
            # The stored outcome first: the save screen's menu left the recording as it was.
            self.assertEqual(channel_blocks(folder, names[1]), first, "after the gear: " + after)
            self.assertTrue(after.startswith("source=%s message=" % SAVE_SCREEN), after)
            self.assertIn(after.split(" message=", 1)[1], REFUSED)
        finally:
            if control:
                control.close()
            p.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
