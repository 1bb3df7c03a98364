#!/usr/bin/env python3
"""Starts the whole program offscreen with the simulated co-processor and takes it out of the
run the ways the instrument is left: the power key held five seconds with and without the
charger, a restart, an empty battery during a recording and the automatic power-off. Each way
shows its progress on the shutdown screen (grabbed to build/screens/), sends the co-processor
its power-off message (seen in the control socket's history), ends with its exit code and
leaves the system program main starts in run/commands.log. The backlight frames of the
brightness options, the dark display and the dimming go the same way."""
import os
import shutil
import struct
import sys
import tempfile
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from test_startup import HUNG, TIME_SCALE, Program, BUILD  # noqa: E402
from test_front_panel import connect  # noqa: E402

SCREENS = os.path.join(BUILD, "screens")
POWER_OFF = "504f4646"  # the power-off message's marker, "POFF"
BACKLIGHT = "34000200"  # message 52 with its 2-byte payload

# Keys drive the scenario as the screens would: F1 restarts (as the maintenance server's restart
# entry), F2 discards the recording, F3 switches the automatic power-off on with a short idle
# time, F4 is the start/stop key (once the default sensors are there). In the backlight scenario
# F3 and F4 choose brightness options and let the dimming time-out pass.
QML = r"""
import QtQuick 2.15

QtObject {
    property string scenario: "@SCENARIO@"

    property Connections power: Connections {
        target: systemStateManager
        function onLoadShutDownScreenSignal() {
            testHook.trace("shutdown screen reboot=" + systemStateManager.powerOffRebootOption)
        }
        function onPowerButtonOptionsEnabledChanged() {
            testHook.trace("menu " + systemStateManager.powerButtonOptionsEnabled)
        }
        function onDisplayEnableDisableChanged() {
            testHook.trace("display off " + systemStateManager.displayEnableDisable)
            displayGrab.name = systemStateManager.displayEnableDisable ? "display_off" : "display_on"
            displayGrab.target = testHook.mainWindow() // the next frame draws it
        }
        function onProgressUpdateChanged() {
            testHook.trace("progress " + systemStateManager.progressUpdate)
            if (systemStateManager.progressUpdate === 0.75)
                grab.target = testHook.mainWindow() // the next frame draws it
        }
    }

    // The main window as the shell shows it at three quarters: the first frame drawn after the
    // step, whenever it comes; one drawn only after the next step would say so.
    // A frame reported twice (a swap signal still queued when the target is cleared) is taken once.
    property Connections grab: Connections {
        target: null
        property bool taken: false
        function onFrameSwapped() {
            grab.target = null
            if (grab.taken)
                return
            grab.taken = true
            if (systemStateManager.progressUpdate !== 0.75)
                testHook.trace("grab late at " + systemStateManager.progressUpdate)
            else
                testHook.trace("grab " + testHook.grab("/run/screens/shutdown_" + scenario + ".png"))
        }
    }

    // The main window as the first frame after the display went off or on shows it.
    property Connections displayGrab: Connections {
        target: null
        property string name: ""
        function onFrameSwapped() {
            displayGrab.target = null
            if (!displayGrab.name)
                return
            var name = displayGrab.name
            displayGrab.name = ""
            testHook.trace("display grab " + name + " " + testHook.grab("/run/screens/" + name + ".png"))
        }
    }

    property Connections keys: Connections {
        target: keyPads
        function onPwrButtonOption(option) { testHook.trace("key option " + option) }
        function onOnF1Pressed() { systemStateManager.restartDevice() }
        function onOnF2Pressed() { measurementHandling.discardCurrentMeasurement() }
        function onOnF3Pressed() {
            if (scenario === "backlight") {
                backlightManager.backlightBrightnessOption = 2
                backlightManager.backlightBrightnessOption = 0
                testHook.trace("brightness " + backlightManager.brightnessString)
                return
            }
            systemStateManager.idleTime = 2
            systemStateManager.autoPowerOff = true
            testHook.trace("auto power-off " + systemStateManager.autoPowerOff + " " + systemStateManager.idleTimeString)
        }
        function onOnF4Pressed() {
            if (scenario === "backlight") {
                backlightManager.backlightBrightnessOption = 3
                backlightManager.timeoutTouchPress()
                testHook.trace("dimmed")
                return
            }
            startStop.running = true
        }
    }

    // The start/stop key once the default sensors deliver.
    property Timer startStop: Timer {
        interval: 100
        repeat: true
        onTriggered: {
            if (!testHook.calcInput("INA-4").id)
                return
            running = false
            measurementHandling.measurementComment = "typed before the battery ran empty"
            measurementHandling.measurementButtonPressed()
        }
    }

    property Connections measurement: Connections {
        target: measurementHandling
        function onMeasurementStateChanged() {
            testHook.trace("measurement state " + measurementHandling.measurementState)
            recorded.running = measurementHandling.measurementState === 2
        }
    }

    // Says once when every channel of the running recording holds points, however slowly the
    // simulated sensors deliver on a loaded machine.
    property Timer recorded: Timer {
        interval: 50
        repeat: true
        onTriggered: {
            if (testHook.recordedPoints() < 2)
                return
            running = false
            testHook.trace("recorded")
        }
    }

    property Connections popUps: Connections {
        target: popUpManager
        function onMessageChanged() {
            if (popUpManager.message)
                testHook.trace("popup " + popUpManager.message)
        }
    }

    Component.onCompleted: {
        var kept = systemStateManager.idleTime
        systemStateManager.idleTime = 3661
        testHook.trace("idle time " + systemStateManager.idleTimeString)
        systemStateManager.idleTime = kept
    }
}
"""


