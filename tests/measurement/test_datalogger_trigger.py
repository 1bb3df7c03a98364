#!/usr/bin/env python3
"""Data-logger recordings with trigger and pre-trigger in the running program, on the simulated
sensors' slow waves: armed on an INA channel with the level typed in the unit the channel shows
(bar, psi, degrees Fahrenheit and Celsius), each waits for its slope, runs, ends after its
storage time and is saved. The saved file holds the pre-trigger points before the trigger, keeps
level and unit as typed, and the trigger channel crosses the level in the armed direction exactly
where the elapsed time at the trigger puts it. Without pre-trigger, every channel's points begin at
the trigger with values, the trigger channel's past the level."""
import os
import re
import signal
import struct
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import Program  # noqa: E402

QML = os.path.join(HERE, "datalogger_trigger.qml")
FOLDER = os.path.join("mnt", "mntuser", "data", "Measurements")


def cbor_item(data, pos):
    """One CBOR item at pos: (value, next position). Integers, byte and text strings, arrays,
    maps, booleans and floats: what a measurement file holds."""
    head = data[pos]
    major, info = head >> 5, head & 31
    pos += 1
    if major == 7:
        if info == 20:
            return False, pos
        if info == 21:
            return True, pos
        size, fmt = {25: (2, ">e"), 26: (4, ">f"), 27: (8, ">d")}[info]
        return struct.unpack(fmt, data[pos:pos + size])[0], pos + size
    if info < 24:
        value = info
    else:
        size = {24: 1, 25: 2, 26: 4, 27: 8}[info]
        value = int.from_bytes(data[pos:pos + size], "big")
        pos += size
    if major == 0:
        return value, pos
    if major == 1:
        return -1 - value, pos
    if major == 2:
        return data[pos:pos + value], pos + value
    if major == 3:
        return data[pos:pos + value].decode("utf-8"), pos + value
    if major == 4:
        items = []
        for _ in range(value):
            item, pos = cbor_item(data, pos)
            items.append(item)
        return items, pos
    if major == 5:
        entries = {}
        for _ in range(value):
            key, pos = cbor_item(data, pos)
            entries[key], pos = cbor_item(data, pos)
        return entries, pos
    raise ValueError("unexpected CBOR item %#x" % head)


def blocks(path):
    with open(path, "rb") as f:
        data = f.read()
    pos, out = 0, []
    while pos < len(data):
        item, pos = cbor_item(data, pos)
        out.append(item)
    return out


# The typed level in the sensor's unit, per unit shown.
TO_SENSOR = {"bar": lambda x: x, "psi": lambda x: x / 14.503773773020923,
             "\u00b0C": lambda x: x, "\u00b0F": lambda x: (x - 32) / 1.8}

RUNS = (("TRIG_RISE", 0, "bar"), ("TRIG_FALL", 1, "bar"), ("TRIG_PSI", 0, "psi"),
        ("TRIG_DEGF", 0, "\u00b0F"), ("TRIG_DEGC", 1, "\u00b0C"), ("TRIG_NOPRE", 0, "\u00b0F"))


def current_values(family, channel):
    """The current values of a channel's sample blocks in time order; None for a gap point."""
    out = []
    for b in sorted((b for b in family if b and b[0] == 4 and b[1] == channel), key=lambda b: b[2]):
        flag, values = b[4], b[5]
        fmt = "<f" if flag & 8 else "<h"
        step = 3 if flag & 3 == 2 else 1
        raw = [v[0] for v in struct.iter_unpack(fmt, values)][::step]
        out += [None if (v == 32767 if fmt == "<h" else v != v) else v for v in raw]
    return out


def seconds(text):
    h, m, s = (int(x) for x in text.split(":"))
    return 3600 * h + 60 * m + s


