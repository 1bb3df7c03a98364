#!/usr/bin/env python3
"""The on-screen keyboard and the language: a device root left in German starts again and again
on a loaded machine (busy loops beside it) without a crash, and the running program switches
its language back and forth while the keyboard is hidden, rising, shown and going down: the
keyboard follows with the language's letters and the program keeps running. The settings
editors bring the keyboard up at the first tap, also one after another on the same page. In
German after a start, the first tap into the window that is not active yet (a desktop's) brings
the keyboard up with the text selected, on the save screen's name and in a settings editor."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from test_startup import Program  # noqa: E402
from test_front_panel import connect  # noqa: E402

SELECT_GERMAN = r"""
import QtQuick 2.15
QtObject {
    Component.onCompleted: {
        for (var i = 0; languageUpdateList.languageSelectedNameQString !== "Deutsch" && i < 10; ++i)
            languageUpdateList.selectLanguage(i)
        testHook.trace("language " + languageUpdateList.languageSelectedNameQString)
    }
}
"""

# A bounded load: each loop ends by itself after a while if nothing kills it.
BUSY = "import time\nend = time.monotonic() + 600\nwhile time.monotonic() < end:\n    pass\n"

SWITCHING = os.path.join(HERE, "keyboard_language.qml")
EDITORS = os.path.join(HERE, "keyboard_editors.qml")
FIRST_TAP = os.path.join(HERE, "keyboard_first_tap.qml")


def cores():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 2


class KeyboardLanguageTest(unittest.TestCase):
    def german_root(self, folder):
        """A device root whose language was switched to German, the program then ended by
        SIGTERM, as a user leaves it."""
        root = os.path.join(folder, "german")
        os.makedirs(root)
        qml = os.path.join(folder, "german.qml")
        with open(qml, "w") as f:
            f.write(SELECT_GERMAN)
        p = Program({"QOVII_TEST_QML": qml}, root=root)
        try:
            self.assertEqual(p.wait_for(lambda l: l.startswith("trace: test-qml language"), 60),
                             "trace: test-qml language Deutsch", "\n".join(p.lines[-20:]))
            p.proc.send_signal(signal.SIGTERM)
            self.assertEqual(p.finish(), 0)
        finally:
            p.close()
        return root

    def test_german_starts_under_load(self):
        # The start-up in German was lost to a race with the background build of the main
        # screen, which a loaded machine makes likely: many starts at once beside busy loops.
        n = cores()
        together, busy = min(16, max(4, 2 * n)), min(8, n)
        starts = max(16, 2 * together)
        folder = tempfile.TemporaryDirectory(prefix="qovii-kbd-load-")
        loops = []
        try:
            root = self.german_root(folder.name)
            loops = [subprocess.Popen([sys.executable, "-c", BUSY]) for _ in range(busy)]
            ended = []
            for first in range(0, starts, together):
                programs = []
                for i in range(first, min(starts, first + together)):
                    copy = os.path.join(folder.name, "start%d" % i)
                    shutil.copytree(root, copy, symlinks=True)
                    programs.append(Program({"QOVII_TRACE_EXIT_CODE": "0"}, seed=False, root=copy))
                for p in programs:
                    try:
                        code = p.finish(180)
                    except subprocess.TimeoutExpired:
                        code = "no end"
                    steps = [l for l in p.lines if l.startswith("trace: ") and " done" in l
                             or l.startswith("trace: main screen")]
                    ended.append((code, steps[-1] if steps else "no step"))
                    p.close()
            crashed = [e for e in ended if e[0] != 0]
            self.assertEqual(crashed, [], "%d of %d German starts did not end well (%d at a time, "
                             "%d busy loops)" % (len(crashed), starts, together, busy))
        finally:
            for loop in loops:
                loop.kill()
                loop.wait()
            folder.cleanup()

    def test_language_switched_around_the_keyboard(self):
        p = Program({"QOVII_TEST_QML": SWITCHING})
        try:
            done = p.wait_for(lambda l: l in ("trace: test-qml done",) or l.startswith("trace: test-qml error")
                              or l.startswith("trace: test-qml failed"), 120)
            quiet = "\n".join(l for l in p.lines if not l.startswith("trace: frame"))[-3000:]
            self.assertEqual(done, "trace: test-qml done", quiet)
            # Each state saw the keyboard in the language just chosen.
            self.assertEqual(p.trace("test-qml keyboard "), [
                "hidden Deutsch de_DE", "rising English en_GB", "shown Deutsch de_DE",
                "numbers English en_GB", "falling Deutsch de_DE",
                "hidden English en_GB", "rising Deutsch de_DE", "shown English en_GB",
                "numbers Deutsch de_DE", "falling English en_GB"], quiet)
            self.assertEqual(p.proc.poll(), None, "the program ended")
            p.proc.send_signal(signal.SIGTERM)
            self.assertEqual(p.finish(), 0)
        finally:
            p.close()

    def test_editors_bring_the_keyboard_up(self):
        p = Program({"QOVII_TEST_QML": EDITORS})
        try:
            done = p.wait_for(lambda l: l == "trace: test-qml done" or l.startswith("trace: test-qml error")
                              or l.startswith("trace: test-qml failed"), 120)
            quiet = "\n".join(l for l in p.lines if not l.startswith("trace: frame"))[-3000:]
            self.assertEqual(done, "trace: test-qml done", quiet)
            self.assertEqual(p.trace("test-qml up "), ["ssidRow", "passwordRow", "passwordRow", "passwordRow"])
        finally:
            p.close()

    def test_first_tap_into_the_window_after_a_german_start(self):
        folder = tempfile.TemporaryDirectory(prefix="qovii-kbd-tap-")
        try:
            root = self.german_root(folder.name)
            p = Program({"QOVII_TEST_QML": FIRST_TAP}, seed=False, root=root)
            try:
                def until(prefix):
                    line = p.wait_for(lambda l: l.startswith("trace: test-qml " + prefix)
                                      or l.startswith("trace: test-qml failed") or l.startswith("trace: test-qml error"), 180)
                    quiet = "\n".join(l for l in p.lines if not l.startswith("trace: frame"))[-3000:]
                    self.assertIsNotNone(line, quiet)
                    self.assertTrue(line.startswith("trace: test-qml " + prefix), quiet)
                until("ready")
                control = connect(p)
                try:
                    control.command("key F1")
                    until("recorded")
                    control.command("key F1")
                    until("done")
                finally:
                    control.close()
                name, ssid = p.trace("test-qml up ")
                self.assertRegex(name, r"^name REC_\S+$")
                self.assertTrue(ssid.startswith("ssid"), ssid)
                p.proc.send_signal(signal.SIGTERM)
                self.assertEqual(p.finish(), 0)
            finally:
                p.close()
        finally:
            folder.cleanup()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