# The power key held until the power-off has begun: the program counts the five seconds from when
# its GUI thread takes the key-down frame, which a loaded machine delays by seconds; a key-up
# that comes then before the five seconds have passed ends the press as neither short nor long.
LONG_HOLD_MS = 30000


def png_pixels(path):
    """Width, height and a pixel getter (r, g, b) of an 8-bit RGB or RGBA PNG as Qt writes it."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    assert depth == 8 and colour in (2, 6), (depth, colour)
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, lambda x, y: tuple(rows[y][x * bpp:x * bpp + 3])


def cbor_items(data):
    """The top-level CBOR items of a byte string (the subset the measurement files use)."""
    pos = 0

    def item():
        nonlocal pos
        head = data[pos]
        pos += 1
        major, info = head >> 5, head & 31
        if major == 7:
            if info == 25:
                pos += 2
                return None
            if info == 26:
                pos += 4
                return struct.unpack(">f", data[pos - 4:pos])[0]
            if info == 27:
                pos += 8
                return struct.unpack(">d", data[pos - 8:pos])[0]
            return {20: False, 21: True, 22: None}.get(info)
        if info < 24:
            value = info
        else:
            size = 1 << (info - 24)
            value = int.from_bytes(data[pos:pos + size], "big")
            pos += size
        if major == 0:
            return value
        if major == 1:
            return -1 - value
        if major in (2, 3):
            raw = data[pos:pos + value]
            pos += value
            return raw.decode() if major == 3 else raw
        if major == 4:
            return [item() for _ in range(value)]
        if major == 5:
            return {item(): item() for _ in range(value)}
        return item()  # a tag: its content

    items = []
    while pos < len(data):
        items.append(item())
    return items


class PowerTest(unittest.TestCase):
    def start(self, scenario, seed=None):
        qml_dir = tempfile.TemporaryDirectory(prefix="qovii-power-")
        self.addCleanup(qml_dir.cleanup)
        qml = os.path.join(qml_dir.name, "power.qml")
        with open(qml, "w") as f:
            f.write(QML.replace("@SCENARIO@", scenario))
        os.makedirs(SCREENS, exist_ok=True)
        p = Program({"QOVII_TEST_QML": qml}, seed=seed)
        p.scenario = scenario
        self.addCleanup(p.close)
        self.assertIsNotNone(p.wait_for(lambda l: l == "trace: test-qml loaded", HUNG),
                             "\n".join(p.lines[-40:]))
        # Keys sent before the link is up would be lost: wait for the co-processor's first frame.
        self.assertIsNotNone(p.wait_for(lambda l: l.startswith("trace: frame "), HUNG),
                             "\n".join(p.lines[-40:]))
        control = connect(p)
        self.addCleanup(control.close)
        return p, control

    def wait(self, p, text, timeout=HUNG):
        line = p.wait_for(lambda l: l == "trace: test-qml " + text, timeout)
        self.assertIsNotNone(line, "%s not seen:\n%s" % (text, "\n".join(
            l for l in p.lines if "test-qml" in l)[-3000:]))

    def sent(self, control, prefix):
        """Payloads (hex) of the messages the program sent that start with prefix."""
        try:
            lines = control.command("history")
        except (OSError, ConnectionError):
            return None
        return [l.split()[3][len(prefix):] for l in lines if l.split()[3].startswith(prefix)]

    def power_off_reasons(self, p, control):
        """The power-off messages' reasons, read while the program still runs."""
        end = time.monotonic() + HUNG * TIME_SCALE
        while time.monotonic() < end and p.proc.poll() is None:
            reasons = self.sent(control, POWER_OFF)
            if reasons:
                return [int.from_bytes(bytes.fromhex(r), "little") for r in reasons]
            p.wait_for(lambda l: False, 0.1)
        self.fail("no power-off message before the program ended:\n" + "\n".join(p.lines[-30:]))

    def assert_shut_down(self, p, control, reason, code, reboot=False):
        self.wait(p, "shutdown screen reboot=%s" % ("true" if reboot else "false"))
        self.assertEqual(self.power_off_reasons(p, control), [reason])
        self.assertEqual(p.finish(), code)
        self.assertEqual(p.trace("test-qml progress "), ["0.25", "0.5", "0.75", "1"])
        self.assert_bar_at_three_quarters(p)
        commands = p.commands()
        self.assertEqual(commands.count("/bin/sync") >= 1, True)
        system = [c for c in commands if c.startswith(("/sbin/shutdown", "/sbin/reboot"))]
        expected = {0: [], 1: ["/sbin/shutdown -h now"], 2: ["/sbin/reboot"]}[code]
        self.assertEqual(system, expected)

    def assert_bar_at_three_quarters(self, p):
        """The shell's shutdown screen, grabbed at 0.75: its bar (486 pixels inside a 500 x 55
        frame below the middle) is filled three quarters of the way."""
        self.assertEqual(p.trace("test-qml grab "), ["true"])
        # Grabbed into the program's own root (tests side by side share build/screens), then
        # published there.
        name = "shutdown_%s.png" % p.scenario
        grabbed = os.path.join(p.root, "run", "screens", name)
        shutil.copy(grabbed, os.path.join(SCREENS, name))
        width, height, pixel = png_pixels(grabbed)
        self.assertEqual((width, height), (800, 480))
        left, y = (800 - 500) // 2 - 15 + 7, (480 - 55) // 2 + 150 + 27
        yellow = (0xff, 0xb8, 0x1c)
        self.assertEqual(pixel(left + 10, y), yellow)
        self.assertEqual(pixel(left + int(0.70 * 486), y), yellow)
        self.assertNotEqual(pixel(left + int(0.80 * 486), y), yellow)

    def test_power_key_without_and_with_charger(self):
        for charger, reason, code in ((0, 0, 1), (1, 1, 0)):
            with self.subTest(charger=charger):
                p, c = self.start("poweroff" if charger == 0 else "charger")
                self.assertEqual(p.trace("test-qml idle time "), ["01:01:01"])
                c.command("battery 7900 %d" % charger)
                c.command("key POWER %d" % LONG_HOLD_MS)
                self.assert_shut_down(p, c, reason, code)
                # The long press while held; its release during the power-off adds nothing.
                self.assertEqual(p.trace("test-qml key option "), ["1"])

    def test_restart(self):
        p, c = self.start("restart")
        c.command("key F1")
        self.assert_shut_down(p, c, 2, 2, reboot=True)

    def test_empty_battery_while_recording(self):
        p, c = self.start("battery")
        folder = os.path.join(p.root, "mnt/mntuser/data/Measurements")
        c.command("battery 7900 0")
        c.command("key F4")
        self.wait(p, "measurement state 2")
        # Every channel holds points before the battery runs empty.
        self.wait(p, "recorded")
        c.command("battery 5500 0")
        self.wait(p, "popup Battery empty. Saving the measurement automatically")
        self.assertEqual(self.power_off_reasons(p, c), [0])
        self.assertEqual(p.finish(), 1)
        self.assertIn("/sbin/shutdown -h now", p.commands())
        self.assertEqual(p.trace("test-qml progress "), ["0", "0.25", "0.5", "0.75", "1"])

        # The two error codes in their order, the saved measurement's message between them.
        with open(os.path.join(p.root, "mnt/mntuser/MessageLog/MessageLog.txt")) as f:
            codes = [l.split("code: ")[1].strip() for l in f if "code: " in l]
        errors = [c for c in codes if c.startswith("E-")]
        self.assertEqual(errors, ["E-04-002", "E-03-001"], codes)
        # The running recording was written internally, with an empty comment.
        data = [n for n in os.listdir(folder) if n.endswith(".dwco")]
        self.assertEqual(len(data), 1, os.listdir(folder))
        for name in (data[0], data[0] + ".preview"):
            with open(os.path.join(folder, name), "rb") as f:
                blocks = cbor_items(f.read())
            headers = [b[1] for b in blocks if isinstance(b, list) and b and b[0] == 2]
            self.assertEqual(len(headers), 1, name)
            self.assertEqual(headers[0]["comment"], "", name)
        self.assertGreater(len(blocks), 3)

    def test_automatic_power_off_waits_for_the_recording(self):
        p, c = self.start("idle")
        c.command("battery 7900 0")
        c.command("key F4")
        self.wait(p, "measurement state 2")
        c.command("key F3")
        self.wait(p, "auto power-off true 00:00:02")
        # Three idle times pass during the recording without a power-off.
        self.assertIsNone(p.wait_for(lambda l: "shutdown screen" in l, 7))
        self.assertIsNone(p.proc.poll())
        c.command("key F4")
        self.wait(p, "measurement state 0")
        c.command("key F2")
        # The idle time counts from the end of the recording.
        self.assert_shut_down(p, c, 0, 1)

    def test_backlight_frames_and_dimmed_power_off(self):
        p, c = self.start("backlight")
        c.command("battery 7900 0")
        c.command("key F3")
        self.wait(p, "brightness 0%")
        c.command("key POWER")
        self.wait(p, "menu true")
        c.command("key F3")
        self.wait(p, "display off true")
        # The desktop twin's window is dark as the instrument's screen, and lit again by the
        # power key.
        self.wait(p, "display grab display_off true")
        c.command("key POWER")
        self.wait(p, "display off false")  # back at the chosen level
        self.wait(p, "display grab display_on true")
        lit = {}
        for name in ("display_off", "display_on"):
            grabbed = os.path.join(p.root, "run", "screens", name + ".png")
            shutil.copy(grabbed, os.path.join(SCREENS, name + ".png"))
            width, height, pixel = png_pixels(grabbed)
            self.assertEqual((width, height), (800, 480))
            lit[name] = sum(1 for y in range(height) for x in range(width) if pixel(x, y) != (0, 0, 0))
        self.assertEqual(lit["display_off"], 0)
        self.assertGreater(lit["display_on"], 800 * 480 // 2)
        c.command("key F4")
        self.wait(p, "dimmed")
        end = time.monotonic() + HUNG * TIME_SCALE
        frames = []
        while time.monotonic() < end and len(frames) < 6:
            frames = self.sent(c, BACKLIGHT)
            p.wait_for(lambda l: False, 0.1)
        # 50 %, "0%" as 10, dark as 0, back to 10, 75 %, dimmed to 10.
        self.assertEqual(frames, ["3200", "0a00", "0000", "0a00", "4b00", "0a00"])
        c.command("key POWER %d" % LONG_HOLD_MS)
        self.assertEqual(self.power_off_reasons(p, c), [0])
        self.assertEqual(p.finish(), 1)
        with open(os.path.join(p.root, "cm33_fw/cm33_persistent_data.bin"), "rb") as f:
            block = f.read()
        self.assertEqual(len(block), 512)
        self.assertEqual(struct.unpack_from("<H", block, 16)[0], 10)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
