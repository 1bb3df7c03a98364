#!/usr/bin/env python3
"""Starts the whole program with a clock chip whose weekday disagrees with its date (29 February
2030) and a kernel log that reports the chip's power failure: the clock is set through the
recorded "timedatectl" call, never run, the power failure reaches the message log, and the
control socket's "rtc" commands rewrite and remove the chip's registers."""
import json
import os
import signal
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from test_startup import BUILD, TIME_SCALE, Program  # noqa: E402

CM33CTL = os.path.join(BUILD, "tools", "cm33ctl")
REGISTERS = os.path.join("run", "rtc-registers")
MESSAGE_LOG = os.path.join("mnt", "mntuser", "MessageLog", "MessageLog.txt")


def seed(root):
    os.makedirs(os.path.join(root, "run"), exist_ok=True)
    # seconds minutes hours day month year weekday: 13:04:05, 29.02.2030, Tuesday
    with open(os.path.join(root, REGISTERS), "wb") as f:
        f.write(bytes([0x05, 0x04, 0x13, 0x29, 0x02, 0x30, 0x02]))
    with open(os.path.join(root, "run", "command-results.json"), "w") as f:
        json.dump({"dmesg": {"stdout": "[    0.000000] Booting\n"
                             "[    1.234567] rtc-rv3028 0-006f: Power failure detected\n"}}, f)


def wait_until(check, timeout):
    end = time.monotonic() + timeout * TIME_SCALE
    while time.monotonic() < end:
        value = check()
        if value:
            return value
        time.sleep(0.1)
    return check()


def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return ""


class ClockStartTest(unittest.TestCase):
    def test_clock_corrected_and_power_failure_reported(self):
        p = Program(seed=seed)
        try:
            env = dict(os.environ, QOVII_ROOT=p.root)
            # Both commands, whichever comes first: a slow start may show only one of them.
            expected = ['timedatectl set-time "2030-03-01 13:04:05"', "dmesg"]
            seen = wait_until(lambda: all(c in p.commands() for c in expected), 60)
            self.assertTrue(seen, p.commands())
            log = wait_until(lambda: read(os.path.join(p.root, MESSAGE_LOG)), 60)
            self.assertIn("code: W-03-004", log)

            def ctl(*args):
                return subprocess.run([CM33CTL, *args], env=env, capture_output=True, text=True,
                                      timeout=30)
            self.assertTrue(wait_until(lambda: ctl("status").returncode == 0, 60))
            done = ctl("rtc", "2031-01-02", "03:04:05", "Thu")
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(os.path.join(p.root, REGISTERS), "rb") as f:
                self.assertEqual(f.read(), bytes([0x05, 0x04, 0x03, 0x02, 0x01, 0x31, 0x04]))
            self.assertNotEqual(ctl("rtc", "2031-13-02", "03:04:05", "4").returncode, 0)
            self.assertEqual(ctl("rtc", "lost").returncode, 0)
            self.assertFalse(os.path.exists(os.path.join(p.root, REGISTERS)))
            self.assertIn("rtc YYYY-MM-DD hh:mm:ss WEEKDAY", ctl("help").stdout)

            p.proc.send_signal(signal.SIGINT)
            self.assertEqual(p.finish(), 0)
            # The clock was set once, at the start; nothing ran on this machine.
            self.assertEqual([c for c in p.commands() if c.startswith("timedatectl")],
                             ['timedatectl set-time "2030-03-01 13:04:05"'])
        finally:
            p.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
