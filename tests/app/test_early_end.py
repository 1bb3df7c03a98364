#!/usr/bin/env python3
"""SIGTERM early in the start-up, in German, ends the program with 0 at every stage: after each
stage's trace line, and while the end's flush is still under way when the rest of the start-up
comes (the main screen, the post-GUI step and the calls it leaves posted). Several programs run at
once: a loaded machine is where the start-up and the end meet."""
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


class EarlyEndTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="qovii-early-end-")
        cls.german = test_keyboard_language.KeyboardLanguageTest().german_root(cls.folder.name)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def start(self, flush_ms=0):
        root = tempfile.mkdtemp(prefix="start", dir=self.folder.name)
        shutil.rmtree(root)
        shutil.copytree(self.german, root, symlinks=True)
        if flush_ms:
            write(root, "/run/command-results.json", json.dumps({"/bin/sync": {"delay": flush_ms}}))
        return Program(seed=False, root=root)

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


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
