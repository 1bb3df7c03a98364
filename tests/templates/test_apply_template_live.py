#!/usr/bin/env python3
"""Starts the whole program offscreen with the simulated sensors, saves the setup (AUX-1 on with
its name and signal, INA-4 renamed and coloured) as a template, changes the setup, opens the
template, shows the channel assignment screen and applies it with F4 from the simulated key:
the channel list and the AUX input are as they were when the template was saved."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import Program  # noqa: E402
from test_front_panel import connect  # noqa: E402

QML = os.path.join(HERE, "apply_template_live.qml")


def quiet(p):
    return "\n".join(l for l in p.lines if not l.startswith("trace: frame"))[-4000:]


class ApplyTemplateLiveTest(unittest.TestCase):
    def wait(self, p, prefix, timeout=60):
        line = p.wait_for(lambda l: l.startswith("trace: test-qml " + prefix), timeout)
        self.assertIsNotNone(line, "%s not seen:\n%s" % (prefix, quiet(p)))
        return line[len("trace: test-qml " + prefix):].strip()

    def test_applying_a_saved_template_brings_the_setup_back(self):
        p = Program({"QOVII_TEST_QML": QML})
        control = None
        try:
            before = self.wait(p, "before")
            self.assertEqual(self.wait(p, "saved"), "true")
            changed = self.wait(p, "changed")
            self.assertNotEqual(changed, before)
            self.assertNotIn("AUX-1", changed)
            self.assertEqual(self.wait(p, "opened"), "true")
            self.wait(p, "ready for F4")
            control = connect(p)
            control.command("key F4")
            after = self.wait(p, "after")
            self.assertEqual(after.split(";"), before.split(";"))
            self.assertEqual(self.wait(p, "aux"), "Tank 1")
            self.assertEqual(p.publish_grabs(), {"program-template-assign": "true"})
        finally:
            if control:
                control.close()
            p.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
