#!/usr/bin/env python3
"""Starts the whole program offscreen, records a start/stop measurement of the simulated
sensors, and opens it from the file manager: the preview shows its channels, confirming loads it
into the curve view with one strip element per channel. Both screens are grabbed to
build/screens."""
import os
import signal
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import Program  # noqa: E402

QML = os.path.join(HERE, "viewer_open.qml")


class ViewerOpenTest(unittest.TestCase):
    def test_recording_opens_in_preview_and_curve_view(self):
        p = Program({"QOVII_TEST_QML": QML})
        try:
            done = p.wait_for(lambda l: l.startswith("trace: test-qml viewer done")
                              or l.startswith("trace: test-qml error"), timeout=120)
            self.assertEqual(done, "trace: test-qml viewer done",
                             "\n".join(l for l in p.lines if "test-qml" in l or "error" in l.lower())[-4000:])
            preview = p.trace("test-qml viewer preview ")[0]
            fields = dict(f.split("=") for f in preview.split())
            channels = int(fields["channels"])
            self.assertGreaterEqual(channels, 6)
            self.assertEqual(fields["method"], "1")
            view = dict(f.split("=") for f in p.trace("test-qml viewer curve view ")[0].split())
            self.assertEqual(int(view["rows"]), channels)
            self.assertEqual(view["loading"], "false")
            self.assertGreater(int(view["cursor"]), 0)
            grabs = p.publish_grabs()
            self.assertEqual(grabs.get("viewer_open_preview"), "true")
            self.assertEqual(grabs.get("viewer_open_curve_view"), "true")
            # The load's pop-ups reached the message log: loaded, not damaged.
            self.assertNotIn("W-05-001", p.message_log())
            p.proc.send_signal(signal.SIGINT)
            self.assertEqual(p.finish(), 0)
        finally:
            p.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
