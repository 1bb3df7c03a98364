#!/usr/bin/env python3
"""Starts the whole program offscreen with a stick folder that holds an AUX library, switches
AUX1 on, loads the library's 4-20 mA / temperature / 0...150 preset into it through a test QML
file as the screens would, and checks that the simulated co-processor then streams AUX-1 with
that signal type and that the live channel shows values of that range."""
import os
import signal
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
sys.path.insert(0, os.path.join(HERE, "..", "channels"))
from test_startup import HUNG, TIME_SCALE, Program  # noqa: E402
from test_front_panel import connect  # noqa: E402
from test_calculated_live import number, rows  # noqa: E402

QML = os.path.join(HERE, "aux_library_live.qml")
LIBRARY = ('{"auxChannelList":[{"customUnit":"","maxRange":150,"minRange":0,"name":"Oil temp",'
           '"physicalQuantity":3,"signalInputType":1}]}')


def stick(root):
    folder = os.path.join(root, "media", "usb0p0")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "AuxLibrary.json"), "wb") as f:
        f.write(LIBRARY.encode("utf-16-le"))


class AuxLibraryLiveTest(unittest.TestCase):
    def test_preset_reaches_the_coprocessor(self):
        p = Program({"QOVII_TRACE_CHANNELS": "1", "QOVII_TEST_QML": QML}, prepare=stick)
        control = None
        try:
            loaded = p.wait_for(lambda l: l.startswith("trace: test-qml preset ")
                                or l.startswith("trace: test-qml error"), timeout=HUNG)
            self.assertIsNotNone(loaded, "\n".join(l for l in p.lines if "frame 16" not in l)[-4000:])
            self.assertEqual(loaded, "trace: test-qml preset Oil temp|4 ... 20 mA|0 ... 150|°C")
            self.assertIn("trace: test-qml library true", p.lines)

            control = connect(p)
            deadline = time.monotonic() + HUNG * TIME_SCALE
            aux = []
            while time.monotonic() < deadline:
                aux = [l for l in control.command("sensors") if l.startswith("aux ")]
                if aux == ["aux 5 signal=1 channels=1"]:
                    break
                p.wait_for(lambda l: False, 0.2)
            self.assertEqual(aux, ["aux 5 signal=1 channels=1"])

            def shows_aux(line):
                if not line.startswith("trace: channels "):
                    return False
                start = p.lines.index(loaded) if loaded in p.lines else 0
                value = number(rows(line).get("AUX-1", ""))
                return p.lines.index(line) > start and value is not None
            line = p.wait_for(shows_aux, timeout=HUNG)
            self.assertIsNotNone(line, [l for l in p.lines if l.startswith("trace: channels ")][-3:])
            self.assertTrue(-10.0 <= number(rows(line)["AUX-1"]) <= 160.0, line)
            # Loading changes nothing on the stick.
            with open(os.path.join(p.root, "media", "usb0p0", "AuxLibrary.json"), "rb") as f:
                self.assertEqual(f.read(), LIBRARY.encode("utf-16-le"))
            p.proc.send_signal(signal.SIGINT)
            self.assertEqual(p.finish(), 0)
        finally:
            if control:
                control.close()
            p.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
