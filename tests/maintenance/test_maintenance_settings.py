#!/usr/bin/env python3
"""The service software reads and changes device settings, the measurement method, the data
logger and the input configuration through the object directory; the running program's screens,
settings file, channels and simulated co-processor follow as when the screens change them."""
import asyncio
import json
import os
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_maintenance_server import connect_client, free_port, settings  # noqa: E402
from test_startup import TIME_SCALE, BUILD, Program, write  # noqa: E402
from test_cm33_startup import Cm33Control  # noqa: E402

QML = os.path.join(HERE, "maintenance_settings.qml")
# One sensor on IN-1: IN-3 stays free for a converter.
SCENARIO = {"sensors": [{"id": 0, "port": 0, "part": "TRPA0600", "serial": 1001}]}


def refused_set(index, sub):
    return [1, 3, ["Could not set object directory value", index, sub]]


def no_value(index, sub):
    return [1, 3, ["Could not get object directory value", index, sub]]


class MaintenanceSettingsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.port = free_port()
        cls.program = Program(extra_env={"QOVII_MAINTENANCE_PORT": str(cls.port), "QOVII_TEST_QML": QML},
                              prepare=lambda root: write(root, "/run/cm33-scenario.json", json.dumps(SCENARIO)))
        line = cls.program.wait_for(lambda l: l == "trace: post-GUI step done", 60)
        assert line, "\n".join(cls.program.lines)
        cls.loop = asyncio.new_event_loop()
        asyncio.set_event_loop(cls.loop)
        sock = os.path.join(cls.program.root, "run", "cm33.sock")
        end = time.monotonic() + 30 * TIME_SCALE
        while not os.path.exists(sock) and time.monotonic() < end:
            time.sleep(0.05)
        cls.control = Cm33Control(sock)

    @classmethod
    def tearDownClass(cls):
        cls.control.close()
        cls.loop.close()
        cls.program.close()

    def setUp(self):
        self.client = connect_client(self.loop, self.port)
        self.assertIsNotNone(self.client, "the server accepted no client")

    def tearDown(self):
        self.client.close()

    def request(self, message):
        return self.client.request(message)

    def write(self, index, sub, value):
        self.assertEqual(self.request([4, index, sub, value]), [6, index, sub, value])

    def read(self, index, sub):
        reply = self.request([5, index, sub])
        self.assertEqual(reply[:3], [6, index, sub], reply)
        return reply[3]

    def traced(self, text, timeout=30):
        # Worker threads write their start and end to standard output without line ends, so a
        # trace may follow them on its line.
        return self.program.wait_for(lambda l: l.endswith("trace: test-qml " + text), timeout)

    def traced_anew(self, text, timeout=30):
        # A trace that came after those already read (the same text may have come before).
        want = "trace: test-qml " + text
        seen = sum(1 for line in self.program.lines if line.endswith(want))
        count = [0]

        def new_one(line):
            if line.endswith(want):
                count[0] += 1
                return count[0] > seen
            return False
        return self.program.wait_for(new_one, timeout)

    def test_units_reach_screens_and_settings(self):
        self.write(0x8001, 1, 3)
        self.assertEqual(self.read(0x8001, 1), 3)
        self.write(0x8001, 1, 4)
        self.assertIsNotNone(self.traced("pressure mbar"))
        self.assertEqual(settings(self.program.root)["Global Units"]["Global Unit Pressure"], "4")
        self.assertEqual(self.read(0x8001, 1), 4)
        self.write(0x8001, 2, 1)
        self.assertEqual(self.read(0x8001, 2), 1)
        self.assertEqual(settings(self.program.root)["Global Units"]["Global Unit Temperature"], "1")
        self.assertEqual(self.request([5, 0x8001, 7]), no_value(0x8001, 7))
        self.assertEqual(self.request([8, 0x8001]), [1, 3, ["Could not get object directory row", 0x8001]])

    def test_display_keyboard_stop_and_reserved(self):
        self.write(0x8000, 1, 3)
        self.assertEqual(self.request([4, 0x8000, 1, 9]), refused_set(0x8000, 1))  # options 0-4
        self.assertEqual(self.read(0x8000, 1), 3)
        self.write(0x8000, 2, 1)
        self.assertEqual(settings(self.program.root)["Backlight"]["Backlight Dimming"], "1")
        self.write(0x8000, 3, 2)
        self.assertEqual(self.read(0x8000, 3), 2)
        self.write(0x8004, 0, 2)
        self.assertEqual(self.read(0x8004, 12), 2)
        self.assertEqual(self.request([8, 0x8004]), [9, 0x8004, [2]])
        self.write(0x8004, 3, 0)
        self.write(0x8005, 3, False)
        self.assertIs(self.read(0x8005, 0), False)
        self.write(0x8005, 1, True)
        self.assertIs(self.read(0x8005, 9), True)
        self.assertEqual(self.read(0x8011, 3), "")
        self.assertEqual(self.request([4, 0x8011, 2, 1]), refused_set(0x8011, 2))
        self.write(0x8011, 5, "")
        self.assertEqual(self.request([4, 0x8011, 5, "x"]), refused_set(0x8011, 5))  # kept nowhere
        self.assertEqual(self.read(0x8011, 5), "")

    def test_language(self):
        listing = self.read(0x8002, 2)
        self.assertTrue(listing.startswith("0:Deutsch;1:English;"), listing)
        self.assertTrue(listing.endswith(";"))
        count = listing.count(";")
        before = self.read(0x8002, 1)
        for index in (99, count, -1):
            with self.subTest(index=index):
                self.assertEqual(self.request([4, 0x8002, 1, index]), refused_set(0x8002, 1))
                self.assertEqual(self.read(0x8002, 1), before)
        self.assertEqual(self.request([5, 0x8002, 3]), no_value(0x8002, 3))
        self.assertEqual(self.request([4, 0x8002, 2, "English"]), refused_set(0x8002, 2))
        # The on-screen keyboard takes the layout of the language chosen, as on the language page.
        places = dict(reversed(entry.split(":", 1)) for entry in listing.split(";") if entry)
        switches = [("Deutsch", "de_DE"), ("English", "en_GB")]
        if int(places["Deutsch"]) == before:
            switches.reverse()
        for name, locale in switches:
            with self.subTest(language=name):
                self.write(0x8002, 1, int(places[name]))
                self.assertEqual(self.read(0x8002, 1), int(places[name]))
                self.assertIsNotNone(self.traced_anew("keyboard " + locale), "the keyboard kept its layout")
        self.write(0x8002, 1, before)

    def test_clock(self):
        # Any value but 0 is the 24-hour clock, read back as 1: the one option entry that takes
        # a number outside its options. The status bar's time follows (no am/pm).
        for value in (2, -1, 2 ** 31 - 1):
            with self.subTest(value=value):
                self.write(0x8003, 1, 0)
                self.assertNotRegex(self.read(0x8003, 4), r"^\d\d:\d\d$")
                self.assertEqual(self.request([4, 0x8003, 1, value]), [6, 0x8003, 1, value])
                self.assertEqual(self.read(0x8003, 1), 1)
                self.assertRegex(self.read(0x8003, 4), r"^\d\d:\d\d$")
        # An int is what it takes: 64 bits beyond 32 are refused as for every int entry.
        self.assertEqual(self.request([4, 0x8003, 1, 2 ** 31])[:2], [1, 3])
        at = time.localtime()
        self.write(0x8003, 5, "2024-05-01")
        end = time.monotonic() + 20 * TIME_SCALE
        while time.monotonic() < end and not any("2024-05-01 " in c for c in self.program.commands()):
            time.sleep(0.05)
        calls = [c for c in self.program.commands() if "2024-05-01" in c]
        self.assertEqual(len(calls), 1, calls)
        self.assertTrue(calls[0].startswith('timedatectl set-time "2024-05-01 '), calls)
        self.assertIn(calls[0][-6:-1], (time.strftime("%H:%M", at), time.strftime("%H:%M")))
        self.write(0x8003, 4, "14:07")
        for bad in ("2024-05-01; reboot", "01.05.2024", "2024-05-01 14:07 x", "25:00"):
            with self.subTest(text=bad):
                sub = 4 if ":" in bad and "-" not in bad else 5
                self.assertEqual(self.request([4, 0x8003, sub, bad]), refused_set(0x8003, sub))
        self.assertFalse(any("reboot" in c or "01.05.2024" in c for c in self.program.commands()))

    def test_measurement_and_data_logger(self):
        self.write(0x9000, 2, 48)
        self.assertEqual(self.read(0x9000, 2), 48)
        stored = settings(self.program.root)["Measurement Method"]["Measurement Method Duration Max"]
        self.assertEqual(str(stored), "172800000000")
        self.assertEqual(self.request([4, 0x9000, 2, 0]), refused_set(0x9000, 2))
        self.assertEqual(self.read(0x9000, 2), 48)

        self.write(0x9000, 1, 1)
        self.assertEqual(self.read(0x9000, 1), 1)
        self.write(0x9002, 1, 6)   # 1 s
        self.write(0x9002, 2, 4)   # 10 min
        self.assertEqual(self.read(0x9002, 1), 6)
        self.assertEqual(self.read(0x9002, 2), 4)
        logger = settings(self.program.root)["Data Logger Settings"]
        self.assertEqual((logger["Storage Rate"], logger["Storage Time"]), ("6", "4"))

        # A level needs a trigger channel: the bar sensor on IN-1. The trigger page's input row
        # names the channel chosen through the service, as one chosen on the page.
        self.write(0x9002, 6, "INA-4")
        row = self.program.wait_for(lambda l: "trace: test-qml trigger input INA-4" in l, 30)
        self.assertIsNotNone(row, [l for l in self.program.lines if "trigger input" in l])
        self.write(0x9002, 5, 2.5)
        self.assertIsNotNone(self.traced("trigger level 2,5"))
        self.assertEqual(self.read(0x9002, 5), 2.5)
        # Read back as answered: the six digits kept, not the float that holds them.
        self.write(0x9002, 5, 0.1)
        self.assertEqual(self.read(0x9002, 5), 0.1)
        self.write(0x9002, 5, 1.2345678)
        self.assertIsNotNone(self.traced("trigger level 1,23457"))
        self.assertEqual(self.read(0x9002, 5), 1.23457)

        self.write(0x9002, 3, False)
        # Not kept while the trigger is off: refused.
        self.assertEqual(self.request([4, 0x9002, 10, True]), refused_set(0x9002, 10))
        self.assertIs(self.read(0x9002, 10), False)
        self.write(0x9002, 11, "Pumpe")
        self.assertEqual(self.read(0x9002, 11), "Pumpe")
        self.assertEqual(self.request([5, 0x9002, 12]), no_value(0x9002, 12))

    def logger_state(self):
        return ([self.read(0x9002, sub) for sub in (1, 2, 4)],
                settings(self.program.root)["Data Logger Settings"])

    def test_refused_data_logger_writes_change_nothing(self):
        # A value the present state does not allow is refused before the setter sees it: the
        # setter would go on to another value and store it. (The bar sensor is a fast channel:
        # 0.1 ms without one is tried in tst_objectdirectory.)
        self.write(0x9000, 1, 1)
        cases = (
            ("10 s at 30 min, 7 d", ((1, 13), (2, 10)), (2, 0)),
            ("30 s at 1 min, 24 h", ((1, 10), (2, 8)), (2, 1)),
        )
        for name, set_up, (sub, value) in cases:
            with self.subTest(name):
                for set_sub, set_value in set_up:
                    self.write(0x9002, set_sub, set_value)
                before = self.logger_state()
                self.assertEqual(self.request([4, 0x9002, sub, value]), refused_set(0x9002, sub))
                self.assertEqual(self.logger_state(), before)
        self.write(0x9002, 1, 6)
        self.write(0x9002, 2, 4)

    def test_trigger_level_and_unit_as_the_screen_offers(self):
        # The screen offers a level only for a chosen trigger channel, within its range in the
        # unit it shows (INA-4: -1 to 600 bar), and a unit only of that channel.
        self.write(0x9002, 6, "INA-4")
        self.write(0x9002, 5, 600)
        self.write(0x9002, 5, -1.0)
        self.write(0x9002, 5, 12.5)
        # 600.0006 keeps six digits, 600.001, past the end; 1e-39 is nearer zero than a float
        # keeps six digits.
        for level in (600.5, -1.5, 600.0006, 1e-39, 1e6, 1e300, 1e308, -1e308, 3.5e38, 3.41e38):
            with self.subTest(level=level):
                self.assertEqual(self.request([4, 0x9002, 5, level]), refused_set(0x9002, 5))
        # 3.5e38 as a single-precision float is the infinity already.
        self.assertEqual(self.client.request_raw(bytes.fromhex("84 04 19 9002 05 fa 7f800000".replace(" ", ""))),
                         refused_set(0x9002, 5))
        self.assertEqual(self.read(0x9002, 5), 12.5)
        stored = settings(self.program.root)["Data Logger Settings"]
        self.assertEqual(stored["Trigger Level"], "12.5")
        values = [v.lower() for group in settings(self.program.root).values() for v in group.values()]
        self.assertFalse({"inf", "-inf", "nan", "infinity", "-infinity"} & set(values))
        for unit in ("bananas", "", "°C", "bar\u2028"):
            with self.subTest(unit=unit):
                self.assertEqual(self.request([4, 0x9002, 7, unit]), refused_set(0x9002, 7))
        self.assertEqual(self.read(0x9002, 7), "bar")
        self.write(0x9002, 7, "psi")
        self.write(0x9002, 7, "bar")
        self.assertEqual(settings(self.program.root)["Data Logger Settings"]["Trigger Unit"], "bar")

    def test_refused_writes_are_answered_as_refused(self):
        # What the settings do not take is answered as refused, and the value stays as it was.
        self.write(0x9002, 11, "Messung")
        self.write(0x9010, 2, "Tank")
        cases = (
            (0x9002, 11, "../../x"),
            (0x9002, 11, "x\ny"),
            (0x9002, 11, "f" * 60000),
            (0x9002, 6, "NoSuchChannel"),
            (0x9002, 7, "bar\u2028x"),
            (0x9010, 2, "a" * 40000),
            (0x9010, 2, "\u202eTank"),
            (0x9010, 6, "abcdefg"),
            (0x9031, 2, "x\u2066y"),
            (0x8011, 5, "r" * 60000),
            # A CALC keeps no empty name; a leading byte order mark is no part of any text.
            (0x9030, 2, ""),
            (0x9030, 2, "\ufeff"),
            (0x9031, 2, "\ufeffCALC"),
            (0x2000, 1, "\ufeffAB"),
            (0x2090, 2, "\ufeffNetz"),
            (0x2090, 4, "\ufeffgeheim12"),
            (0x9010, 2, "\ufeffTank"),
        )
        for index, sub, text in cases:
            with self.subTest(index=hex(index), sub=sub, text=text[:20]):
                before = self.read(index, sub)
                self.assertEqual(self.request([4, index, sub, text]), refused_set(index, sub))
                self.assertEqual(self.read(index, sub), before)
        self.assertEqual(self.read(0x9002, 11), "Messung")
        self.assertEqual(self.read(0x9010, 2), "Tank")
        self.assertEqual(settings(self.program.root)["Data Logger Settings"]["File Name"], "Messung")

    def test_inputs_create_channels_and_converter_views(self):
        self.assertIsNotNone(self.traced("channels aux1 false calc1 false"))
        self.write(0x9010, 1, True)
        self.assertIsNotNone(self.traced("channels aux1 true calc1 false"))
        end = time.monotonic() + 20 * TIME_SCALE
        aux = []
        while time.monotonic() < end:
            aux = [l for l in self.control.command("sensors") if l.startswith("aux ")]
            if aux:
                break
            time.sleep(0.1)
        self.assertTrue(aux, "the co-processor was not asked for AUX1")
        self.write(0x9010, 4, 1.234)
        self.assertEqual(self.read(0x9010, 4), 1.23)
        self.write(0x9011, 3, 1)
        self.assertEqual(self.read(0x9011, 3), 1)

        # CALC-1 without inputs: the write is refused, the device says the settings are not
        # valid and the channel stays off; a formula applies its preset.
        self.assertEqual(self.request([4, 0x9030, 1, True]), refused_set(0x9030, 1))
        self.assertIs(self.read(0x9030, 1), False)
        end = time.monotonic() + 20 * TIME_SCALE
        while "E-10-001" not in self.program.message_log() and time.monotonic() < end:
            time.sleep(0.05)
        self.assertIn("E-10-001", self.program.message_log())
        self.write(0x9030, 3, 3)
        self.assertEqual(self.read(0x9030, 3), 3)
        self.assertIs(self.read(0x9030, 1), False)
        self.write(0x9031, 2, "Differenz")
        self.assertEqual(self.read(0x9031, 2), "Differenz")
        # The inputs are chosen on the device only: another one is refused.
        self.assertEqual(self.request([4, 0x9031, 5, "INA-1"]), refused_set(0x9031, 5))
        self.assertNotEqual(self.read(0x9031, 5), "INA-1")

        answer = subprocess.run([os.path.join(BUILD, "tools", "cm33ctl"), "converter", "plug", "IN-3", "4417"],
                                env=dict(os.environ, QOVII_ROOT=self.program.root),
                                capture_output=True, text=True, timeout=30)
        self.assertEqual(answer.returncode, 0, answer.stderr)
        # IN-3 is the third entry of the four-entry list: objects 0x9042 and 0x9046.
        end = time.monotonic() + 30 * TIME_SCALE
        while time.monotonic() < end and not self.read(0x9042, 1):
            time.sleep(0.1)
        self.assertIs(self.read(0x9042, 1), True)
        self.assertEqual(self.read(0x9046, 2), self.read(0x9042, 2))
        self.write(0x9046, 2, "Druck vorne")
        self.assertEqual(self.read(0x9042, 2), "Druck vorne")
        self.write(0x9042, 6, "bar-g")
        self.assertEqual(self.read(0x9046, 7), 1)
        # Codes without a signal or a quantity are refused; the entry keeps what it had.
        self.write(0x9042, 3, 3)
        self.write(0x9042, 7, 14)
        for sub, code in ((3, 42), (3, 9), (3, -1), (7, 4242), (7, 19), (7, -1)):
            with self.subTest(sub=sub, code=code):
                self.assertEqual(self.request([4, 0x9042, sub, code]), refused_set(0x9042, sub))
        self.assertEqual(self.read(0x9042, 3), 3)
        self.assertEqual(self.read(0x9042, 7), 14)
        self.write(0x9042, 7, 1)
        # Not present: IN-1 holds a sensor; 0x9048 and 0x9049 lie past the four entries.
        for slot in (0x9040, 0x9048, 0x9049):
            with self.subTest(slot=hex(slot)):
                self.assertIs(self.read(slot, 1), False)
                self.assertEqual(self.read(slot, 2), "Invalid")
                self.assertEqual(self.read(slot, 3), 8)
                # Nothing keeps a value written to an absent entry: refused.
                for sub, value in ((2, "x"), (4, 1.5), (6, "u")):
                    self.assertEqual(self.request([4, slot, sub, value]), refused_set(slot, sub))
                self.assertEqual(self.read(slot, 2), "Invalid")
                self.assertEqual(self.read(slot, 4), 0.0)
        self.assertEqual(self.request([4, 0x9040, 1, True]), refused_set(0x9040, 1))
        self.assertEqual(self.read(0x9040, 8), 0.0)
        self.assertEqual(self.request([5, 0x9040, 10]), no_value(0x9040, 10))
        self.assertEqual(self.request([7, 0x9040, [True, "a"]]),
                         [1, 3, ["Could not set object directory row", 0x9040]])

