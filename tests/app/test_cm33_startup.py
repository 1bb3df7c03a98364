#!/usr/bin/env python3
"""Starts the whole program offscreen on a fresh device root with the simulated co-processor and
checks what the start-up leaves behind: the co-processor's persistent data, the time synchronisation sent once "OpenAMP Thread" runs, and
frames injected through the simulator's control socket reaching their handlers by method id."""
import os
import signal
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_startup import TIME_SCALE, Program, thread_names  # noqa: E402


class Cm33Control:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(5)
        self.sock.connect(path)
        self.buffer = b""

    def command(self, text):
        self.sock.sendall(text.encode() + b"\n")
        lines = []
        while True:
            while b"\n" not in self.buffer:
                chunk = self.sock.recv(4096)
                if not chunk:
                    raise ConnectionError("control socket closed")
                self.buffer += chunk
            line, self.buffer = self.buffer.split(b"\n", 1)
            line = line.decode()
            if line == "ok":
                return lines
            if line.startswith("error"):
                raise AssertionError("%s: %s" % (text, line))
            lines.append(line)

    def close(self):
        self.sock.close()


class Cm33StartUpTest(unittest.TestCase):
    def test_fresh_device_root(self):
        p = Program()
        control = None
        try:
            self.assertIsNotNone(p.wait_for(lambda l: l == "trace: post-GUI step done"),
                                 "\n".join(p.lines))
            # The co-processor's persistent data, written with its defaults.
            self.assertEqual(os.path.getsize(os.path.join(p.root, "cm33_fw/cm33_persistent_data.bin")), 512)

            sock = os.path.join(p.root, "run", "cm33.sock")
            end = time.monotonic() + 30 * TIME_SCALE
            status = ""
            while time.monotonic() < end:
                if os.path.exists(sock):
                    if control is None:
                        control = Cm33Control(sock)
                    status = control.command("status")[0]
                    if "syncs=1" in status:
                        break
                time.sleep(0.05)
            self.assertIn("syncs=1", status)
            self.assertIn("OpenAMP Thread", thread_names(p.proc.pid))

            cases = [("send 44 01", "frame 44 handled gui"),
                     ("send 44 02", "frame 44 handled gui"),
                     ("send 23 0102", "frame 23 dropped"),
                     # 7400 mV: an empty battery would power the program off.
                     ("send 39 e81c" + "00" * 16, "frame 39 handled gui"),
                     ("send 39 e81c" + "00" * 15, "frame 39 dropped"),
                     ("send 99 00", "frame 99 ignored"),
                     ("send 54 -", "frame 54 handled gui")]
            for command, _ in cases:
                control.command(command)
            expected = [report for _, report in cases]
            self.assertIsNotNone(p.wait_for(lambda l: l == "trace: frame 54 handled gui"),
                                 "\n".join(p.lines))
            # The simulated sensors of the default scenario report on their own (9, 37, 16).
            # The front panel and the battery report on their own too (23, 35, 39): the injected
            # frames' reports come in order among them.
            sensor_frames = ("9 ", "11 ", "16 ", "37 ", "53 ")
            traced = ["frame " + l for l in p.trace("frame ") if not l.startswith(sensor_frames)]
            rest = iter(traced)
            self.assertTrue(all(any(t == e for t in rest) for e in expected), traced)
            self.assertEqual([t for t in traced if "dropped" in t or "ignored" in t],
                             [e for e in expected if "dropped" in e or "ignored" in e])

            p.proc.send_signal(signal.SIGINT)
            self.assertEqual(p.finish(), 0)
        finally:
            if control:
                control.close()
            p.close()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
