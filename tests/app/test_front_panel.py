#!/usr/bin/env python3
"""Starts the whole program offscreen with the simulated co-processor and operates its front
panel through the control socket as a test or a person would: key presses reach the screens'
signals (the power key's short and long press by its hold time), the panel's status gives the
version texts and CAN availability, over-current pop-ups are confirmed with the reply frame of
each panel variant, and the battery's limits give their texts and one shutdown request, which
powers the program off."""
import os
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from test_startup import HUNG, TIME_SCALE, Program  # noqa: E402
from test_cm33_startup import Cm33Control  # noqa: E402

QML = os.path.join(HERE, "front_panel.qml")


def connect(p, timeout=HUNG):
    """The simulated co-processor's control, once its link to the program has come up (the
    program's start beside other work takes its time: the bound only tells a hung program)."""
    sock = os.path.join(p.root, "run", "cm33.sock")
    end = time.monotonic() + timeout * TIME_SCALE
    control = None
    while time.monotonic() < end:
        if os.path.exists(sock):
            control = control or Cm33Control(sock)
            if "syncs=1" in control.command("status")[0]:
                return control
        p.wait_for(lambda l: False, 0.05)
    raise AssertionError("the simulated co-processor's link did not come up")


class FrontPanelTest(unittest.TestCase):
    def setUp(self):
        self.p = Program({"QOVII_TEST_QML": QML})
        self.control = None

    def tearDown(self):
        if self.control:
            self.control.close()
        self.p.close()

    def traced(self, prefix):
        return self.p.trace(prefix)

    def wait(self, text, timeout=20):
        line = self.p.wait_for(lambda l: l == "trace: test-qml " + text, timeout)
        self.assertIsNotNone(line, "%s not seen:\n%s" % (text, "\n".join(
            l for l in self.p.lines if "test-qml" in l or "frame 44" in l)))

    def reply_frames(self):
        # Frames the program sent with method id 1 (over-current reply): "0100" id, "0200" size.
        return [l.split()[3][8:] for l in self.control.command("history")
                if l.split()[3].startswith("01000200")]

    def over_current_replies(self, state):
        """Reports an over-current of STATE and returns the reply frames sent from then on, once
        there is one (or none after a while)."""
        p = self.p
        before = len(self.reply_frames())
        self.control.command("overcurrent " + state)
        end = time.monotonic() + 20 * TIME_SCALE
        while len(self.reply_frames()) == before and time.monotonic() < end:
            p.wait_for(lambda l: False, 0.1)
        replies = self.reply_frames()[before:]
        if not replies:
            shown = max([i for i, l in enumerate(p.lines) if "test-qml popup Error" in l] or [0])
            print("\n".join([l for l in p.lines if "popup" in l or "panel" in l or "frame 23" in l
                             or "frame 31" in l or "not sent" in l][-30:]), file=sys.stderr)
            print("%d frames handled after the last error pop-up; the last lines:\n%s\nGUI thread:\n%s"
                  % (sum("handled gui" in l for l in p.lines[shown:]),
                     "\n".join(l for l in p.lines[-15:]), p.gui_stack()), file=sys.stderr)
        return replies

    def test_keys_panel_battery(self):
        p = self.p
        self.assertIsNotNone(p.wait_for(lambda l: l.startswith("trace: test-qml loaded"), 30),
                             "\n".join(p.lines[-50:]))
        self.control = connect(p)
        c = self.control
        help_lines = "\n".join(c.command("help"))
        for usage in ("key F1|F2|F3|F4|POWER [HOLD_MS]", "battery MILLIVOLTS CHARGER", "panel VARIANT",
                      "overcurrent STATE", "candetect STATE", "sensorfw STATE"):
            self.assertIn(usage, help_lines)

        # The default panel: CAN with the four INA inputs, firmware 1.10.0 shown as 1.a.0.
        # The panel's report may come before the test screen is loaded: then the screen's first
        # look already holds its state.
        state = "app=1.a.0 boot=1.2.0 can=true aux=false"
        self.assertIsNotNone(p.wait_for(lambda l: l in ("trace: test-qml panel variant=16 " + state,
                                                        "trace: test-qml panel loaded " + state), 30),
                             "the default panel's state was not seen")

        # Function keys reach the screens' signals.
        for key in ("F1", "F2", "F3", "F4"):
            c.command("key " + key)
            self.wait("key " + key)

        # Power key: a short press gives option 0 once at the release, 2 s gives nothing (the
        # five-second press powers the program off: tests/app/test_power.py).
        c.command("key POWER 200")  # the simulator's release may come late on a busy machine
        self.wait("key option 0")
        c.command("key POWER 2000")
        # Until its release is handled: the frame after the one of the second press's key-down.
        seen = {"presses": 0, "frames": 0}

        def released(line):
            if line == "trace: test-qml key PWR":
                seen["presses"] += 1
            elif line == "trace: frame 44 handled gui" and seen["presses"] == 2:
                seen["frames"] += 1
            return seen["frames"] == 2
        self.assertIsNotNone(p.wait_for(released, 30), "\n".join(
            l for l in p.lines if "test-qml key" in l or "frame 44" in l))
        self.assertEqual(self.traced("test-qml key option"), [" 0"])
        self.assertEqual(self.traced("test-qml key PWR"), ["", ""])

        # Over-current pop-ups, confirmed: the reply frame depends on the panel variant.
        cases = [("0", "0", "0100"), ("17", "0", "0000"), ("17", "1", "0100"), ("16", "1", "0100")]
        for variant, state, reply in cases:
            c.command("panel " + variant)
            self.assertEqual(self.over_current_replies(state), [reply], (variant, state))
        self.assertIn("panel variant=17 app=1.a.0 boot=1.2.0 can=true aux=true",
                      ["panel " + l for l in self.traced("test-qml panel ")])
        popups = self.traced("test-qml popup Error confirm=true ")
        self.assertIn("Overcurrent AUX sensor", popups)
        self.assertIn("Overcurrent CAN sensor", popups)
        # An INA over-current is confirmed without a reply.
        before = len(self.reply_frames())
        c.command("overcurrent 2")
        self.wait("popup confirmed Overcurrent INA4 sensor")
        # A reply to it would reach the co-processor before the next over-current's.
        self.assertEqual(self.over_current_replies("0"), ["0100"])
        self.assertEqual(len(self.reply_frames()), before + 1)

        # Battery: the limits of the co-processor data (8200 mV full, 5600 mV empty).
        c.command("battery 6900 1")
        self.wait("battery value=50% status=2 voltage=6,90")
        c.command("battery 8400 1")
        self.wait("battery value=100% status=4 voltage=8,40")
        c.command("battery 7400 1")
        self.wait("battery value=69% status=3 voltage=7,40")
        c.command("battery 5500 1")
        self.wait("battery value=0% status=0 voltage=5,50")
        self.assertEqual(self.traced("test-qml battery shutdown"), [])
        c.command("battery 5500 0")
        self.wait("battery shutdown requested")
        c.command("battery 5400 0")
        c.command("battery 5500 0")
        # The simulated battery reports on its own every few seconds as well, while the
        # battery-empty power-off runs to its end.
        self.assertEqual(p.finish(60), 1)
        self.assertEqual(self.traced("test-qml battery shutdown"), [" requested"])

    def detection_codes(self):
        return self.p.message_log().count("D-08-002")

    def wait_until(self, check, what, timeout=30):
        end = time.monotonic() + timeout * TIME_SCALE
        while not check() and time.monotonic() < end:
            self.p.wait_for(lambda l: False, 0.1)
        self.assertTrue(check(), what)

    def test_can_detections_in_a_row_and_long_power_press(self):
        p = self.p
        self.assertIsNotNone(p.wait_for(lambda l: l.startswith("trace: test-qml loaded"), 30),
                             "\n".join(p.lines[-50:]))
        self.control = connect(p)
        c = self.control
        # The start-up detection (running, finished 0.8 s later) is logged once.
        self.wait_until(lambda: self.detection_codes() == 1, p.message_log())

        # A panel report starts a detection; another one reported while its pop-up is still up
        # shows and logs its own, as does a third after both have finished.
        shown = "test-qml popup InProgress confirm=false CAN sensor detection running"
        before = len(self.traced(shown))
        c.command("panel 16")
        c.command("candetect 2")
        self.wait_until(lambda: self.detection_codes() == 3, p.message_log())
        self.wait_until(lambda: len(self.traced(shown)) >= before + 2, self.traced("test-qml popup"))
        # Both detections end (the simulated panel finishes each after 0.8 s).
        frames35 = lambda: len([l for l in p.lines if l == "trace: frame 35 handled gui"])
        self.wait_until(lambda: frames35() == 5, frames35())
        before = len(self.traced(shown))
        c.command("candetect 2")
        self.wait_until(lambda: self.detection_codes() == 4, p.message_log())
        self.wait_until(lambda: len(self.traced(shown)) == before + 1, self.traced("test-qml popup"))
        c.command("candetect 0")

        # Held for six seconds: option 1 (the power-off) five seconds after the key-down frame;
        # the key-up frame during the power-off adds nothing. The hold is timed from the frame's
        # arrival, not from when a busy program handled it: the bounds count from the command.
        sent = time.time() * 1000
        c.command("key POWER 6000")
        answered = time.time() * 1000
        option = p.wait_for(lambda l: l.startswith("trace: test-qml key at option"), 30 * TIME_SCALE)
        self.assertIsNotNone(option, self.traced("test-qml key"))
        code, at = option.split()[-2:]
        self.assertEqual(code, "1")
        self.assertGreaterEqual(int(at) - sent, 4990, "option 1 before five seconds")
        self.assertLessEqual(int(at) - answered, 5000 + 1500 * TIME_SCALE, "option 1 late")
        self.assertEqual(p.finish(60), 1)
        # The power-off that option 1 starts has its own steps (1.9 s of waits on the shutdown
        # screen, the co-processor link's 1 s after the power-off message, 0.3 s): the program
        # ends about 8.3 s after the key-down, which is not a late option 1.
        ended = time.time() * 1000
        self.assertGreaterEqual(ended - int(at), 3200, "the power-off ended before its steps")
        p.wait_for(lambda l: False, 5)  # the lines written before the end
        self.assertEqual(self.traced("test-qml key option "), ["1"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