class CalculatedChannelsOverARestartTest(unittest.TestCase):
    def test_formula_and_name_of_a_calc_that_is_off_are_kept(self):
        # A CALC that is off is no channel, so the default template does not carry it: what was
        # written reads back after an orderly restart all the same. Two programs on one root.
        port = free_port()
        prepare = lambda root: write(root, "/run/cm33-scenario.json", json.dumps(SCENARIO))  # noqa: E731
        loop = asyncio.new_event_loop()
        asyncio.set_event_loop(loop)
        self.addCleanup(loop.close)
        first = Program(extra_env={"QOVII_MAINTENANCE_PORT": str(port)}, prepare=prepare)
        self.addCleanup(first.close)
        self.assertTrue(first.wait_for(lambda l: l == "trace: post-GUI step done", 60), "\n".join(first.lines))
        client = connect_client(loop, port)
        self.assertIsNotNone(client, "the server accepted no client")
        # A fresh device starts with no formula chosen.
        self.assertEqual(client.request([5, 0x9030, 3]), [6, 0x9030, 3, 6])
        for index, formula, name in ((0x9030, 1, "Summe"), (0x9031, 5, "Produkt")):
            self.assertEqual(client.request([4, index, 3, formula]), [6, index, 3, formula])
            self.assertEqual(client.request([4, index, 2, name]), [6, index, 2, name])
        self.assertEqual(client.request([4, 0x3000, 1, True]), [6, 0x3000, 1, True])
        self.assertEqual(first.finish(60), 2)
        second = Program(extra_env={"QOVII_MAINTENANCE_PORT": str(port)}, seed=False, root=first.root)
        self.addCleanup(second.close)
        self.assertTrue(second.wait_for(lambda l: l == "trace: post-GUI step done", 60), "\n".join(second.lines))
        client = connect_client(loop, port)
        self.assertIsNotNone(client, "the server accepted no client")
        self.addCleanup(client.close)
        for index, formula, name in ((0x9030, 1, "Summe"), (0x9031, 5, "Produkt")):
            self.assertEqual(client.request([5, index, 3]), [6, index, 3, formula])
            self.assertEqual(client.request([5, index, 2]), [6, index, 2, name])
            self.assertIs(client.request([5, index, 1])[3], False)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
