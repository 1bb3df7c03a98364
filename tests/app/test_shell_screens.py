#!/usr/bin/env python3
"""Drives the running program's shell offscreen through the test hook: F3 writes one screenshot
of the whole window into the internal media folder under the screenshot name pattern and logs
its information code, a second F3 within the lock-out writes nothing, and with ten media files
on internal storage F3 shows the limit and writes nothing. Grabs of each screen go to
build/screens/."""
import datetime
import os
import re
import shutil
import signal
import struct
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from test_startup import BUILD, Program  # noqa: E402

QML = os.path.join(HERE, "shell_screens.qml")
NAME = re.compile(r"^Screenshot_(\d{8}_\d{6})\.png$")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


def media(p):
    folder = os.path.join(p.root, "mnt/mntuser/data/Media")
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def message_log(p):
    path = os.path.join(p.root, "mnt/mntuser/MessageLog/MessageLog.txt")
    if not os.path.exists(path):
        return ""
    with open(path) as f:
        return f.read()


def quiet_lines(p):
    return "\n".join(l for l in p.lines if not l.startswith("trace: frame"))[-4000:]


class ShellScreensTest(unittest.TestCase):
    def test_screenshot_on_f3_and_grabs_of_each_screen(self):
        p = Program({"QOVII_TEST_QML": QML})
        try:
            started = datetime.datetime.now()
            self.assertIsNotNone(p.wait_for(lambda l: l == "trace: test-qml f3 twice", timeout=60),
                                 quiet_lines(p))
            self.assertIn("loader true", p.trace("test-qml "), quiet_lines(p))
            files = media(p)
            self.assertEqual(len(files), 1, files)
            match = NAME.match(files[0])
            self.assertIsNotNone(match, files)
            taken = datetime.datetime.strptime(match.group(1), "%Y%m%d_%H%M%S")
            self.assertLess(abs((taken - started).total_seconds()), 120, (taken, started))
            self.assertEqual(png_size(os.path.join(p.root, "mnt/mntuser/data/Media", files[0])), (800, 480))
            self.assertRegex(message_log(p), r"I-05-004")
            self.assertIn("/bin/sync", "\n".join(p.commands()))

            self.assertIsNotNone(p.wait_for(lambda l: l == "trace: test-qml done", timeout=60),
                                 quiet_lines(p))
            # Typed through the keyboard, 711 wide in the proportions 1336:600.
            self.assertIn("keyboard true ok 711x319", p.trace("test-qml "), quiet_lines(p))
            grabs = [l.split() for l in p.trace("test-qml grab ")]
            self.assertTrue(grabs and all(ok == "true" for _, ok in grabs), grabs)
            out = os.path.join(BUILD, "screens")
            os.makedirs(out, exist_ok=True)
            for name, _ in grabs:
                path = os.path.join(p.root, "run/screens", name + ".png")
                self.assertEqual(png_size(path), (800, 480), name)
                shutil.copy(path, os.path.join(out, name + ".png"))
            # Still one screenshot: the second request fell into the lock-out.
            self.assertEqual(len(media(p)), 1, media(p))
            p.proc.send_signal(signal.SIGINT)
            self.assertEqual(p.finish(), 0)
        finally:
            p.close()

    def test_full_internal_storage_refuses(self):
        p = Program({"QOVII_TEST_QML": QML})
        try:
            folder = os.path.join(p.root, "mnt/mntuser/data/Media")
            os.makedirs(folder, exist_ok=True)
            for i in range(10):
                with open(os.path.join(folder, "Screenshot_202601%02d_120000.png" % (i + 1)), "wb") as f:
                    f.write(b"x")
            # The files are there before the main screen is.
            self.assertFalse(any(l == "trace: test-qml loaded" for l in p.lines))
            self.assertIsNotNone(p.wait_for(lambda l: l == "trace: test-qml f3 twice", timeout=60),
                                 quiet_lines(p))
            self.assertEqual(len(media(p)), 10, media(p))
            self.assertRegex(message_log(p), r"I-05-002")
            self.assertNotRegex(message_log(p), r"I-05-004")
            p.proc.send_signal(signal.SIGINT)
            p.finish()
        finally:
            p.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
