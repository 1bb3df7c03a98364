#!/usr/bin/env python3
"""Starts the whole program offscreen with the simulated co-processor's default sensors, records
a start/stop recording of the live channels for about three seconds through the recorder, saves
it and checks the four files under the device root and their contents as read back by the
program's own readers."""
import os
import re
import signal
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import Program  # noqa: E402

QML = os.path.join(HERE, "recorder_writer.qml")


class RecorderWriterTest(unittest.TestCase):
    def test_recording_of_live_channels_is_saved_and_reads_back(self):
        p = Program({"QOVII_TEST_QML": QML})
        try:
            folder = os.path.join(p.root, "mnt/mntuser/data/Measurements")
            os.makedirs(folder, exist_ok=True)
            started = p.wait_for(lambda l: l.startswith("trace: test-qml recorder start")
                                 or l.startswith("trace: test-qml error"), timeout=60)
            self.assertIsNotNone(started, "\n".join(l for l in p.lines if "frame 16" not in l)[-4000:])
            self.assertEqual(started, "trace: test-qml recorder start true")
            saved = p.wait_for(lambda l: l.startswith("trace: test-qml recorder saved"), timeout=60)
            self.assertIsNotNone(saved)
            self.assertTrue(saved.startswith("trace: test-qml recorder saved true "), saved)
            for ext in (".dwco", ".dwco.preview", ".dwco.index", ".dwco.preview.index"):
                self.assertTrue(os.path.isfile(os.path.join(folder, "E2E_REC" + ext)), ext)
            self.assertFalse([n for n in os.listdir(folder) if n.endswith(".tmp")])
            fields = dict(f.split("=") for f in saved.split()[5:])
            channels = int(fields["channels"])
            # The default sensors: four INA inputs and the CAN sensors' channels.
            self.assertGreaterEqual(channels, 6)
            self.assertEqual(fields["checksum"], "ok")
            # version, channel blocks, at least one sample block per recorded channel, header,
            # checksum; the preview lacks only the sample blocks.
            blocks = int(fields["blocks"])
            preview = int(fields["preview"])
            self.assertEqual(preview, channels + 3)
            self.assertGreaterEqual(blocks, preview + channels)
            # About three seconds of INA samples at their 1 ms period and more: well above a
            # thousand points, and not more than the recording's budget.
            points = int(fields["points"])
            self.assertGreater(points, 2000)
            self.assertLessEqual(points, 2666666 + channels)
            size = os.path.getsize(os.path.join(folder, "E2E_REC.dwco.index"))
            self.assertEqual(size, 40 + 8 * blocks)
            p.proc.send_signal(signal.SIGINT)
            self.assertEqual(p.finish(), 0)
        finally:
            p.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
