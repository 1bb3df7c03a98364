#!/usr/bin/env python3
"""The start-up question about the last configuration around a PC's online measurement, in the
whole program with the simulated co-processor: the PC's online start takes the screen while the
question waits for its answer, and asking for the question meanwhile does not show it; the keys of the instrument are dead meanwhile; once the PC has
ended its measurement the question is back, and F4 then restores the last configuration (an AUX
input here)."""
import json
import os
import struct
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
sys.path.insert(0, os.path.join(HERE, "..", "pclink"))
from test_startup import HUNG, Program, free_port  # noqa: E402
from test_front_panel import connect  # noqa: E402
from test_pclink import Pc, reply, telegram, u32  # noqa: E402

QML = os.path.join(HERE, "startup_question_online.qml")
DEFAULT = "mnt/mntuser/config/DefaultTemplate/DefaultTemplate.dwct"
# The last configuration: AUX-1 as "Oel", 4 ... 20 mA, a temperature 0 ... 150.
LAST = {"comment": "", "measurementMethod": 0, "channelSettings": [{
    "descriptor": "AUX-1", "name": "Oel", "quantity": 3, "defaultUnitType": 0, "minRange": 0.0,
    "maxRange": 150.0, "ioActive": True, "color": "#00ff00", "serialNumber": "-",
    "productCode": "0x0", "inputSignal": 1, "VADCchannel": False, "formatType": 6}]}


def write_default(root):
    path = os.path.join(root, DEFAULT)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:  # as the program writes it: UTF-16, little-endian, no mark
        f.write(json.dumps(LAST).encode("utf-16-le"))


class StartUpQuestionOnlineTest(unittest.TestCase):
    def story(self, p):
        return "\n".join(l for l in p.lines if l.startswith("trace: test-qml ") or "frame 44 " in l)[-4000:]

    def wait_next(self, p, text):
        """Waits for the trace among the lines not yet looked at; returns what follows text."""
        old = [len(p.lines)]

        def fresh(line):
            if old[0] > 0:
                old[0] -= 1
                return False
            return line.startswith("trace: test-qml " + text)
        line = p.wait_for(fresh, timeout=HUNG)
        self.assertIsNotNone(line, "%s not seen:\n%s" % (text, self.story(p)))
        return line[len("trace: test-qml " + text):]

    def test_question_waits_for_the_online_measurement(self):
        port = free_port()
        p = Program({"QOVII_TEST_QML": QML, "QOVII_PCLINK_PORT": str(port)}, prepare=write_default)
        self.addCleanup(p.close)
        self.assertIsNotNone(p.wait_for(lambda l: l == "trace: test-qml page loadedStandardTemplatePage", HUNG),
                             self.story(p))
        # The AUX line comes with the page's, in the same turn of the script's timer: waited for.
        self.assertIsNotNone(p.wait_for(lambda l: l.startswith("trace: test-qml aux "), HUNG), self.story(p))
        before = p.trace("test-qml aux ")[-1]
        self.assertNotIn("Oel", before)
        control = connect(p)
        self.addCleanup(control.close)
        pc = Pc(port)
        self.addCleanup(pc.close)

        pc.send(telegram(1, u32(0) + u32(100)))
        self.assertEqual(pc.read_exactly(8), reply(0xC006, 100))
        self.assertIsNotNone(p.wait_for(lambda l: l == "trace: test-qml online true", HUNG), self.story(p))
        self.assertIsNotNone(p.wait_for(lambda l: l == "trace: test-qml page swipeViewChannelsView", HUNG),
                             self.story(p))
        # Asked for meanwhile (as the end of a sensor detection asks), the question waits: the
        # loader leaves the PC's screen shown and the way home stays there.
        asked = self.wait_next(p, "asked ")
        self.assertEqual(asked, "question=false home=true page=swipeViewChannelsView", self.story(p))
        # The instrument's keys are dead while the PC measures: no answer.
        control.command("key F4")

        # The PC stops and ends its measurement; the question is back, unanswered.
        for request in (telegram(37), telegram(5)):
            pc.send(request)
            while True:
                code, payload = pc.read_telegram()
                if code not in (25, 32):  # online data before the reply
                    break
            self.assertEqual(struct.pack("<HH", code, len(payload)) + payload, reply(0xC006))
        self.assertIsNotNone(p.wait_for(lambda l: l == "trace: test-qml online false", HUNG), self.story(p))
        self.wait_next(p, "page loadedStandardTemplatePage")
        self.assertNotIn("question open false", p.trace("test-qml "))
        self.assertEqual(p.trace("test-qml aux ")[-1], before)

        control.command("key F4")
        self.wait_next(p, "question open false")
        self.assertEqual(self.wait_next(p, "aux "), "Oel true")
        self.assertEqual(p.trace("test-qml page ")[-1], "swipeViewChannelsView")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
