#!/usr/bin/env python3
"""SIGTERM early in the start-up, in German, ends the program with 0 at every stage: at the first
line of main, after each stage's trace line, while the end's flush is still under way when the
rest of the start-up comes, and with the rest of the start-up (the main screen, the post-GUI step
and the calls it leaves posted) coming in the very turn of the event loop that ends it. Several
programs run at once: a loaded machine is where the start-up and the end meet. Where a moment
matters the program holds at a point the test names (QOVII_TEST_HOLD: a point holds while its
file in that folder exists) instead of being met by a timed signal."""
import json
import os
import shutil
import signal
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from test_startup import HUNG, Program, write  # noqa: E402
import test_keyboard_language  # noqa: E402

STAGES = ["early initialisation done", "pre-GUI step done", "main screen requested",
          "post-GUI step done", "main screen shown"]
# How long the end's flush takes, spread over the rest of a start-up (the ticker's 3.3 s): the
# start-up's later steps then run while the end waits for it, and some as it ends.
FLUSHES_MS = list(range(2000, 4001, 250))
AT_ONCE = 6


def files(folder):
    """Every file under the folder with its content, by its path there."""
    found = {}
    for top, _, names in os.walk(folder):
        for name in names:
            with open(os.path.join(top, name), "rb") as f:
                found[os.path.relpath(os.path.join(top, name), folder)] = f.read()
    return found


class EarlyEndTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="qovii-early-end-")
        cls.german = test_keyboard_language.KeyboardLanguageTest().german_root(cls.folder.name)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def start(self, flush_ms=0, env=None):
        root = tempfile.mkdtemp(prefix="start", dir=self.folder.name)
        shutil.rmtree(root)
        shutil.copytree(self.german, root, symlinks=True)
        if flush_ms:
            write(root, "/run/command-results.json", json.dumps({"/bin/sync": {"delay": flush_ms}}))
        return Program(extra_env=env, seed=False, root=root)

    def holds(self, *points):
        """A folder for QOVII_TEST_HOLD with the named points holding."""
        folder = tempfile.mkdtemp(prefix="holds", dir=self.folder.name)
        for point in points:
            write(folder, point, "")
        return folder

    def end_each(self, cases):
        """cases: (name, stage) pairs; each program gets SIGTERM once it traced its stage. Returns
        the cases that did not end with 0, with what each said last."""
        failed = []
        for first in range(0, len(cases), AT_ONCE):
            batch = [(name, stage, self.start(flush)) for name, stage, flush in cases[first:first + AT_ONCE]]
            for name, stage, p in batch:
                try:
                    seen = p.wait_for(lambda l: l == "trace: " + stage, HUNG)
                    p.proc.send_signal(signal.SIGTERM)
                    code = p.finish()
                    if seen is None or code != 0:
                        failed.append("%s: %s, ended with %s\n%s" % (
                            name, "seen" if seen else "never reached", code, p.said(8)))
                finally:
                    p.close()
        return failed

    def test_end_at_each_stage(self):
        failed = self.end_each([(stage, stage, 0) for stage in STAGES])
        self.assertEqual(failed, [], "\n".join(failed))

    def test_start_up_goes_on_during_the_end(self):
        failed = self.end_each([("flush of %d ms" % ms, "pre-GUI step done", ms) for ms in FLUSHES_MS])
        self.assertEqual(failed, [], "\n".join(failed))


    def test_signal_at_the_first_line_of_main(self):
        # Held right after main's first line, before the application exists: the request waits
        # for the event loop, the end is the program's own, and the stored settings are as the
        # start found them (the German language among them).
        stored = files(os.path.join(self.german, "mnt", "mntuser", "config"))
        self.assertTrue(stored)
        holds = self.holds("start")
        p = self.start(env={"QOVII_TEST_HOLD": holds})
        try:
            self.assertIsNotNone(p.wait_for(lambda l: l == "trace: held at start", HUNG), p.said(8))
            p.proc.send_signal(signal.SIGTERM)
            os.remove(os.path.join(holds, "start"))
            code = p.finish()
            self.assertEqual(code, 0, "ended with %s\n%s" % (code, p.said(8)))
            # It built the application and ended from its event loop.
            self.assertIn("trace: early initialisation done", p.lines)
            self.assertEqual(files(os.path.join(p.root, "mnt", "mntuser", "config")), stored)
        finally:
            p.close()

    def test_rest_of_the_start_up_in_the_turn_that_ends(self):
        # The end posts its exit and holds; the main screen and the post-GUI step are released
        # meanwhile and come in the exit's turn, after it: the calls the step posts (the traces of
        # the published objects and of the channels, the test's QML) are still waiting when the
        # windows and the engine are gone. The maintenance server, started by that step, holds
        # at its start, so that its stop waits and serves them then.
        holds = self.holds("main-screen", "end", "maintenance-server")
        qml = os.path.join(self.folder.name, "empty.qml")
        write(self.folder.name, "empty.qml", "import QtQuick 2.0\nItem {}\n")
        p = self.start(env={"QOVII_TEST_HOLD": holds, "QOVII_TRACE_CHANNELS": "1", "QOVII_TEST_QML": qml})
        try:
            self.assertIsNotNone(p.wait_for(lambda l: l == "trace: held at main-screen", HUNG), p.said(8))
            p.proc.send_signal(signal.SIGTERM)
            self.assertIsNotNone(p.wait_for(lambda l: l == "trace: held at end", HUNG), p.said(8))
            self.assertNotIn("trace: post-GUI step done", p.lines)
            os.remove(os.path.join(holds, "main-screen"))
            os.remove(os.path.join(holds, "end"))
            served = p.wait_for(lambda l: l == "trace: posted calls served while the maintenance server stops", HUNG)
            os.remove(os.path.join(holds, "maintenance-server"))
            code = p.finish()
            self.assertEqual(code, 0, "ended with %s\n%s" % (code, p.said(12)))
            self.assertIsNotNone(served, p.said(12))
            self.assertIn("trace: post-GUI step done", p.lines)
            # Served after the engine had gone: none of them reported anything.
            self.assertEqual([l for l in p.lines if l.startswith(("trace: qml ", "trace: channels", "trace: test-qml"))], [])
        finally:
            for point in ("main-screen", "end", "maintenance-server"):
                if os.path.exists(os.path.join(holds, point)):
                    os.remove(os.path.join(holds, point))
            p.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
