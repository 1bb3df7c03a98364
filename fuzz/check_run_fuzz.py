#!/usr/bin/env python3
"""Ends fuzz/run-fuzz.sh runs of the measurement reader the hard ways: a SIGTERM to the script,
which ends with 143 as a shell does, and a SIGKILL to the fuzzer. The target keeps its files in
the run's own folder, and that folder goes with the run however it ends. The step-files target's
bound of one input's work (fuzz/WorkBound.h) reports an input past it as an endless loop, from
its file calls and from its CPU time, never as libFuzzer's wall-clock timeout.
Arguments: the CMake build folder, whose fuzz/ holds the built targets."""
import glob
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
FUZZ = os.path.join(BUILD, "fuzz")
# Only a bound against a hung run: each wait ends as soon as its event comes.
HUNG = 180.0


def children(pid):
    with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
        return [int(p) for p in f.read().split()]


class RunFuzzEndsTest(unittest.TestCase):
    def start(self):
        """A run for longer than the test lasts; returns it once the fuzzer is working, with the
        run's folder (the one holding the target's family files) and the fuzzer's pid."""
        self.log = tempfile.NamedTemporaryFile(prefix="run-fuzz-", suffix=".log")
        env = dict(os.environ, QOVII_FUZZ_BUILD_DIR=FUZZ, QOVII_BUILD_DIR=BUILD, QOVII_FUZZ_NO_BUILD="1",
                   QOVII_FUZZ_RUN_DIR=os.path.join(FUZZ, "corpus-run-script"))
        run = subprocess.Popen(["bash", os.path.join(SOURCE, "fuzz", "run-fuzz.sh"), "600", "measurement_reader"],
                               stdout=self.log, stderr=subprocess.STDOUT, env=env, start_new_session=True)
        self.addCleanup(self.stop, run)
        deadline = time.monotonic() + HUNG
        inited = False
        while not inited and run.poll() is None and time.monotonic() < deadline:
            time.sleep(0.1)
            with open(self.log.name, "rb") as f:
                inited = b"INITED" in f.read()
        # The seeds are read: the family the target writes for each input is there, in a
        # folder of this run (the one whose lock the fuzzer inherited).
        fuzzer = children(run.pid)[0] if run.poll() is None else None
        folder = None
        for family in glob.glob(os.path.join(FUZZ, "tmp.*", "fuzz-reader-*", "F.dwco")):
            owner = os.path.dirname(os.path.dirname(family))
            if fuzzer and self.held_by(owner, fuzzer):
                folder = owner
        with open(self.log.name, "rb") as f:
            output = f.read().decode(errors="replace")[-3000:]
        self.assertIsNone(run.poll(), output)
        self.assertIsNotNone(folder, "the target's files are not in a folder of the run\n" + output)
        return run, folder, fuzzer

    @staticmethod
    def stop(run):
        """A run a failed check left going: the script and its fuzzer (their own group)."""
        if run.poll() is None:
            os.killpg(run.pid, signal.SIGKILL)
            run.wait()

    @staticmethod
    def held_by(folder, pid):
        """The run's folder is the one whose lock the fuzzer inherited (an open descriptor)."""
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                if os.path.realpath(os.readlink("/proc/%d/fd/%s" % (pid, fd))) == os.path.realpath(folder):
                    return True
            except OSError:
                pass  # a file the fuzzer closed meanwhile
        return False

    def test_terminated_script_ends_with_143(self):
        run, folder, _ = self.start()
        run.send_signal(signal.SIGTERM)
        self.assertEqual(run.wait(timeout=HUNG), 143)
        self.assertFalse(os.path.exists(folder))

    def test_killed_fuzzer_leaves_no_files(self):
        run, folder, fuzzer = self.start()
        os.kill(fuzzer, signal.SIGKILL)
        self.assertEqual(run.wait(timeout=HUNG), 128 + signal.SIGKILL)
        self.assertFalse(os.path.exists(folder))


class WorkBoundTest(unittest.TestCase):
    """Bounds far below what the seeds need stand in for an endless loop: the first input past
    them is reported, with the bound it passed."""

    def bounded(self, bound):
        with tempfile.TemporaryDirectory() as work:
            run = os.path.join(work, "run")
            os.mkdir(run)
            env = dict(os.environ, TMPDIR=work, QOVII_FUZZ_WORK_BOUND=bound)
            done = subprocess.run([os.path.join(FUZZ, "fuzz_step_files"), "-runs=0", "-timeout=600",
                                   "-artifact_prefix=%s/" % work, run, os.path.join(SOURCE, "fuzz", "corpus-step")],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, timeout=HUNG)
        output = done.stdout.decode(errors="replace")
        self.assertNotEqual(done.returncode, 0, output[-3000:])
        self.assertNotIn("libFuzzer: timeout", output)
        self.assertIn("deadly signal", output, output[-3000:])
        return output

    def test_file_calls_past_the_bound(self):
        output = self.bounded("100,600")
        self.assertIn("step_files: one input went past its bound of 100 file calls: an endless loop (its last file calls", output)
        # The last calls are named, each with its path.
        lines = output.splitlines()
        at = next(i for i, line in enumerate(lines) if "its bound of 100 file calls" in line)
        self.assertRegex(lines[at + 1], r"^  (open|read|write|fsync|rename|link|unlink|stat|close|list|mkdir) /")

    def test_cpu_time_past_the_bound(self):
        output = self.bounded("100000000,0.01")
        self.assertIn("step_files: one input went past its bound of 0.01 s of CPU time: an endless loop; its stack follows",
                      output)
        # The stack is the fuzzing thread's, where the input stood.
        self.assertIn("LLVMFuzzerTestOneInput", output[output.index("deadly signal"):])


if __name__ == "__main__":
    if not os.path.exists(os.path.join(FUZZ, "fuzz_measurement_reader")):
        sys.exit("no fuzz targets in %s: bash fuzz/run-fuzz.sh build first" % FUZZ)
    unittest.main(argv=sys.argv[:1])
