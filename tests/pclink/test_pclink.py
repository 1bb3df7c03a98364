#!/usr/bin/env python3
"""The PC link as the PC program talks to it: a TCP client on 127.0.0.1 against the whole program
running offscreen on a fresh device root (telegram framing, replies, device information, the
file listing, the clock, one PC at a time, the inactivity drop)."""
import json
import os
import socket
import struct
import sys
import time
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import TIME_SCALE, Program, free_port, write  # noqa: E402

SETTINGS = "mnt/mntuser/config/PersistentSettings.json"
FACTORY_SETTINGS = "opt/QOVII_Linux_App/bin/PersistentSettings.json"
DATA = "/mnt/mntuser/data"
# How long a request that must stay unanswered is watched.
QUIET = 1.0
SO_RCVBUFFORCE = getattr(socket, "SO_RCVBUFFORCE", 33)  # Linux
TIMEOUT = 60.0 * TIME_SCALE  # generous: the program starts slowly on a busy machine
EMPTY_LISTING = ("<root>\n"
                 " <DeviceMemory>\n"
                 "  <Templates/>\n"
                 "  <Measurements/>\n"
                 "  <Media/>\n"
                 " </DeviceMemory>\n"
                 "</root>\n")


def telegram(code, payload=b""):
    return struct.pack("<HH", code, len(payload)) + payload


def u32(value):
    return struct.pack("<I", value)


def reply(code, value=0):
    return struct.pack("<HHi", code, 4, value)


def auto_sync_on(root):
    """The user's settings: the factory copy with the clock taken from the PC."""
    with open(os.path.join(root, FACTORY_SETTINGS)) as f:
        settings = json.load(f)
    settings["Time Settings"][" AutoSync"] = "1"
    with open(os.path.join(root, SETTINGS), "w") as f:
        json.dump(settings, f, indent=4)


class Pc:
    """One TCP connection of the PC program."""

    def __init__(self, port, served=True, receive_buffer=None):
        """served: connects until the instrument serves this PC (it closes a connection at once
        while it still serves the previous one) and the link answers a command 20.
        receive_buffer: the socket's receive buffer in bytes (a PC that reads little, or one
        whose system takes a whole transfer in while the test itself is held up); beyond the
        system's limit where the test may (as root)."""
        end = time.monotonic() + TIMEOUT
        while True:  # the link listens once the program's post-GUI step has run
            self.sock = None
            try:
                self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                if receive_buffer:  # before the connection: the window never grows beyond it
                    try:
                        self.sock.setsockopt(socket.SOL_SOCKET, SO_RCVBUFFORCE, receive_buffer)
                    except PermissionError:
                        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
                self.sock.settimeout(TIMEOUT)
                self.sock.connect(("127.0.0.1", port))
                if self.sock.getsockname() == self.sock.getpeername():
                    raise OSError("connected to itself: nobody listens yet")
                self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                if served:
                    self.send(telegram(20))
                    if self.read_exactly(8) != reply(0xC006):
                        raise AssertionError("no acknowledgement of command 20")
                return
            except (OSError, EOFError):
                if self.sock:
                    self.sock.close()
                if time.monotonic() > end:
                    raise
                time.sleep(0.1)

    def send(self, data):
        self.sock.sendall(data)

    def read_exactly(self, size, timeout=TIMEOUT):
        self.sock.settimeout(timeout)
        out = b""
        while len(out) < size:
            chunk = self.sock.recv(size - len(out))
            if not chunk:
                raise EOFError("closed after %r" % out)
            out += chunk
        return out

    def read_telegram(self):
        code, length = struct.unpack("<HH", self.read_exactly(4))
        return code, self.read_exactly(length) if length else b""

    def silent(self):
        """Nothing arrives within QUIET (the connection may stay open)."""
        self.sock.settimeout(QUIET)
        try:
            data = self.sock.recv(1)
        except socket.timeout:
            return True
        return data == b""

    def closed_within(self, timeout):
        self.sock.settimeout(timeout)
        try:
            while self.sock.recv(4096):
                pass
            return True
        except (socket.timeout, ConnectionResetError):
            return False

    def listing(self):
        self.send(telegram(6, b"MEM:listing"))
        code, payload = self.read_telegram()
        assert code == 7, code
        total = struct.unpack("<I", payload[:4])[0]
        text = payload[4:]
        while len(text) < total:
            code, payload = self.read_telegram()
            assert code == 8, code
            text += payload
        return text.decode("utf-8")

    def close(self):
        self.sock.close()


class PcLinkTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.port = free_port()
        cls.program = Program({"QOVII_PCLINK_PORT": str(cls.port)}, prepare=auto_sync_on)

    @classmethod
    def tearDownClass(cls):
        cls.program.close()

    def pc(self, served=True):
        pc = Pc(self.port, served)
        self.addCleanup(pc.close)
        return pc

    def test_replies_and_device_information(self):
        pc = self.pc()
        cases = [
            (telegram(20), reply(0xC006)),
            (telegram(21), reply(0xC001)),
            (telegram(4), reply(0xC005) + reply(0xC006)),
            (telegram(22, u32(2)), telegram(23, b"\x04\x00\x00\x00")),
            (telegram(22, u32(12)), reply(0xC001)),
            (telegram(22, u32(1)), telegram(23, b"123")),  # the serial of the settings
            (telegram(22, u32(17)), telegram(23, b"1.0.0")),
            (telegram(37), reply(0xC003)),
            (telegram(0x1234), reply(0xC005)),
        ]
        for request, expected in cases:
            with self.subTest(request=request.hex()):
                pc.send(request)
                self.assertEqual(pc.read_exactly(len(expected)).hex(), expected.hex())
        # Item 5 gets no answer at all: the next command's reply comes first.
        pc.send(telegram(22, u32(5)) + telegram(21))
        self.assertEqual(pc.read_exactly(8), reply(0xC001))
        self.assertTrue(pc.silent())

    def test_framing(self):
        pc = self.pc()
        pc.send(telegram(20) + telegram(21))
        self.assertEqual(pc.read_exactly(16), reply(0xC006) + reply(0xC001))
        request = telegram(22, u32(2))
        for cut in (1, 2, 3):
            with self.subTest(cut=cut):
                pc.send(request[:cut])
                self.assertTrue(pc.silent(), "answered a part of a header")
                pc.send(request[cut:])
                self.assertEqual(pc.read_exactly(8), telegram(23, b"\x04\x00\x00\x00"))
                self.assertTrue(pc.silent())

    def test_empty_listing(self):
        self.assertEqual(self.pc().listing(), EMPTY_LISTING)

    def test_clock_from_the_pc(self):
        pc = self.pc()
        for text in (b"2025-03-14 10:20:30", b"-s 2020-01-01", b"2025-03-15 11:00", b"now"):
            pc.send(telegram(36, text))
            self.assertEqual(pc.read_exactly(8), reply(0xC006))
        wanted = 'timedatectl set-time "2025-03-15 11:00"'
        end = time.monotonic() + TIMEOUT
        while wanted not in self.program.commands() and time.monotonic() < end:
            time.sleep(0.1)
        clock = [c for c in self.program.commands() if c.startswith("timedatectl")]
        self.assertEqual(clock, ['timedatectl set-time "2025-03-14 10:20:30"', wanted])

    def test_online_start_stop_and_discard(self):
        pc = self.pc()
        pc.send(telegram(1, u32(0) + u32(500)))
        self.assertEqual(pc.read_exactly(8), reply(0xC006, 500))
        # Online packets may come between the replies (the first may be out before the second
        # start is answered): they are skipped here.
        for request, expected in ((telegram(1, u32(0) + u32(500)), reply(0xC003)),
                                  (telegram(37), reply(0xC006)), (telegram(5), reply(0xC006))):
            pc.send(request)
            while True:
                code, payload = pc.read_telegram()
                if code not in (25, 32):
                    break
            self.assertEqual(struct.pack("<HH", code, len(payload)) + payload, expected)

    def test_one_pc_at_a_time(self):
        first = self.pc()
        first.send(telegram(20))
        self.assertEqual(first.read_exactly(8), reply(0xC006))
        second = self.pc(served=False)
        self.assertTrue(second.closed_within(TIMEOUT), "a second PC was kept open")
        first.send(telegram(21))
        self.assertEqual(first.read_exactly(8), reply(0xC001))

    def test_inactivity(self):
        kept = self.pc()
        for _ in range(4):  # 8 s of telegrams every 2 s: longer than one silence may last
            kept.send(telegram(20))
            self.assertEqual(kept.read_exactly(8), reply(0xC006))
            time.sleep(2)
        kept.close()
        silent = self.pc()  # served: its acknowledged command 20 is the last data it sends
        start = time.monotonic()
        self.assertTrue(silent.closed_within(TIMEOUT))
        # 3 to 6 s on an idle machine; the limit leaves room for a loaded one.
        self.assertGreater(time.monotonic() - start, 2.5)
        self.assertLess(time.monotonic() - start, 12)


class PcLinkListingTest(unittest.TestCase):
    def test_listing_of_stored_files(self):
        def prepare(root):
            write(root, DATA + "/Templates/Pumpe_A.dwct", "t" * 3000)
            for suffix in ("dwco", "dwco.index", "dwco.preview", "dwco.preview.index"):
                write(root, DATA + "/Measurements/Druckprobe." + suffix, "m" * 12000)
            write(root, DATA + "/Media/Screenshot_3.png", "p" * 245000)
            write(root, DATA + "/Media/A & \"B\".jpeg", "j" * 10)

        port = free_port()
        program = Program({"QOVII_PCLINK_PORT": str(port)}, prepare=prepare)
        self.addCleanup(program.close)
        pc = Pc(port)
        self.addCleanup(pc.close)
        text = pc.listing()
        self.assertFalse(text.startswith("<?xml") or text.startswith("<!DOCTYPE"), text)
        root = ET.fromstring(text)
        self.assertEqual([e.tag for e in root], ["DeviceMemory"])
        memory = root[0]
        self.assertEqual([e.tag for e in memory], ["Templates", "Measurements", "Media"])
        today = time.strftime("%d.%m.%Y")
        methods = {"Start/Stop", "DataLogger", "InvalidValue"}

        (template,) = memory.find("Templates")
        self.assertEqual(template.get("Name"), "Pumpe_A.dwct")
        self.assertIn(template.get("Method"), methods)
        self.assertEqual((template.get("Date"), template.get("Size")), (today, "3 KB "))

        (measurement,) = memory.find("Measurements")
        self.assertEqual(measurement.get("Name"), "Druckprobe.dwco")
        self.assertEqual((measurement.get("Date"), measurement.get("Size")), (today, "12 KB "))
        self.assertIn("Method", measurement.attrib)

        media = {m.get("Name"): m.attrib for m in memory.find("Media")}
        self.assertEqual(media["Screenshot_3.png"],
                         {"Name": "Screenshot_3.png", "Method": "PNG", "Date": today,
                          "Size": "245 KB "})
        self.assertEqual(media["A & \"B\".jpeg"]["Method"], "JPEG")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
