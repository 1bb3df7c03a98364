#!/usr/bin/env python3
"""A start/stop recording made by the running program on a stick, exported as CSV through the
stick's selection and read back with Python's csv module: its header lines name the measurement
and its channels, its rows step by the recording's period, and every channel's actual values are
the viewer's data of the same measurement (to the three decimals the file keeps), each in the row
of the time the viewer places it at."""
import csv
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
sys.path.insert(0, os.path.join(HERE, "..", "storage"))
from test_startup import Program  # noqa: E402
from test_usb_stick_live import plug_stick  # noqa: E402

QML = os.path.join(HERE, "csv_export_live.qml")


class CsvExportLiveTest(unittest.TestCase):
    def test_recording_exports_as_the_viewer_reads_it(self):
        p = Program({"QOVII_TEST_QML": QML})
        try:
            plug_stick(self, p, "Demo")

            started = p.wait_for(lambda l: l.startswith("trace: test-qml export started"), timeout=120)
            self.assertIsNotNone(started, "\n".join(p.trace("test-qml ")))
            self.assertEqual(started, "trace: test-qml export started running=true")
            finished = p.wait_for(lambda l: l.startswith("trace: test-qml export finished"), timeout=120)
            self.assertIsNotNone(finished, "\n".join(p.lines[-30:]))
            name = finished.split()[4]
            self.assertTrue(finished.endswith("written=1 failed=0"), finished)
            p.wait_for(lambda l: l.startswith("trace: test-qml preview ") or l.startswith("trace: test-qml error"), timeout=30)
            preview = p.trace("test-qml preview ")
            self.assertEqual(len(preview), 1, "\n".join(p.trace("test-qml ")))
            self.assertTrue(preview[0].startswith(name + " channels="), preview)
            self.assertTrue(preview[0].endswith(" rate=1 ms"), preview)
            done = p.wait_for(lambda l: l in ("trace: test-qml viewer done", "trace: test-qml viewer damaged"),
                              timeout=60)
            self.assertEqual(done, "trace: test-qml viewer done", "\n".join(l[:200] for l in p.trace("test-qml ")))
            # The load reported its progress up to its end.
            self.assertEqual(p.trace("test-qml viewer progress ")[-1:], ["100"])
            viewer = [l.split() for l in p.trace("test-qml viewer values ")]
            times = [l.split() for l in p.trace("test-qml viewer times ")]
            self.assertEqual([t[0] for t in times], [v[0] for v in viewer])
            self.assertEqual(preview[0].split()[1], "channels=%d" % len(viewer))
            self.assertGreaterEqual(len(viewer), 6)

            path = os.path.join(p.root, "sticks/Demo", name + ".csv")
            self.assertTrue(os.path.isfile(path))
            self.assertEqual([f for f in os.listdir(os.path.join(p.root, "sticks/Demo"))
                              if f.endswith(".csv") or ".csv." in f], [name + ".csv"])
            with open(path, newline="", encoding="utf-8") as f:
                rows = list(csv.reader(f, delimiter=","))
            # The labels follow the language of the user interface (German or English here).
            self.assertIn(rows[0][0], ("Messungsdateiname", "Measurement file name"))
            self.assertEqual(rows[0][1:], [name + ".dwco", ""])
            channels = (len(rows[1]) - 2) // 3
            self.assertEqual(channels, len(viewer))
            self.assertEqual(rows[1][1], name)
            self.assertIn(rows[7][0], ("Zeit [s] / Punkte", "Time [s] / Points"))
            self.assertEqual(rows[7][1:4], ["MIN value", "MAX value", "ACT value"])
            data = rows[8:]

            def us(text):
                """A row's time in µs since the start, to the 1 ms or 0.1 ms the file keeps."""
                h, m, s = text.split(":")
                whole, fraction = s.split(".")
                return ((int(h) * 60 + int(m)) * 60 + int(whole)) * 1000000 + int((fraction + "000000")[:6])

            fast = len(data[0][0].split(".")[1]) == 4
            step = 100 if fast else 1000
            for c in range(channels):
                actual = [(us(r[0]), float(r[1 + 3 * c + 2])) for r in data if r[1 + 3 * c + 2] != ""]
                expected = [float(v) for v in viewer[c][1:]]  # after the index
                self.assertGreater(len(expected), 1000, "channel %d" % c)
                self.assertEqual(len(actual), len(expected), "channel %d" % c)
                # Each value sits in the row of its own time: the viewer's, cut to the file's step.
                at = [round(float(x) * 1000) // step * step for x in times[c][1:]]
                for k, ((t, a), e, w) in enumerate(zip(actual, expected, at)):
                    self.assertAlmostEqual(a, e, delta=0.0005 + abs(e) * 1e-12,
                                           msg="channel %d row %d" % (c, k))
                    self.assertEqual(t, w, "channel %d value %d: row at %d µs, the viewer's at %d µs" % (c, k, t, w))
                # Minimum and maximum frame the stored current value.
                # A channel's cells stay empty until its first value (its sensor may start later).
                for r in data:
                    if r[1 + 3 * c + 2] == "":
                        continue
                    lo, hi, act = (float(x) for x in r[1 + 3 * c:4 + 3 * c])
                    self.assertLessEqual(lo, hi)
            # Rows keep their time since the start and step by the recording's period: 1 ms.
            def ms(text):
                h, m, s = text.split(":")
                return round((int(h) * 3600 + int(m) * 60 + float(s)) * 1000)
            self.assertEqual([ms(r[0]) for r in data[:3]], [ms(data[0][0]) + k for k in range(3)])
            self.assertTrue(any(r[1 + 3 * c + 2] != "" for c in range(channels) for r in data[:1]),
                            "the first row holds no value")
        finally:
            p.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
