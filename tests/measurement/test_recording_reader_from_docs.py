#!/usr/bin/env python3
"""Recordings the running program made on a stick (a start/stop recording with a calculated
channel, a 10 ms data logger whose ring memory went round), read with a reader written from
docs/measurements.md alone (recording_reader_from_docs.py) and compared with the program's CSV
export of them: every row's time, and every channel's minimum, maximum and current value in it,
are what the documented format gives; the header's dates agree with the CSV's start and with
each other."""
import csv
import datetime
import math
import os
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
sys.path.insert(0, os.path.join(HERE, "..", "storage"))
from test_startup import Program, use_system_python  # noqa: E402

use_system_python()  # python3-cbor2

from test_usb_stick_live import plug_stick  # noqa: E402
from recording_reader_from_docs import Recording  # noqa: E402

QML = os.path.join(HERE, "recording_reader_live.qml")


def us(text):
    """A row's time in µs since the start: "hh:mm:ss.mmm", a fourth decimal for 0.1 ms."""
    h, m, s = text.split(":")
    whole, fraction = s.split(".")
    return ((int(h) * 60 + int(m)) * 60 + int(whole)) * 1000000 + int((fraction + "000000")[:6])


def expected_rows(rec):
    """The CSV's data rows as the docs describe them, in time order: (the row's time as the file
    keeps it, µs; [(min, max, act) or None per channel]), and whether it keeps tenths of a ms."""
    fast = any(100 in periods for periods in rec.periods.values())
    resolution = 100 if fast else 1000
    channels = sorted(rec.channels)
    rows = {}
    for c, index in enumerate(channels):
        for time, act, lo, hi in rec.points[index]:
            cells = rows.setdefault(time, [None] * len(channels))
            cells[c] = (0.0 if lo is None else lo, 0.0 if hi is None else hi, act)
    return fast, [(t - t % resolution, rows[t]) for t in sorted(rows)]


def same(text, value):
    if math.isnan(value):
        return text == "nan"
    return abs(float(text) - value) <= 0.0005 + abs(value) * 1e-12


class RecordingReaderFromDocsTest(unittest.TestCase):
    def check(self, folder, name, method):
        rec = Recording(folder, name)  # raises where the files break the documented format
        header = rec.header
        self.assertEqual(header["name"], name)
        self.assertEqual(header["methodType"], method)
        channels = [rec.channels[i] for i in sorted(rec.channels)]
        self.assertIn("CALC-1", [c["name"] for c in channels])
        with open(os.path.join(folder, "..", name + ".csv"), newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f, delimiter=","))
        # The header lines: one triple of columns per channel, in the order of the index.
        self.assertEqual(rows[0][1], name + ".dwco")
        self.assertEqual((len(rows[1]) - 2) // 3, len(channels))
        date, time = header["startMeasDateTime"].split(" ")
        self.assertEqual(rows[2][1], date)
        self.assertEqual(rows[3][1], time)
        self.assertEqual([rows[4][1 + 3 * c] for c in range(len(channels))], [c["description"] for c in channels])
        self.assertEqual([rows[6][1 + 3 * c] for c in range(len(channels))], [c["name"] for c in channels])
        data = rows[8:]

        fast, expected = expected_rows(rec)
        self.assertEqual([us(r[0]) for r in data], [t for t, _ in expected], "the rows' times")
        self.assertEqual(fast, len(data[0][0].split(".")[1]) == 4)
        compared = [0] * len(channels)
        for r, (_, cells) in zip(data, expected):
            for c, cell in enumerate(cells):
                got = r[1 + 3 * c:4 + 3 * c]
                where = "%s row %s channel %s" % (name, r[0], channels[c]["name"])
                if cell is None:
                    self.assertEqual(got, ["", "", ""], where)
                    continue
                for text, value in zip(got, cell):
                    self.assertTrue(same(text, value), "%s: CSV %s, the docs give %r" % (where, got, cell))
                compared[c] += 1
        for c, channel in enumerate(channels):
            self.assertEqual(compared[c], len(rec.points[sorted(rec.channels)[c]]), channel["name"])
        self.assertGreater(compared[[c["name"] for c in channels].index("CALC-1")], 0)
        return rec, [n for n in compared if n]

    def test_reader_from_the_docs_agrees_with_the_csv_export(self):
        # "date" is the monotonic raw clock in µs since the system started, the one this
        # process reads too; "startMeasDateTime" the wall-clock time, in whole seconds.
        began = time.clock_gettime_ns(time.CLOCK_MONOTONIC_RAW) // 1000
        began_wall = datetime.datetime.now().replace(microsecond=0)
        p = Program({"QOVII_TEST_QML": QML})
        try:
            plug_stick(self, p, "Demo")
            done = p.wait_for(lambda l: l.startswith("trace: test-qml reader done")
                              or l.startswith("trace: test-qml reader error"), timeout=300)
            self.assertIsNotNone(done, "\n".join(p.trace("test-qml ")))
            self.assertIn("written=2 failed=0", p.trace("test-qml reader exported "), "\n".join(p.trace("test-qml ")))
            ended = time.clock_gettime_ns(time.CLOCK_MONOTONIC_RAW) // 1000
            ended_wall = datetime.datetime.now()
            names = done.split()[4:]
            self.assertEqual(len(names), 2, done)
            folder = os.path.join(p.root, "sticks/Demo/Measurements")

            recordings = []

            def dated(rec):
                header = rec.header
                self.assertTrue(began <= header["date"] <= header["date"] + header["duration"] <= ended,
                                (began, header["date"], header["duration"], ended))
                start = datetime.datetime.strptime(header["startMeasDateTime"], "%d.%m.%Y %H:%M:%S")
                stop = datetime.datetime.strptime(header["stopMeasDateTime"], "%d.%m.%Y %H:%M:%S")
                self.assertTrue(began_wall <= start <= stop <= ended_wall, (began_wall, start, stop, ended_wall))
                recordings.append(rec)

            rec, compared = self.check(folder, names[0], 1)
            dated(rec)
            self.assertEqual(rec.header["parameters"]["storageInterval"] % 1000, 0)
            # Every channel with values, the calculated one among them, past the 1,000 points.
            self.assertTrue(all(n > 1000 for n in compared), compared)

            rec, compared = self.check(folder, names[1], 2)
            dated(rec)
            # The ring's first kept point came after the start/stop recording ended.
            first = recordings[0].header
            self.assertGreater(rec.header["date"], first["date"] + first["duration"])
            parameters = rec.header["parameters"]
            self.assertEqual((parameters["storageInterval"], parameters["storageTime"], parameters["useRingMemory"],
                              parameters["recordMinMax"]), (10000, 10000000, True, True))
            # The ring went round: each channel holds its last 10 s, 1,000 points of 10 ms, saved
            # right after the stop with the blocks that were still on their way then.
            for index, points in rec.points.items():
                if points:
                    where = "%s: %d points from %d to %d µs" % (rec.channels[index]["name"], len(points),
                                                                points[0][0], points[-1][0])
                    self.assertEqual(rec.periods[index], {10000}, where)
                    self.assertTrue(0 <= points[0][0] and points[-1][0] < 10000000, where)
                    sys.stderr.write(where + "\n")
            self.assertEqual(compared, [1000] * len(compared))
        finally:
            p.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
