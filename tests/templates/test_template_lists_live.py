#!/usr/bin/env python3
"""Starts the whole program offscreen over a Templates folder holding b.dwct, A.dwct, C.DWCT,
.x.dwct and notes.txt: the internal template list names A, b and C, the storage screen counts
"3/10", the list screen shows them with their methods; the PC program deletes A by name, which
removes file and row, and a name the list does not hold changes nothing; the data-logger
template then opens its preview. Grabs go to build/screens/."""
import json
import os
import shutil
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
sys.path.insert(0, os.path.join(HERE, "..", "pclink"))
from test_startup import BUILD, Program  # noqa: E402
from test_pclink import Pc, free_port, reply, telegram, u32  # noqa: E402

QML = os.path.join(HERE, "template_lists_live.qml")
FOLDER = "mnt/mntuser/data/Templates"


def template(method):
    content = {"channelSettings": [], "comment": "", "created": "05.03.2024, 14:07",
               "measurementMethod": method}
    if method == 1:
        content["measurementParameters"] = {
            "autoRepeat": False, "currentUnitType": 0, "customUnitType": "bar", "defaultUnitType": 0,
            "minMaxRecording": True, "pretriggerTime_us": "0", "quantity": 2, "ringMemory": True,
            "storageInterval": "5000", "storageTime": "86400000000", "triggerChannel": "INA-1",
            "triggerChannelName": "Pumpe links", "triggerEnabled": True, "triggerLevel": 12.5,
            "triggerSlope": 0}
    return json.dumps(content, separators=(",", ":")).encode("utf-16-le")


def quiet(p):
    return "\n".join(l for l in p.lines if not l.startswith("trace: frame"))[-4000:]


class TemplateListsLiveTest(unittest.TestCase):
    def wait(self, p, prefix, timeout=60):
        line = p.wait_for(lambda l: l.startswith("trace: test-qml " + prefix), timeout)
        self.assertIsNotNone(line, "%s not seen:\n%s" % (prefix, quiet(p)))
        return line[len("trace: test-qml " + prefix):].strip()

    def test_lists_screens_and_pc_deletion(self):
        def prepare(root):
            folder = os.path.join(root, FOLDER)
            os.makedirs(folder, exist_ok=True)
            for name, content in (("b.dwct", template(1)), ("A.dwct", template(0)),
                                  ("C.DWCT", template(0)), (".x.dwct", template(0)),
                                  ("notes.txt", b"n")):
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(content)

        port = free_port()
        p = Program({"QOVII_TEST_QML": QML, "QOVII_PCLINK_PORT": str(port)}, prepare=prepare)
        try:
            folder = os.path.join(p.root, FOLDER)
            self.assertEqual(self.wait(p, "listed"), "A,b,C")
            self.assertEqual(self.wait(p, "count"), "3/10")
            self.assertEqual(self.wait(p, "rows"), "A/Start/Stop,b/DataLogger,C/Start/Stop")
            self.wait(p, "ready for PC")

            # Saved after the listing: on the storage, not in the list.
            with open(os.path.join(folder, "Spaet.dwct"), "wb") as f:
                f.write(template(0))
            pc = Pc(port)
            self.addCleanup(pc.close)
            pc.send(telegram(2))
            self.assertEqual(pc.read_exactly(8), reply(0xC006))
            # A delete that leaves the file (no list shows it) is no success.
            for name, answer in ((b"Spaet.dwct", 0xC002), (b"A.dwct", 0xC006)):
                pc.send(telegram(33, u32(0) + b"TEM:x:" + name + b":"))
                self.assertEqual(pc.read_exactly(8), reply(answer))

            self.assertEqual(self.wait(p, "after delete"), "b/DataLogger,C/Start/Stop")
            self.assertEqual(sorted(os.listdir(folder)), [".x.dwct", "C.DWCT", "Spaet.dwct", "b.dwct", "notes.txt"])
            # The seeded device speaks English: "Ein" reads "On".
            self.assertEqual(self.wait(p, "preview"), "ring=On trigger=12.5 bar / Rising")

            self.wait(p, "grab preview")
            grabs = dict(l.split()[:2] for l in p.trace("test-qml grab "))
            self.assertEqual(grabs, {"count": "true", "list": "true", "preview": "true"})
            out = os.path.join(BUILD, "screens")
            os.makedirs(out, exist_ok=True)
            for grab in ("program-template-count", "program-template-list", "program-template-preview"):
                shutil.copy(os.path.join(p.root, "run/screens", grab + ".png"), out)
        finally:
            p.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
