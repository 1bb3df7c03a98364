#!/usr/bin/env python3
"""An online measurement client written from docs/pclink.md alone ("Online measurement",
"Telegrams", "Idle drop"), against the whole program running offscreen with the simulated
co-processor's default sensors: the header, the start, data blocks turned into values, which are
compared with the values the instrument shows on its channel tiles (reported by its trace), and
the stop. The instrument shows pressures in MPa: the values come in their quantity's unit and are
turned into the unit the header's "customUnit" names before they are compared. Nothing here comes from the other tests: where this client and the program disagree,
the docs are wrong."""
import json
import os
import queue
import random
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

# The simulated co-processor's control socket (a tool of the desktop twin, not of the PC link).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from test_cm33_startup import Cm33Control  # noqa: E402

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
PROGRAM = os.path.join(BUILD, "src", "QOVII_Linux_App")
# A bound for what the program does on its own (its start, a full swing of the simulated values
# on a busy machine); each wait ends at its event.
HUNG = 180.0
INTERVAL_MS = 100

ACK, NOT_NOW, UNKNOWN = 0xC006, 0xC003, 0xC005
REPLIES = range(0xC000, 0xC007)


class LinkClosed(Exception):
    pass


# --- CBOR (RFC 8949), as much as the header uses ---------------------------------------------

def cbor_decode(data):
    value, end = cbor_item(data, 0)
    assert end == len(data), "bytes after the header's map"
    return value


def cbor_item(data, pos):
    initial = data[pos]
    major, info = initial >> 5, initial & 0x1F
    pos += 1
    if major == 7:
        if info == 20:
            return False, pos
        if info == 21:
            return True, pos
        if info == 22:
            return None, pos
        if info == 25:
            return struct.unpack(">e", data[pos:pos + 2])[0], pos + 2
        if info == 26:
            return struct.unpack(">f", data[pos:pos + 4])[0], pos + 4
        if info == 27:
            return struct.unpack(">d", data[pos:pos + 8])[0], pos + 8
        raise ValueError("CBOR simple value %d" % info)
    if info < 24:
        argument = info
    elif info in (24, 25, 26, 27):
        size = 1 << (info - 24)
        argument = int.from_bytes(data[pos:pos + size], "big")
        pos += size
    else:
        raise ValueError("CBOR length form %d" % info)
    if major == 0:
        return argument, pos
    if major == 1:
        return -1 - argument, pos
    if major in (2, 3):
        raw = data[pos:pos + argument]
        return (raw if major == 2 else raw.decode("utf-8")), pos + argument
    if major == 4:
        items = []
        for _ in range(argument):
            item, pos = cbor_item(data, pos)
            items.append(item)
        return items, pos
    if major == 5:
        entries = {}
        for _ in range(argument):
            key, pos = cbor_item(data, pos)
            entries[key], pos = cbor_item(data, pos)
        return entries, pos
    raise ValueError("CBOR major type %d" % major)


# --- the link ---------------------------------------------------------------------------------

class OnlineLink:
    """One TCP connection. Telegrams: u16 code, u16 payload length, payload, little-endian. While
    blocks come, replies and blocks are told apart by their codes."""

    def __init__(self, port):
        end = time.monotonic() + HUNG
        while True:
            self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.sock.settimeout(HUNG)
            try:
                self.sock.connect(("127.0.0.1", port))
                if self.sock.getsockname() == self.sock.getpeername():
                    raise ConnectionRefusedError("connected to itself: nobody listens yet")
                self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                self.send(20)
                if self.receive() == (ACK, struct.pack("<i", 0)):
                    break
            except (OSError, LinkClosed):
                pass
            self.sock.close()
            if time.monotonic() > end:
                raise AssertionError("the PC link did not serve within %d s" % HUNG)
            time.sleep(0.2)
        self.replies = []  # (code, value) that came while blocks were read
        self.blocks = []  # (arrival time, block bytes)
        self.pending_block = None  # (size, bytes so far) of a block in telegrams 25 and 32

    def close(self):
        self.sock.close()

    def send(self, code, payload=b""):
        self.sock.sendall(struct.pack("<HH", code, len(payload)) + payload)

    def receive_bytes(self, size):
        out = b""
        while len(out) < size:
            chunk = self.sock.recv(size - len(out))
            if not chunk:
                raise LinkClosed("closed after %d of %d bytes" % (len(out), size))
            out += chunk
        return out

    def receive(self):
        code, length = struct.unpack("<HH", self.receive_bytes(4))
        return code, self.receive_bytes(length)

    def receive_sorted(self):
        """One telegram: a data block's part is collected; a reply is returned as (code, value),
        anything else as (code, payload)."""
        code, payload = self.receive()
        if code == 25:
            assert self.pending_block is None, "a block began inside another"
            size, status = struct.unpack("<II", payload[:8])
            assert status & ~1 == 0, "status word %#x" % status
            self.pending_block = (size, payload[8:])
        elif code == 32:
            assert self.pending_block is not None, "telegram 32 without a block"
            self.pending_block = (self.pending_block[0], self.pending_block[1] + payload)
        else:
            assert self.pending_block is None, "telegram %#x inside a block" % code
            if code in REPLIES:
                assert len(payload) == 4, (hex(code), payload)
                return code, struct.unpack("<i", payload)[0]
            return code, payload
        size, data = self.pending_block
        assert len(data) <= size, (len(data), size)
        if len(data) == size:
            self.blocks.append((time.monotonic(), data))
            self.pending_block = None
        return None

    def command(self, code, payload=b""):
        """A command answered by one reply; blocks that come meanwhile are kept."""
        self.send(code, payload)
        while True:
            got = self.receive_sorted()
            if got is not None:
                return got

    def transfer(self, first, following):
        """A transfer: the first telegram holds the u32 total and the first bytes, continuations
        the rest. A reply in its place is returned as (code, value)."""
        code, payload = self.receive()
        if code != first:
            assert code in REPLIES and len(payload) == 4, (hex(code), payload)
            return code, struct.unpack("<i", payload)[0]
        total = struct.unpack("<I", payload[:4])[0]
        data = payload[4:]
        while len(data) < total:
            code, payload = self.receive()
            assert code == following, hex(code)
            data += payload
        assert len(data) == total, (len(data), total)
        return data


