#!/usr/bin/env python3
"""A service client writes the configuration of a channel that a running start/stop recording
rests on, in the whole program with the simulated co-processor: refused, nothing changes, and
taken again once the recording is saved."""
import asyncio
import json
import os
import re
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_maintenance_server import connect_client, free_port, settings  # noqa: E402
from test_startup import TIME_SCALE, Program, write  # noqa: E402
from test_cm33_startup import Cm33Control  # noqa: E402

QML = os.path.join(HERE, "held_recording.qml")
SCENARIO = {"sensors": [{"id": 0, "port": 0, "part": "TRPA0600", "serial": 1001}]}
STATE_FRAME = re.compile(r"^frame \d+ \d+ 06000200(0[0-9a-f]00)$")


def state_messages(control):
    return [m.group(1) for m in (STATE_FRAME.match(l) for l in control.command("history")) if m]


def refused_set(index, sub):
    return [1, 3, ["Could not set object directory value", index, sub]]


class HeldWhileRecordingTest(unittest.TestCase):
    def test_a_running_recording_holds_its_channel(self):
        port = free_port()
        program = Program(extra_env={"QOVII_MAINTENANCE_PORT": str(port), "QOVII_TEST_QML": QML},
                          prepare=lambda root: write(root, "/run/cm33-scenario.json", json.dumps(SCENARIO)))
        loop = asyncio.new_event_loop()
        asyncio.set_event_loop(loop)
        client = None
        control = None
        try:
            self.assertIsNotNone(program.wait_for(lambda l: l == "trace: post-GUI step done", 60),
                                 "\n".join(program.lines))
            sock = os.path.join(program.root, "run", "cm33.sock")
            end = time.monotonic() + 30 * TIME_SCALE
            while not os.path.exists(sock) and time.monotonic() < end:
                time.sleep(0.05)
            control = Cm33Control(sock)
            client = connect_client(loop, port)
            self.assertIsNotNone(client, "the server accepted no client")

            def write_ok(index, sub, value):
                self.assertEqual(client.request([4, index, sub, value]), [6, index, sub, value])

            # The fixture stops the recording once the brightness is option 2: the device starts
            # at full brightness, else it would stop while the client still writes.
            self.assertEqual(client.request([5, 0x8000, 1]), [6, 0x8000, 1, 4])
            # AUX-1 at 0..100 bar, switched on: the recording starts once its channel is there.
            write_ok(0x9010, 7, 2)
            write_ok(0x9010, 4, 0.0)
            write_ok(0x9010, 5, 100.0)
            write_ok(0x9010, 1, True)
            started = program.wait_for(lambda l: "trace: test-qml held recording started" in l, 60)
            self.assertIsNotNone(started, "\n".join(program.lines[-20:]))
            self.assertTrue(started.endswith("state=2"), started)

            stored = settings(program.root)
            for index, sub, value in ((0x9010, 5, 1000.0), (0x9010, 7, 3), (0x9010, 1, False),
                                      (0x8001, 1, 3), (0x9002, 1, 5), (0x9000, 1, 1)):
                self.assertEqual(client.request([4, index, sub, value]), refused_set(index, sub))
            self.assertEqual(client.request([5, 0x9010, 5]), [6, 0x9010, 5, 100.0])
            self.assertEqual(client.request([5, 0x9010, 7]), [6, 0x9010, 7, 2])
            self.assertEqual(client.request([5, 0x9010, 1]), [6, 0x9010, 1, True])
            self.assertEqual(settings(program.root), stored)
            # A value no recording rests on is taken meanwhile: the brightness, which stops and
            # saves the recording here.
            write_ok(0x8000, 1, 2)
            saved = program.wait_for(lambda l: "trace: test-qml held recording saved" in l, 60)
            self.assertIsNotNone(saved, "\n".join(program.lines[-20:]))
            # The co-processor hears of the recording's end once the save is written.
            end = time.monotonic() + 60 * TIME_SCALE
            while state_messages(control) != ["0400", "0200"] and time.monotonic() < end:
                time.sleep(0.1)
            self.assertEqual(state_messages(control), ["0400", "0200"])
            write_ok(0x9010, 5, 1000.0)
            self.assertEqual(client.request([5, 0x9010, 5]), [6, 0x9010, 5, 1000.0])
        finally:
            if client:
                client.close()
            if control:
                control.close()
            loop.close()
            program.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
