#!/usr/bin/env python3
"""Changes the data-logger configuration in the running program as the screens do, ends it, and
starts it again on the same device root: the configuration comes back from the settings file."""
import json
import os
import shutil
import signal
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import Program  # noqa: E402

QML = os.path.join(HERE, "datalogger_settings.qml")
SETTINGS = os.path.join("mnt", "mntuser", "config", "PersistentSettings.json")


def values(line):
    return dict(item.split("=", 1) for item in line.split(" ")[2:] if "=" in item)


def run_once(p, test):
    line = p.wait_for(lambda l: l.startswith("trace: test-qml datalogger set")
                      or l.startswith("trace: test-qml error"), timeout=60)
    test.assertIsNotNone(line, "\n".join(p.lines[-40:]))
    test.assertTrue(line.startswith("trace: test-qml datalogger set"), line)
    start = p.trace("test-qml datalogger start")
    p.proc.send_signal(signal.SIGINT)
    test.assertEqual(p.finish(), 0)
    return values("x x " + start[0]), values(line)


class DataLoggerRestartTest(unittest.TestCase):
    def test_configuration_survives_restart(self):
        kept = tempfile.TemporaryDirectory(prefix="qovii-datalogger-")
        try:
            first = Program({"QOVII_TEST_QML": QML})
            try:
                before, after = run_once(first, self)
                with open(os.path.join(first.root, SETTINGS), encoding="utf-8") as f:
                    stored = json.load(f)["Data Logger Settings"]
                shutil.copy(os.path.join(first.root, SETTINGS), kept.name)
            finally:
                first.close()
            self.assertEqual(before["name"], "REC_0001")
            self.assertEqual(after, {"rate": "6", "time": "8", "pretrigger": "5",
                                     "trigger": "true", "ring": "false", "repeat": "true",
                                     "slope": "1", "name": "Pumpe"})
            self.assertEqual(stored["Ring Buffer"], "0")
            self.assertEqual(stored["Auto Repeat"], "1")

            def restore(root):
                shutil.copy(os.path.join(kept.name, "PersistentSettings.json"),
                            os.path.join(root, SETTINGS))
            second = Program({"QOVII_TEST_QML": QML}, seed=restore)
            try:
                again, _ = run_once(second, self)
            finally:
                second.close()
            self.assertEqual(again, after)
        finally:
            kept.cleanup()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