def parse_block(data):
    """A data block: (channel, data type, first point's time in ms, minima, maxima, currents)."""
    channel, kind, size, first = struct.unpack("<HHHQ", data[:14])
    assert kind in (0, 1, 6), kind
    fmt, width = ("<f", 4) if kind == 6 else ("<h", 2)
    assert size == len(data) - 14 and size % (3 * width) == 0, (size, len(data), kind)
    n = size // (3 * width)
    assert 1 <= n <= 5000, n
    values = [struct.unpack_from(fmt, data, 14 + i * width)[0] for i in range(3 * n)]
    return channel, kind, first, values[:n], values[n:2 * n], values[2 * n:]


def to_value(raw, kind, entry):
    """A block's number as a value in the channel's unit; None for a gap, or over or under the
    range (the instrument shows the range's end)."""
    if kind == 6:
        return None if raw != raw else raw
    if raw in (32767, -32768) or raw > 21999 or raw < -21999:
        return None
    low, high = entry["minRange"], entry["maxRange"]
    return (high - low) * (raw + 20000) / 40000 + low


# "Units": the unit the values of a quantity come in, and the shown units the device settings offer,
# as functions of a value in the former.
PSI_PER_BAR = 100 / 6.894757293168361
LITRES_PER_GALLON = 3.785411784
SHOWN = {
    2: ("bar", {"bar": lambda v: v, "MPa": lambda v: v / 10, "kPa": lambda v: v * 100,
                "psi": lambda v: v * PSI_PER_BAR, "mbar": lambda v: v * 1000}),
    3: ("\u00b0C", {"\u00b0C": lambda v: v, "\u00b0F": lambda v: v * 1.8 + 32, "\u00b0K": lambda v: v + 273.15}),
    4: ("L/min", {"L/min": lambda v: v, "G/min": lambda v: v / LITRES_PER_GALLON, "cm3/min": lambda v: v * 1000}),
    6: ("1/min", {"1/min": lambda v: v, "rpm": lambda v: v}),
    9: ("L", {"L": lambda v: v, "gal": lambda v: v / LITRES_PER_GALLON, "cm3": lambda v: v * 1000}),
    10: ("kW", {"kW": lambda v: v, "HP": lambda v: v / 0.745699872}),
}


def shown_unit(value, entry):
    """A value of the channel in the unit the instrument shows ("customUnit")."""
    quantity = SHOWN.get(entry["quantity"])
    if quantity is None:
        return value  # the values come in the unit "customUnit" names
    return quantity[1][entry["customUnit"]](value)


def unused_port():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low, high = (int(x) for x in f.read().split())
    except (OSError, ValueError):
        low, high = 32768, 60999
    ports = [p for p in range(1024, 65536) if not low <= p <= high]
    for _ in range(200):
        port = random.choice(ports)
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
                return port
            except OSError:
                continue
    raise AssertionError("no free port")


class OnlineClientTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="qovii-onlineclient-")
        subprocess.run(["bash", os.path.join(SOURCE, "scripts", "seed-device-root.sh"), cls.root, BUILD],
                       check=True, stdout=subprocess.DEVNULL)
        # Pressures shown in MPa (the settings' second pressure unit), not in the unit they come in.
        settings = os.path.join(cls.root, "opt", "QOVII_Linux_App", "bin", "PersistentSettings.json")
        with open(settings, encoding="utf-8") as f:
            chosen = json.load(f)
        chosen["Global Units"]["Global Unit Pressure"] = "1"
        with open(settings, "w", encoding="utf-8") as f:
            json.dump(chosen, f, indent=4)
        cls.port = unused_port()
        # The trace reports the values the channel tiles show, twice a second.
        env = dict(os.environ, QOVII_ROOT=cls.root, QOVII_PLATFORM="sim", QT_QPA_PLATFORM="offscreen",
                   QT_QUICK_BACKEND="software", QOVII_PCLINK_PORT=str(cls.port),
                   QOVII_MAINTENANCE_PORT=str(unused_port()), QOVII_TRACE="1", QOVII_TRACE_CHANNELS="1")
        cls.errors = tempfile.TemporaryFile()
        cls.program = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.PIPE, stderr=cls.errors,
                                       text=True, errors="replace")
        cls.shown = queue.Queue()  # (time, {channel name: value text}) of every report

        def read():
            for line in cls.program.stdout:
                if line.startswith("trace: channels "):
                    rows = line[len("trace: channels "):].strip().split("|")
                    cls.shown.put((time.monotonic(), dict(r.split("=", 1) for r in rows if "=" in r)))
        cls.reader = threading.Thread(target=read, daemon=True)
        cls.reader.start()

    @classmethod
    def tearDownClass(cls):
        cls.program.terminate()
        try:
            cls.program.wait(HUNG)
        except subprocess.TimeoutExpired:
            cls.program.kill()
            cls.program.wait()
        cls.reader.join(HUNG)
        cls.errors.close()
        shutil.rmtree(cls.root, ignore_errors=True)

    def next_report(self, deadline):
        try:
            return self.shown.get(timeout=max(0.0, deadline - time.monotonic()))
        except queue.Empty:
            self.fail("the instrument reported no channel values")

    def connect_and_read_header(self):
        """A link in mode "download" and the header's channels by "chandle"."""
        link = OnlineLink(self.port)
        self.addCleanup(link.close)
        self.assertEqual(link.command(2), (ACK, 0))
        link.send(9, b"MEM:")
        header = link.transfer(23, 24)
        self.assertIsInstance(header, bytes, header)
        return link, {c["chandle"]: c for c in cbor_decode(header)["channels"]}

    def test_blocks_are_the_values_the_instrument_shows(self):
        # Channels that show numbers: the sensors are up.
        deadline = time.monotonic() + HUNG
        while True:
            _, report = self.next_report(deadline)
            if sum(1 for v in report.values() if number(v) is not None) >= 4:
                break

        link, channels = self.connect_and_read_header()
        self.assertGreaterEqual(len(channels), 4)
        pressures = [c for c in channels.values() if c["quantity"] == 2]
        self.assertTrue(pressures, "no pressure channel among %s" % [c["name"] for c in channels.values()])
        self.assertEqual({c["customUnit"] for c in pressures}, {"MPa"})

        self.assertEqual(link.command(1, struct.pack("<II", 0, INTERVAL_MS)), (ACK, INTERVAL_MS))
        # Out of link mode "download" now: no header, no file.
        self.assertEqual(link.command(9, b"MEM:"), (UNKNOWN, 0))

        # Blocks, with a 20 every second, until each channel's values have swung as far as the
        # instrument showed them meanwhile (or further than the range the tiles showed).
        points = {}  # channel: [(minimum, maximum, current)] as values
        times = {}  # channel: time of its next point, in ms
        blocks = {}  # channel: blocks received
        shown = {}  # channel: [shown values]
        since_first_block = False
        kept_alive, unanswered = time.monotonic(), 0
        deadline = time.monotonic() + HUNG
        while True:
            if time.monotonic() - kept_alive >= 1.0:
                link.send(20)
                kept_alive, unanswered = time.monotonic(), unanswered + 1
            # A telegram once its first byte is there; meanwhile the next keep-alive is due.
            readable, _, _ = select.select([link.sock], [], [], max(0.0, kept_alive + 1.0 - time.monotonic()))
            got = link.receive_sorted() if readable else None
            if got is not None:
                self.assertEqual(got, (ACK, 0))
                unanswered -= 1
            while link.blocks:
                _, data = link.blocks.pop(0)
                channel, kind, first, minima, maxima, currents = parse_block(data)
                self.assertIn(channel, channels)
                if channel in times:  # blocks of a channel follow each other without a hole
                    self.assertEqual(first, times[channel])
                times[channel] = first + INTERVAL_MS * len(currents)
                blocks[channel] = blocks.get(channel, 0) + 1
                for raw in zip(minima, maxima, currents):
                    triple = tuple(to_value(r, kind, channels[channel]) for r in raw)
                    if None not in triple:
                        self.assertLessEqual(triple[0], triple[1], (channels[channel]["name"], raw))
                        points.setdefault(channel, []).append(triple)
                since_first_block = True
            while not self.shown.empty():
                _, report = self.shown.get()
                if not since_first_block:
                    continue
                for channel, entry in channels.items():
                    value = number(report.get(entry["name"], ""))
                    if value is not None:
                        shown.setdefault(channel, []).append(value)
            compared = [c for c in channels if blocks.get(c, 0) >= 3 and points.get(c) and shown.get(c)]
            verdicts = {c: self.agreement(channels[c], points[c], shown[c]) for c in compared}
            if len(compared) >= 4 and all(v is None for v in verdicts.values()):
                break
            if time.monotonic() > deadline:
                self.fail("blocks and the instrument disagree: %s"
                          % {channels[c]["name"]: v for c, v in verdicts.items()})

        # The stop: answered after the keep-alives still on their way, and no block after it.
        link.send(37)
        while unanswered >= 0:
            got = link.receive_sorted()
            if got is not None:
                self.assertEqual(got, (ACK, 0))
                unanswered -= 1
        self.assertIsNone(link.pending_block, "an answer inside a block")
        link.blocks.clear()
        self.assertEqual(link.command(20), (ACK, 0))
        self.assertEqual(link.blocks, [], "a block after the answer to 37")
        self.assertEqual(link.command(5), (ACK, 0))

    def test_unplugged_sensor_just_stops_its_blocks(self):
        link, channels = self.connect_and_read_header()
        # INA-4, the simulated co-processor's sensor 0 (see the desktop twin's docs).
        unplugged = {c for c, entry in channels.items() if entry["name"].startswith("INA-4")}
        others = set(channels) - unplugged
        self.assertTrue(unplugged and others, [e["name"] for e in channels.values()])
        # A 1 right after the previous measurement's end may come while it is still stopping.
        deadline = time.monotonic() + HUNG
        while link.command(1, struct.pack("<II", 0, INTERVAL_MS)) != (ACK, INTERVAL_MS):
            self.assertLess(time.monotonic(), deadline, "no new online measurement")
            time.sleep(0.2)

        counts = {}
        kept_alive = [time.monotonic()]

        def read_until(enough):
            """Blocks, with a 20 every second, until enough(counts) holds."""
            deadline = time.monotonic() + HUNG
            while not enough(counts):
                self.assertLess(time.monotonic(), deadline, "blocks so far: %s" % counts)
                if time.monotonic() - kept_alive[0] >= 1.0:
                    self.assertEqual(link.command(20), (ACK, 0))
                    kept_alive[0] = time.monotonic()
                readable, _, _ = select.select([link.sock], [], [], 0.5)
                got = link.receive_sorted() if readable else None
                if got is not None:
                    self.assertEqual(got, (ACK, 0))
                while link.blocks:
                    channel = parse_block(link.blocks.pop(0)[1])[0]
                    counts[channel] = counts.get(channel, 0) + 1

        read_until(lambda n: all(n.get(c, 0) >= 2 for c in channels))
        control = Cm33Control(os.path.join(self.root, "run", "cm33.sock"))
        self.addCleanup(control.close)
        control.command("unplug 0")
        before = dict(counts)
        # Its blocks already on their way may still come; after that none, while the others go on.
        read_until(lambda n: all(n[c] >= before[c] + 3 for c in others))
        stopped = dict(counts)
        read_until(lambda n: all(n[c] >= stopped[c] + 10 for c in others))
        self.assertEqual({c: counts[c] for c in unplugged}, {c: stopped[c] for c in unplugged},
                         "blocks of the unplugged sensor's channels went on")
        # The measurement runs on until the stop, which is answered as ever.
        self.assertEqual(link.command(37), (ACK, 0))
        link.blocks.clear()
        self.assertEqual(link.command(5), (ACK, 0))

    @staticmethod
    def agreement(entry, points, shown):
        """None when the blocks' values and the shown ones span the same values: the extremes
        agree within the tiles' rounding and 1 % of the range; else what differs."""
        low = shown_unit(min(p[0] for p in points), entry)
        high = shown_unit(max(p[1] for p in points), entry)
        span = abs(shown_unit(entry["maxRange"], entry) - shown_unit(entry["minRange"], entry))
        tolerance = 0.01 * span + 10 ** -entry["decimalPlaces"]
        shown_low, shown_high = min(shown), max(shown)
        if abs(low - shown_low) <= tolerance and abs(high - shown_high) <= tolerance:
            return None
        return "blocks %.4g..%.4g, shown %.4g..%.4g %s" % (low, high, shown_low, shown_high, entry["customUnit"])


def number(text):
    """A value as the tiles show it ("12,34" or "12.34"); None for anything else."""
    try:
        return float(text.strip().replace(",", "."))
    except ValueError:
        return None


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