class DataLoggerTriggerTest(unittest.TestCase):
    def check_recording(self, path, channel, typed, unit, slope, elapsed):
        family = blocks(path)
        channels = {b[2]["name"]: b[1] for b in family if b and b[0] == 3}
        header = next(b[1] for b in family if b and b[0] == 2)
        self.assertEqual(header["methodType"], 2)
        params = header["parameters"]
        self.assertTrue(params["triggerEnable"])
        self.assertAlmostEqual(params["triggerChannelLevel"], typed, places=2)
        self.assertEqual(params["triggerChannelUnit"], unit)
        level = TO_SENSOR[unit](typed)
        # The pre-trigger the rings held: all 5 s, or what came since the start when the
        # trigger came sooner.
        held = params["pretriggerTime"]
        self.assertLessEqual(held, 5000000)
        if elapsed >= 5:
            self.assertEqual(held, 5000000)
        self.assertEqual(params["storageInterval"], 100000)
        self.assertTrue(params["recordMinMax"])
        samples = [b for b in family if b and b[0] == 4 and b[1] == channels[channel]]
        self.assertEqual(len(samples), 1)
        _, _, offset, period, flag, values = samples[0]
        self.assertEqual((offset, period, flag), (0, 100000, 2))
        triplets = list(struct.iter_unpack("<hhh", values))
        # 10 s of points, all with values; on a loaded machine the blocks of the last moments may
        # reach the program only after the recording has let go of its channels.
        self.assertGreaterEqual(len(triplets), 90)
        self.assertLessEqual(len(triplets), 100)
        current = [t[0] for t in triplets]
        # The oldest point of the pre-trigger ring may lie just before the channel's oldest kept
        # sample (the ring's edge): at most that one point is a gap, every later one has a value.
        self.assertNotIn(32767, current[1:])
        self.assertGreaterEqual(header["duration"], 100000 * len(triplets))
        self.assertLessEqual(header["duration"], 10000000)
        info = next(b[2] for b in family if b and b[0] == 3 and b[1] == channels[channel])
        low, high = info["minRange"], info["maxRange"]
        count = (level - low) / (high - low) * 40000.0 - 20000.0
        # The trigger's point: the held pre-trigger into the file, which the elapsed seconds
        # shown then agree with, and the crossing within a point of it.
        self.assertLessEqual(abs(held // 1000000 - min(elapsed, 5)), 1, (held, elapsed))
        first = last = held // 100000
        rising = [i for i in range(1, len(current)) if current[i - 1] < count <= current[i]]
        falling = [i for i in range(1, len(current)) if current[i - 1] > count >= current[i]]
        wanted, other = (rising, falling) if slope == 0 else (falling, rising)
        near = [i for i in wanted if first - 1 <= i <= last + 1]
        if not near and elapsed == 0:
            # Triggered within the first storage interval after arming: the crossing lies just
            # before the first point, which is past the level already.
            self.assertTrue(current[0] >= count if slope == 0 else current[0] <= count, current)
            return header
        self.assertEqual(len(near), 1, (slope, elapsed, count, current))
        self.assertFalse([i for i in other if first - 1 <= i <= last + 1], (slope, elapsed, current))
        return header

    def check_without_pretrigger(self, path, channel, typed, unit):
        family = blocks(path)
        channels = {b[2]["name"]: b[1] for b in family if b and b[0] == 3}
        header = next(b[1] for b in family if b and b[0] == 2)
        params = header["parameters"]
        self.assertTrue(params["triggerEnable"])
        self.assertEqual(params["pretriggerTime"], 0)
        self.assertEqual(params["storageInterval"], 1000)
        self.assertGreater(len(channels), 1, channels)
        # The sensors stream on: from the trigger on every channel has a value at every point,
        # the blocks that were on their way while the trigger reached the recorder included.
        for name, position in channels.items():
            current = current_values(family, position)
            self.assertGreaterEqual(len(current), 9000, name)
            self.assertTrue(None not in current[:1000], (name, current[:60]))
        info = next(b[2] for b in family if b and b[0] == 3 and b[1] == channels[channel])
        low, high = info["minRange"], info["maxRange"]
        count = (TO_SENSOR[unit](typed) - low) / (high - low) * 40000.0 - 20000.0
        # Rising: the first point follows the block that crossed, within the sensor's noise.
        self.assertGreater(current_values(family, channels[channel])[0], count - 200)

    def test_rising_and_falling_trigger_in_each_unit(self):
        # The first save is held once its files are in place, before the engine lets go of the
        # recording: the next run is armed only once the configuration is no longer held.
        holds = tempfile.TemporaryDirectory(prefix="qovii-holds-")
        self.addCleanup(holds.cleanup)
        hold = os.path.join(holds.name, "save-written")
        open(hold, "w").close()
        p = Program({"QOVII_TEST_QML": QML, "QOVII_TEST_HOLD": holds.name})
        try:
            typed = {}
            for index, (name, slope, unit) in enumerate(RUNS):
                with self.subTest(name=name, unit=unit):
                    armed = p.wait_for(lambda l: l.startswith("trace: test-qml trigger armed name=%s " % name)
                                       or l.startswith("trace: test-qml error"), timeout=90)
                    self.assertIsNotNone(armed, "\n".join(l for l in p.lines if "frame 16" not in l)[-4000:])
                    fields = dict(f.split("=", 1) for f in armed.split()[4:])
                    self.assertEqual(fields["state"], "1", armed)  # waiting for the trigger
                    self.assertEqual((int(fields["slope"]), fields["unit"]), (slope, unit), armed)
                    typed[name] = float(fields["level"])
                    if name == "TRIG_DEGC":
                        # Switched from degrees Fahrenheit, the level before means the same.
                        switched = p.wait_for(lambda l: l.startswith("trace: test-qml trigger switched name=%s " % name))
                        shown = dict(f.split("=", 1) for f in switched.split()[4:])
                        self.assertEqual(shown["unit"], unit, switched)
                        self.assertAlmostEqual(float(shown["level"].replace(",", ".")),
                                               TO_SENSOR["\u00b0F"](typed["TRIG_DEGF"]), places=1)
                    # A whole wave passes within 20 s: a trigger that has not come by then never will.
                    running = p.wait_for(lambda l: l.startswith("trace: test-qml trigger running name=%s " % name),
                                         timeout=60)
                    self.assertIsNotNone(running, "no trigger: " + armed)
                    elapsed = seconds(running.split("time=")[1])
                    self.assertLessEqual(elapsed, 5)
                    if os.path.exists(hold):
                        # Written and readable, still held: the script waits (or arms the next
                        # run, refused, which the next run's state tells).
                        after = "trace: test-qml trigger armed name=%s " % RUNS[index + 1][0]
                        waited = p.wait_for(lambda l: l == "trace: test-qml trigger held name=%s" % name
                                            or l.startswith(after), timeout=90)
                        self.assertIsNotNone(waited, "\n".join(p.lines[-20:]))
                        os.remove(hold)
                    saved = p.wait_for(lambda l: l.startswith("trace: test-qml trigger saved name=%s " % name),
                                       timeout=90)
                    self.assertIsNotNone(saved, "\n".join(p.lines[-20:]))
                    self.assertIn("checksum=ok", saved)
                    path = os.path.join(p.root, FOLDER, name + ".dwco")
                    if name == "TRIG_NOPRE":
                        self.assertEqual(elapsed, 0)
                        self.check_without_pretrigger(path, fields["channel"], float(fields["level"]), unit)
                    else:
                        self.check_recording(path, fields["channel"], float(fields["level"]), unit, slope,
                                             elapsed)
            p.proc.send_signal(signal.SIGINT)
            self.assertEqual(p.finish(), 0)
        finally:
            p.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
