#!/usr/bin/env python3
"""A short walk through the running program as a new user takes it: record and save, the list
shows the new entry's size, date and method at once (and the PC's listing the same), the PC
deletes exactly its four files; then pressure in psi, a stick, a second recording exported as
CSV whose unit line names the unit of its numbers, and its deletion from the stick's list."""
import csv
import datetime
import os
import sys
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
sys.path.insert(0, os.path.join(HERE, "..", "pclink"))
sys.path.insert(0, os.path.join(HERE, "..", "storage"))
from test_startup import Program  # noqa: E402
from test_pclink import Pc, free_port, reply, telegram, u32  # noqa: E402
from test_usb_stick_live import plug_stick  # noqa: E402

QML = os.path.join(HERE, "user_walk.qml")
SUFFIXES = ("dwco", "dwco.index", "dwco.preview", "dwco.preview.index")


class UserWalkTest(unittest.TestCase):
    def wait(self, p, prefix, timeout=120):
        line = p.wait_for(lambda l: l.startswith("trace: test-qml " + prefix)
                          or l.startswith("trace: test-qml error"), timeout)
        self.assertIsNotNone(line, "%s not seen:\n%s" % (prefix, "\n".join(p.trace("test-qml "))))
        self.assertFalse(line.startswith("trace: test-qml error"), line)
        return line[len("trace: test-qml " + prefix):].strip()

    def test_record_list_delete_and_export_in_psi(self):
        port = free_port()
        p = Program({"QOVII_TEST_QML": QML, "QOVII_PCLINK_PORT": str(port)})
        try:
            internal = os.path.join(p.root, "mnt/mntuser/data/Measurements")
            self.assertEqual(self.wait(p, "saved WALK"), "possible=true")
            name, size_bytes, size_text, date, method = self.wait(p, "listed ").split("|")
            # The entry read its own files at once, without a restart.
            self.assertEqual(name, "WALK.dwco")
            self.assertEqual(int(size_bytes), os.path.getsize(os.path.join(internal, name)))
            self.assertGreater(int(size_bytes), 0)
            self.assertEqual(date, datetime.date.today().strftime("%d.%m.%Y"))
            self.assertEqual(method, "Start/Stop")

            pc = Pc(port)
            try:
                listed = ET.fromstring(pc.listing()).find("DeviceMemory/Measurements/Measurement")
                self.assertEqual(listed.attrib, {"Name": name, "Size": size_text, "Date": date,
                                                 "Method": method})
                pc.send(telegram(33, u32(0) + b"MES:x:WALK.dwco:"))
                self.assertEqual(pc.read_exactly(8), reply(0xC006))
            finally:
                pc.close()
            self.assertEqual(self.wait(p, "deleted by the PC, pressure in "), "psi")
            self.assertEqual(os.listdir(internal), [])

            plug_stick(self, p, "Demo")
            self.assertEqual(self.wait(p, "saved PSI"), "possible=true")
            on_stick = self.wait(p, "listed on the stick ").split("|")
            self.assertEqual(on_stick[0], "PSI.dwco")
            self.assertEqual(self.wait(p, "export finished "), "written=1 failed=0")
            self.assertEqual(self.wait(p, "deleted on the stick "), "left=0")

            stick = os.path.join(p.root, "sticks/Demo")
            self.assertEqual(os.listdir(os.path.join(stick, "Measurements")), [])
            with open(os.path.join(stick, "PSI.csv"), newline="", encoding="utf-8") as f:
                rows = list(csv.reader(f, delimiter=","))
            units = [u for u in rows[5][1::3] if u]
            # Pressure channels in the unit the numbers were converted into; the temperature
            # channels as before.
            self.assertIn("psi", units)
            self.assertNotIn("bar", units)
            self.assertIn("°C", units)
            self.assertGreater(len(rows), 9)
        finally:
            p.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
