#!/usr/bin/env python3
"""A save cut short by a power cut or a killed program, met at the next start: the program saves a
recording, its files are laid into a fresh device root as a cut save leaves them (some renamed,
the rest still temporaries, or half written), and the program started there finishes the save
whose files are whole, removes the pieces of the other and leaves the user's files alone."""
import os
import shutil
import signal
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import Program  # noqa: E402

RECORD = os.path.join(HERE, "recorder_writer.qml")
REPORT = os.path.join(HERE, "save_cut_short.qml")
FOLDER = os.path.join("mnt", "mntuser", "data", "Measurements")
EXTENSIONS = ("dwco", "dwco.preview", "dwco.index", "dwco.preview.index")


class SaveCutShortTest(unittest.TestCase):
    def test_start_finishes_or_removes_a_cut_save(self):
        saved = tempfile.TemporaryDirectory(prefix="qovii-cut-")
        try:
            first = Program({"QOVII_TEST_QML": RECORD})
            try:
                os.makedirs(os.path.join(first.root, FOLDER), exist_ok=True)
                line = first.wait_for(lambda l: l.startswith("trace: test-qml recorder saved"),
                                      timeout=90)
                self.assertIsNotNone(line, "\n".join(first.lines[-20:]))
                self.assertTrue(line.startswith("trace: test-qml recorder saved true"), line)
                for ext in EXTENSIONS:
                    shutil.copy(os.path.join(first.root, FOLDER, "E2E_REC." + ext), saved.name)
                first.proc.send_signal(signal.SIGINT)
                self.assertEqual(first.finish(), 0)
            finally:
                first.close()

            def family(folder, name, temporary, truncate=()):
                for ext in EXTENSIONS:
                    target = os.path.join(folder, name + "." + ext + (".tmp" if ext in temporary else ""))
                    shutil.copy(os.path.join(saved.name, "E2E_REC." + ext), target)
                    if ext in truncate:
                        os.truncate(target, os.path.getsize(target) // 2)

            def cut(root):
                folder = os.path.join(root, FOLDER)
                os.makedirs(folder, exist_ok=True)
                family(folder, "KEEP", ())
                # Killed after its preview and data index were renamed: finished at start.
                family(folder, "HALF", ("dwco.preview.index", "dwco"))
                # Killed while the data file was written: its pieces go.
                family(folder, "TORN", ("dwco", "dwco.preview", "dwco.index", "dwco.preview.index"),
                       truncate=("dwco",))
                with open(os.path.join(folder, "notes.tmp"), "w") as f:
                    f.write("the user's")

            second = Program({"QOVII_TEST_QML": REPORT}, seed=cut)
            try:
                line = second.wait_for(lambda l: l.startswith("trace: test-qml stored"), timeout=90)
                self.assertIsNotNone(line, "\n".join(second.lines[-20:]))
                self.assertEqual(line, "trace: test-qml stored HALF KEEP")
                left = sorted(os.listdir(os.path.join(second.root, FOLDER)))
                expected = sorted([n + "." + e for n in ("HALF", "KEEP") for e in EXTENSIONS] + ["notes.tmp"])
                self.assertEqual(left, expected)
                for ext in EXTENSIONS:
                    with open(os.path.join(saved.name, "E2E_REC." + ext), "rb") as a, \
                            open(os.path.join(second.root, FOLDER, "HALF." + ext), "rb") as b:
                        self.assertEqual(a.read(), b.read(), ext)
                second.proc.send_signal(signal.SIGINT)
                self.assertEqual(second.finish(), 0)
            finally:
                second.close()
        finally:
            saved.cleanup()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
