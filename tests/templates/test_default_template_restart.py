#!/usr/bin/env python3
"""Starts the whole program offscreen twice on one device root. The first start sets AUX1 to
4 ... 20 mA temperature and CALC-1 to INA-4 - INA-3, and is powered off with the power key
(without charger: the recorded shutdown) or ended by SIGTERM as on a desktop. The second start
asks whether to go on with the last setup; F4 from the simulated key restores it: AUX1 and CALC-1 reach the sensor layer as before,
and the simulated co-processor streams AUX-1 again. The question's grab goes to build/screens/."""
import os
import signal
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import HUNG, TIME_SCALE, Program  # noqa: E402
from test_front_panel import connect  # noqa: E402

DEFAULT = "mnt/mntuser/config/DefaultTemplate/DefaultTemplate.dwct"


def quiet(p):
    return "\n".join(l for l in p.lines if not l.startswith("trace: frame"))[-4000:]


class DefaultTemplateRestartTest(unittest.TestCase):
    def wait(self, p, prefix, timeout=HUNG):
        line = p.wait_for(lambda l: l.startswith("trace: test-qml " + prefix), timeout)
        self.assertIsNotNone(line, "%s not seen:\n%s" % (prefix, quiet(p)))
        return line[len("trace: test-qml " + prefix):].strip()

    def driver(self, root, restart):
        with open(os.path.join(HERE, "default_template_restart.qml")) as f:
            text = f.read().replace("@RESTART@", "true" if restart else "false")
        path = os.path.join(root, "run", "driver.qml")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        return path

    def run_program(self, root, restart):
        p = Program({"QOVII_TEST_QML": self.driver(root, restart)}, root=root)
        self.addCleanup(p.close)
        return p

    def test_last_setup_is_restored_after_a_power_off(self):
        self.restored_after(self.power_off)

    def test_last_setup_is_restored_after_the_program_is_ended(self):
        self.restored_after(self.end_by_signal)

    def power_off(self, root, first):
        control = connect(first)
        control.command("battery 7900 0")
        control.command("key POWER 5500")
        self.assertEqual(first.finish(), 1)
        control.close()
        self.assertIn("/sbin/shutdown -h now", first.commands())

    def end_by_signal(self, root, first):
        # Ending the program on a desktop saves as a power-off does, and powers nothing off.
        first.proc.send_signal(signal.SIGTERM)
        self.assertEqual(first.finish(), 0)
        self.assertIn("/bin/sync", first.commands())
        self.assertFalse([c for c in first.commands() if "shutdown" in c or "reboot" in c])

    def restored_after(self, end):
        with tempfile.TemporaryDirectory(prefix="qovii-default-template-") as root:
            first = self.run_program(root, False)
            self.assertEqual(self.wait(first, "bound"), "true true")
            aux, calc = self.wait(first, "aux"), self.wait(first, "calc")
            channels = self.wait(first, "channels")
            self.wait(first, "ready for power-off")
            self.assertIn(";3;1;", aux)
            self.assertTrue(calc.startswith("0;INA-4,S/N 10010;INA-3,S/N 10011;CALC-1|"), calc)
            self.assertFalse(os.path.exists(os.path.join(root, DEFAULT)))
            end(root, first)
            self.assertTrue(os.path.getsize(os.path.join(root, DEFAULT)) > 0)

            second = self.run_program(root, True)
            # In the language the device root selects.
            self.assertIn(self.wait(second, "question"),
                          ("Möchten Sie mit Ihrer letzten Konfiguration fortfahren?",
                           "Do you want to continue with your last configuration?"))
            self.wait(second, "ready for F4")
            control = connect(second)
            self.addCleanup(control.close)
            control.command("key F4")
            self.assertEqual(self.wait(second, "aux"), aux)
            self.assertEqual(self.wait(second, "calc"), calc)
            self.assertEqual(self.wait(second, "channels").split(";"), channels.split(";"))

            deadline = time.monotonic() + HUNG * TIME_SCALE
            streamed = []
            while time.monotonic() < deadline:
                streamed = [l for l in control.command("sensors") if l.startswith("aux ")]
                if streamed == ["aux 5 signal=1 channels=1"]:
                    break
                second.wait_for(lambda l: False, 0.2)
            self.assertEqual(streamed, ["aux 5 signal=1 channels=1"])
            self.assertEqual(second.publish_grabs(), {"program-startup-question": "true"})


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
