#!/usr/bin/env python3
"""A maintenance client written from docs/maintenance.md alone, against the whole program running
offscreen on a fresh device root: settings read and written, a file of the maintenance folder
opened, written, read back byte-equal and closed; a write the full storage refuses and the handle
after it; half-precision floats; an AUX range turned round; the channel summaries; a firmware
update started before and after one was found, and on a low battery; what row reads give and
leave out and what a row write does; the Wi-Fi texts written back as read; the trigger channel,
which no write clears; the formats of 0x3003 and of the summaries' fields. Its CBOR comes from the
docs' table of kinds, its requests, replies and errors from their tables. Nothing here comes from
the other tests: where this client and the program disagree, the docs are wrong."""
import asyncio
import json
import os
import random
import re
import resource
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import io
import tarfile
import unittest
import zlib

try:
    import websockets
except ImportError:
    # Debian's python3-websockets lives with the system interpreter.
    if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
PROGRAM = os.path.join(BUILD, "src", "QOVII_Linux_App")
FOLDER = os.path.join("opt", "QOVII_Linux_App", "maintenance")
# A bound for what the program does on its own (its start on a busy machine); each wait ends at
# its event. It grows where everything runs many times slower (QOVII_TEST_TIME_SCALE, set by the
# sanitizer builds).
HUNG = 180.0 * max(1.0, float(os.environ.get("QOVII_TEST_TIME_SCALE", "1") or 1))
FRAGMENT = 65512  # the most bytes one read or write carries
# A full storage, as the program meets it: a write past this size of a file fails (EFBIG).
FULL_AT = 1 << 20


# --- CBOR: the kinds the docs list --------------------------------------------------------------

class Half(float):
    """A float sent in half precision (0xf9), as client libraries send NaN and the infinities."""

def _head(major, value):
    if value < 24:
        return bytes([major << 5 | value])
    for info, size in ((24, 1), (25, 2), (26, 4), (27, 8)):
        if value < 1 << (8 * size):
            return bytes([major << 5 | info]) + value.to_bytes(size, "big")
    raise ValueError("too large")


def encode(item):
    if isinstance(item, bool):
        return b"\xf5" if item else b"\xf4"
    if isinstance(item, int):
        return _head(0, item) if item >= 0 else _head(1, -1 - item)
    if isinstance(item, Half):
        return b"\xf9" + struct.pack(">e", item)
    if isinstance(item, float):
        return b"\xfb" + struct.pack(">d", item)
    if isinstance(item, bytes):
        return _head(2, len(item)) + item
    if isinstance(item, str):
        data = item.encode("utf-8")
        return _head(3, len(data)) + data
    if isinstance(item, list):
        return _head(4, len(item)) + b"".join(encode(x) for x in item)
    raise TypeError(item)


def decode(data):
    item, end = _decode(data, 0)
    if end != len(data):
        raise ValueError("bytes after the item")
    return item


def _decode(data, at):
    first = data[at]
    major, info = first >> 5, first & 0x1F
    at += 1
    if major == 7:
        if info == 20:
            return False, at
        if info == 21:
            return True, at
        if info == 26:
            return struct.unpack(">f", data[at:at + 4])[0], at + 4
        if info == 27:
            return struct.unpack(">d", data[at:at + 8])[0], at + 8
        raise ValueError("simple value %d" % info)
    if info < 24:
        value = info
    else:
        size = 1 << (info - 24)
        value = int.from_bytes(data[at:at + size], "big")
        at += size
    if major == 0:
        return value, at
    if major == 1:
        return -1 - value, at
    if major == 2:
        return bytes(data[at:at + value]), at + value
    if major == 3:
        return data[at:at + value].decode("utf-8"), at + value
    if major == 4:
        items = []
        for _ in range(value):
            item, at = _decode(data, at)
            items.append(item)
        return items, at
    raise ValueError("major type %d" % major)


# --- the connection ---------------------------------------------------------------------------

class Maintenance:
    """One websocket connection to the maintenance port; requests answered in order."""

    def __init__(self, loop, port, program=None):
        self.loop = loop
        end = time.monotonic() + HUNG
        while True:
            # A program that ended serves no more: say so at once rather than after HUNG.
            if program is not None and program.poll() is not None:
                raise AssertionError("the program ended with %s" % program.returncode)
            try:
                self.ws = loop.run_until_complete(websockets.connect(
                    "ws://127.0.0.1:%d/" % port, subprotocols=["velmor-cbor"], open_timeout=10,
                    max_size=None, close_timeout=HUNG))  # the close waits for every answer before it
                if self.request([2]) == [3]:  # ping: the one place is ours
                    return
                loop.run_until_complete(self.ws.close())
            except (OSError, asyncio.TimeoutError, websockets.exceptions.WebSocketException):
                pass
            if time.monotonic() > end:
                raise AssertionError("the maintenance port did not serve within %d s" % HUNG)
            time.sleep(0.2)

    def send(self, request):
        self.loop.run_until_complete(self.ws.send(encode(request)))

    def receive(self):
        message = self.loop.run_until_complete(asyncio.wait_for(self.ws.recv(), HUNG))
        assert isinstance(message, bytes), message
        return decode(message)

    def request(self, request):
        self.send(request)
        return self.receive()

    def close(self):
        self.loop.run_until_complete(self.ws.close())


# A number as the texts give one (0x3003, 0x9050): digits with a point, an exponent where one is
# needed; a channel without a value reads "InErr", never "nan" or "inf".
NUMBER = r"-?(?:\d+(?:\.\d*)?|\.\d+)(?:e[+-]\d+)?"


def text_number(text):
    """The number a text field holds, as the docs write it; ValueError for anything else (Python's
    float() would take "nan", "inf", "1_0" and blanks)."""
    if not re.fullmatch(NUMBER, text):
        raise ValueError("not a number as the docs write one: %r" % text)
    return float(text)


def unused_port():
    """A free port below the system's range for outgoing connections, so no client's own end
    can take it before the program listens."""
    for port in random.sample(range(20000, 32000), 200):
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
                return port
            except OSError:
                continue
    raise AssertionError("no free port")


class MaintenanceClientTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="qovii-maintclient-")
        subprocess.run(["bash", os.path.join(SOURCE, "scripts", "seed-device-root.sh"), cls.root, BUILD],
                       check=True, stdout=subprocess.DEVNULL)
        os.makedirs(os.path.join(cls.root, FOLDER), exist_ok=True)
        cls.port = unused_port()
        env = dict(os.environ, QOVII_ROOT=cls.root, QOVII_PLATFORM="sim", QT_QPA_PLATFORM="offscreen",
                   QT_QUICK_BACKEND="software", QOVII_MAINTENANCE_PORT=str(cls.port),
                   QOVII_PCLINK_PORT=str(unused_port()))
        env.pop("QOVII_TRACE", None)
        cls.errors = tempfile.TemporaryFile()

        def storage_full_at_a_megabyte():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # the write fails rather than the program
            resource.setrlimit(resource.RLIMIT_FSIZE, (FULL_AT, FULL_AT))
        cls.program = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.DEVNULL, stderr=cls.errors,
                                       preexec_fn=storage_full_at_a_megabyte)
        cls.loop = asyncio.new_event_loop()
        asyncio.set_event_loop(cls.loop)

    @classmethod
    def tearDownClass(cls):
        cls.loop.close()
        cls.program.terminate()
        try:
            cls.program.wait(HUNG)
        except subprocess.TimeoutExpired:
            cls.program.kill()
            cls.program.wait()
        cls.errors.close()
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        self.client = Maintenance(self.loop, self.port, self.program)
        self.addCleanup(self.client.close)

    def test_settings(self):
        c = self.client
        # An int, a bool and a text of the settings objects: written, answered with the value
        # written, read back.
        for index, sub, value in ((0x9000, 2, 7), (0x8005, 0, True), (0x8005, 3, False),
                                  (0x9002, 11, "Docs client")):
            with self.subTest(index=hex(index), sub=sub):
                self.assertEqual(c.request([4, index, sub, value]), [6, index, sub, value])
                self.assertEqual(c.request([5, index, sub]), [6, index, sub, value])
        # A refused write changes nothing.
        self.assertEqual(c.request([4, 0x9002, 11, "x" * 21]),
                         [1, 3, ["Could not set object directory value", 0x9002, 11]])
        self.assertEqual(c.request([4, 0x9000, 2, "seven"]),
                         [1, 3, ["Could not set object directory value", 0x9000, 2]])
        self.assertEqual(c.request([5, 0x9002, 11]), [6, 0x9002, 11, "Docs client"])
        self.assertEqual(c.request([5, 0x7777, 1]), [1, 3, ["Could not get object directory value", 0x7777, 1]])
        # A double takes an int too; a row of an object with a count. A trigger level needs a
        # trigger channel (a live one, by name) and lies within its range: its live value does.
        channel, level = self.trigger_channel()
        self.assertEqual(c.request([4, 0x9002, 6, channel]), [6, 0x9002, 6, channel])
        self.assertEqual(c.request([4, 0x9002, 5, int(level)]), [6, 0x9002, 5, int(level)])
        self.assertEqual(c.request([5, 0x9002, 5]), [6, 0x9002, 5, level])
        self.assertEqual(c.request([8, 0x2160]), [9, 0x2160, [0xBAD]])
        # Wrong arguments.
        reply = c.request([5, 0x9000])
        self.assertEqual(reply[:2], [1, 2])
        self.assertEqual(reply[2][0], "Found wrong count/types of parameters!")
        # No reply: reset, an unknown code; the ping after them is answered next.
        c.send([0])
        c.send([29])
        self.assertEqual(c.request([2]), [3])

    def test_file(self):
        c = self.client
        path = os.path.join(self.root, FOLDER, "client.dat")
        with open(path, "wb") as f:
            f.write(b"old content")
        content = random.Random(86).randbytes(2 * FRAGMENT + 1234)

        self.assertEqual(c.request([10, "client.dat"]), [11, 0, 11, "client.dat"])
        self.assertEqual(c.request([10, "client.dat"]), [1, 13, ["File already opened", "client.dat"]])
        for offset in range(0, len(content), FRAGMENT):
            piece = content[offset:offset + FRAGMENT]
            self.assertEqual(c.request([16, 0, offset, piece]), [17, 0, offset, len(piece)])
        # The file is unchanged until the close; the handle reads what was written.
        with open(path, "rb") as f:
            self.assertEqual(f.read(), b"old content")
        self.assertEqual(self.read_all(0, len(content)), content)
        self.assertEqual(c.request([14, 0, len(content), 1]),
                         [1, 12, ["Offset or length of data to read out of bounds", 0, len(content), 1,
                                  len(content)]])
        self.assertEqual(c.request([12, 0]), [13, 0])
        self.assertEqual(c.request([12, 0]), [1, 6, ["Unknown file handle", 0]])
        with open(path, "rb") as f:
            self.assertEqual(f.read(), content)
        # Opened again: the new content, byte-equal.
        self.assertEqual(c.request([10, "client.dat"]), [11, 0, len(content), "client.dat"])
        self.assertEqual(self.read_all(0, len(content)), content)
        self.assertEqual(c.request([12, 0]), [13, 0])
        self.assertEqual(c.request([10, "missing.dat"]), [1, 11, ["File not found", "missing.dat"]])
        self.assertEqual(c.request([10, "x.bin"]), [1, 6, ["Access denied", "x.bin"]])
        self.assertEqual(c.request([10, "../client.dat"]), [1, 6, ["Access denied", "../client.dat"]])

    def test_close_right_after_requests(self):
        # "Closing a connection": requests sent without waiting, the close right behind them;
        # all are carried out and answered in order before the server's close frame.
        path = os.path.join(self.root, FOLDER, "closing.dat")
        for turn in range(5):
            with self.subTest(turn=turn):
                c = Maintenance(self.loop, self.port, self.program) if turn else self.client
                with open(path, "wb") as f:
                    f.write(b"old")
                text = "Closing %d" % turn
                content = b"written right before the close %d" % turn
                requests = [[4, 0x9002, 11, text], [10, "closing.dat"], [16, 0, 0, content], [12, 0],
                            [5, 0x9002, 11]]
                for request in requests:
                    c.send(request)
                c.close()
                self.assertEqual(c.ws.close_code, 1000)
                self.assertEqual([c.receive() for _ in requests],
                                 [[6, 0x9002, 11, text], [11, 0, 3, "closing.dat"], [17, 0, 0, len(content)],
                                  [13, 0], [6, 0x9002, 11, text]])
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), content)
        again = Maintenance(self.loop, self.port, self.program)
        self.addCleanup(again.close)
        self.assertEqual(again.request([5, 0x9002, 11]), [6, 0x9002, 11, "Closing 4"])

    # --- values outside what the docs give for an entry --------------------------------------

    def refused(self, index, sub):
        return [1, 3, ["Could not set object directory value", index, sub]]

    def test_out_of_range_writes_are_refused(self):
        c = self.client
        # (index, sub, a value the tables give, values outside them)
        cases = (
            (0x8000, 1, 3, (5, -1, 999)),
            (0x8000, 2, 4, (5, -1)),
            (0x8000, 3, 2, (4, -1)),
            (0x8001, 1, 4, (5, 999, -1)),
            (0x8001, 2, 1, (2, -1)),
            (0x8001, 6, 1, (2, 999)),
            (0x8003, 2, 1, (2, 999, -1)),
            (0x8004, 0, 2, (3, 999, -1)),
            (0x9000, 1, 1, (2, 999, -1)),
            (0x9000, 2, 1, (0, -1)),
            (0x9002, 8, 1, (2, -1)),
            (0x9010, 3, 2, (3, -1)),
            (0x9010, 7, 10, (0, 5, 19, -1)),
            (0x9030, 3, 5, (6, -1)),
            (0x9081, 1, 65535, (65536, 70000, -5)),
            (0x9081, 4, 8200, (7499, 9001, 0)),
            (0x9081, 5, 5600, (4999, 6501, 9000)),
            (0x3004, 2, 1, (0, 65535, 65536, -1)),
            (0x2175, 16, -2 ** 31, (2 ** 31, -2 ** 31 - 1, 2 ** 32 + 5, 2 ** 63)),
            (0x2070, 1, 4, (5, -1)),
            (0x2071, 0, 600, (0, -5)),
            (0x2090, 10, 600000, (0, -1)),
        )
        for index, sub, good, bad in cases:
            with self.subTest(index=hex(index), sub=sub):
                self.assertEqual(c.request([4, index, sub, good]), [6, index, sub, good])
                for value in bad:
                    self.assertEqual(c.request([4, index, sub, value]), self.refused(index, sub))
                self.assertEqual(c.request([5, index, sub]), [6, index, sub, good])
        # A place outside the language list; a double that is no number.
        places = c.request([5, 0x8002, 2])[3].count(";")
        self.assertEqual(c.request([4, 0x8002, 1, places]), self.refused(0x8002, 1))
        channel, level = self.trigger_channel()
        self.assertEqual(c.request([4, 0x9002, 6, channel]), [6, 0x9002, 6, channel])
        self.assertEqual(c.request([4, 0x9002, 5, level]), [6, 0x9002, 5, level])
        for value in (float("nan"), float("inf"), 1e300, -1e308, 3.5e38):
            self.assertEqual(c.request([4, 0x9002, 5, value]), self.refused(0x9002, 5))
        self.assertEqual(c.request([4, 0x9002, 7, "bananas"]), self.refused(0x9002, 7))
        self.assertEqual(c.request([5, 0x9002, 5]), [6, 0x9002, 5, level])
        # The Wi-Fi name takes 1 to 32 bytes (and "" only while it reads "": test_wifi_texts_round_trip).
        self.assertEqual(c.request([4, 0x2090, 2, "w" * 33]), self.refused(0x2090, 2))
        # Reserved entries take only what they read.
        for index, sub, neutral, other in ((0x2090, 6, 0, 1), (0x8011, 5, "", "x"), (0x9081, 10, False, True)):
            with self.subTest(index=hex(index), sub=sub):
                self.assertEqual(c.request([5, index, sub]), [6, index, sub, neutral])
                self.assertEqual(c.request([4, index, sub, neutral]), [6, index, sub, neutral])
                self.assertEqual(c.request([4, index, sub, other]), self.refused(index, sub))
        # A converter entry that is not present takes nothing.
        self.assertEqual(c.request([5, 0x9049, 1]), [6, 0x9049, 1, False])
        self.assertEqual(c.request([4, 0x9049, 2, "x"]), self.refused(0x9049, 2))
        self.assertEqual(c.request([4, 0x9049, 4, 1.5]), self.refused(0x9049, 4))

    def test_the_docs_forms_and_kinds(self):
        c = self.client
        # The date is read in the format 0x8003/2 sets and written as yyyy-MM-dd.
        for form, pattern in ((1, "%m.%d.%Y"), (0, "%d.%m.%Y")):
            with self.subTest(form=form):
                self.assertEqual(c.request([4, 0x8003, 2, form]), [6, 0x8003, 2, form])
                text = c.request([5, 0x8003, 5])[3]
                today = (time.strftime(pattern), time.strftime(pattern, time.localtime(time.time() + 60)))
                self.assertIn(text, today)
                self.assertEqual(c.request([4, 0x8003, 5, text]), self.refused(0x8003, 5))
        self.assertIsInstance(c.request([5, 0x3001, 2])[3], bool)
        self.assertIn(c.request([5, 0x2090, 12])[3], (0, 2))
        self.assertEqual(c.request([4, 0x2090, 12, 2]), self.refused(0x2090, 12))
        self.assertEqual(c.request([5, 0x3000, 2]), [6, 0x3000, 2, 0])
        # An array of indefinite length is a request as well.
        self.loop.run_until_complete(c.ws.send(b"\x9f\x02\xff"))
        self.assertEqual(c.receive(), [3])

    def test_file_arguments_outside_the_docs(self):
        c = self.client
        os.makedirs(os.path.join(self.root, FOLDER, "folder"), exist_ok=True)
        self.assertEqual(c.request([10, "folder"]), [1, 11, ["File not found", "folder"]])
        with open(os.path.join(self.root, FOLDER, "edges.dat"), "wb") as f:
            f.write(b"0123456789")
        self.assertEqual(c.request([10, "edges.dat"]), [11, 0, 10, "edges.dat"])
        for request in ([12, -1], [14, -1, 0, 1], [14, 0, -1, 1], [14, 0, 0, -1], [16, 0, -1, b"x"],
                        [12, -2 ** 64], [14, -2 ** 64, 0, 1], [14, 0, 2 ** 63, 1], [16, -2 ** 64, 0, b"x"]):
            with self.subTest(request=request):
                reply = c.request(request)
                self.assertEqual(reply[:2], [1, 2], reply)
                self.assertEqual(reply[2][0], "Found wrong count/types of parameters!")
        self.assertEqual(c.request([16, 0, 0, b"w" * (FRAGMENT + 1)]),
                         [1, 12, ["Offset or length of data to write out of bounds", 0, 0, FRAGMENT + 1, 10]])
        self.assertEqual(c.request([14, 0, 0, 10]), [15, 0, 0, b"0123456789"])
        self.assertEqual(c.request([16, 0, 0, b"w" * FRAGMENT]), [17, 0, 0, FRAGMENT])
        self.assertEqual(c.request([12, 0]), [13, 0])

    def test_logo_bytes(self):
        # A 2 x 2 picture, opaque and transparent pixels, becomes its RGBA bytes, row by row.
        pixels = [[(255, 0, 0, 255), (0, 255, 0, 128)], [(0, 0, 255, 0), (10, 20, 30, 255)]]
        raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in pixels)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 6, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
        with open(os.path.join(self.root, FOLDER, "start.png"), "wb") as f:
            f.write(png)
        self.client.send([10, "start.png"])  # no reply
        self.assertEqual(self.client.request([2]), [3])
        with open(os.path.join(self.root, FOLDER, "logo.png"), "rb") as f:
            self.assertEqual(f.read(), b"".join(bytes(p) for row in pixels for p in row))

    def test_handle_after_a_failed_write(self):
        # Error 8 on a write (the storage has no room): the upload is dropped, the handle stays
        # open on the file as it was; written again from offset 0 and closed, it replaces it.
        c = self.client
        path = os.path.join(self.root, FOLDER, "full.dat")
        with open(path, "wb") as f:
            f.write(b"old")
        self.assertEqual(c.request([10, "full.dat"]), [11, 0, 3, "full.dat"])
        reply = self.write_until_refused(0)
        self.assertEqual(reply[:2], [1, 8], reply)
        self.assertEqual(reply[2][0], "Internal error")
        self.assertEqual(c.request([10, "full.dat"]), [1, 13, ["File already opened", "full.dat"]])
        self.assertEqual(c.request([14, 0, 0, 3]), [15, 0, 0, b"old"])
        self.assertEqual(c.request([14, 0, 0, 4]),
                         [1, 12, ["Offset or length of data to read out of bounds", 0, 0, 4, 3]])
        # The next write starts a new upload: at another offset than 0 from the old content.
        self.assertEqual(c.request([16, 0, 3, b"!"]), [17, 0, 3, 1])
        self.assertEqual(c.request([14, 0, 0, 4]), [15, 0, 0, b"old!"])
        self.assertEqual(c.request([16, 0, 0, b"new content"]), [17, 0, 0, 11])
        self.assertEqual(c.request([14, 0, 0, 11]), [15, 0, 0, b"new content"])
        with open(path, "rb") as f:
            self.assertEqual(f.read(), b"old")
        self.assertEqual(c.request([12, 0]), [13, 0])
        with open(path, "rb") as f:
            self.assertEqual(f.read(), b"new content")
        # A handle closed after a failed write without another one: the file stays as it is.
        self.assertEqual(c.request([10, "full.dat"]), [11, 0, 11, "full.dat"])
        self.assertEqual(self.write_until_refused(0)[:2], [1, 8])
        self.assertEqual(c.request([12, 0]), [13, 0])
        self.assertEqual(c.request([12, 0]), [1, 6, ["Unknown file handle", 0]])
        with open(path, "rb") as f:
            self.assertEqual(f.read(), b"new content")

    def write_until_refused(self, handle):
        """Writes fragments from offset 0 on until one is refused; that reply."""
        piece = b"f" * FRAGMENT
        offset = 0
        while True:
            reply = self.client.request([16, handle, offset, piece])
            if reply != [17, handle, offset, FRAGMENT]:
                return reply
            offset += FRAGMENT
            self.assertLessEqual(offset, FULL_AT, "no write failed")

    def test_half_precision_floats(self):
        # A half-precision float is no value: it is passed over, so the write has one argument
        # too few (error 2), where the same value in 8 bytes reaches the entry (error 3 for NaN
        # and the infinities, taken for a number). Nothing is written either way.
        c = self.client
        channel, level = self.trigger_channel()
        self.assertLessEqual(abs(level), 2048)  # a whole number the 16 bits carry
        self.assertEqual(c.request([4, 0x9002, 6, channel]), [6, 0x9002, 6, channel])
        self.assertEqual(c.request([4, 0x9002, 5, level]), [6, 0x9002, 5, level])
        for value in (float("nan"), float("inf"), float("-inf"), level + 1.0):
            with self.subTest(value=value):
                reply = c.request([4, 0x9002, 5, Half(value)])
                self.assertEqual(reply[:2], [1, 2], reply)
                self.assertIn("Wrong number of arguments: 2 sent, 3 expected", reply[2])
                self.assertEqual(c.request([5, 0x9002, 5]), [6, 0x9002, 5, level])
        for value in (float("nan"), float("inf"), float("-inf")):
            with self.subTest(wide=value):
                self.assertEqual(c.request([4, 0x9002, 5, value]), self.refused(0x9002, 5))
        self.assertEqual(c.request([5, 0x9002, 5]), [6, 0x9002, 5, level])

    def test_aux_range_turned_round(self):
        # Each end is checked against the other as it is: the first write of a swap would make
        # both ends alike, which no range is. Through a third value it goes in three writes.
        c = self.client
        self.assertEqual(c.request([4, 0x9011, 4, 0.0]), [6, 0x9011, 4, 0.0])
        self.assertEqual(c.request([4, 0x9011, 5, 50.0]), [6, 0x9011, 5, 50.0])
        self.assertEqual(c.request([4, 0x9011, 4, 50.0]), self.refused(0x9011, 4))
        self.assertEqual(c.request([4, 0x9011, 5, 0.0]), self.refused(0x9011, 5))
        # A row write checks each end in turn as well.
        row = [c.request([5, 0x9011, sub])[3] for sub in (1, 2, 3)] + [50.0, 0.0]
        self.assertEqual(c.request([7, 0x9011, row]), [1, 3, ["Could not set object directory row", 0x9011]])
        self.assertEqual([c.request([5, 0x9011, sub])[3] for sub in (4, 5)], [0.0, 50.0])
        for sub, value in ((4, 100.0), (5, 0.0), (4, 50.0)):
            self.assertEqual(c.request([4, 0x9011, sub, value]), [6, 0x9011, sub, value])
        self.assertEqual([c.request([5, 0x9011, sub])[3] for sub in (4, 5)], [50.0, 0.0])

    def test_channel_summaries(self):
        # 0x9050: one text per channel of the list, "name,value,start,end,full scale,unit".
        c = self.client
        self.trigger_channel()  # the channels are there
        summaries = [c.request([5, 0x9050, sub])[3] for sub in range(1, 17)]
        listed = [s for s in summaries if s != "Channel not connected"]
        self.assertTrue(listed, summaries)
        self.assertEqual(summaries[len(listed):], ["Channel not connected"] * (16 - len(listed)))
        for summary in listed:
            with self.subTest(summary=summary):
                fields = summary.split(",")
                self.assertEqual(len(fields), 6)
                if fields[1] != "InErr":
                    text_number(fields[1])
                start, end, full = (text_number(f) for f in fields[2:5])
                self.assertLess(start, end)
                decimals = {len(f.partition(".")[2]) for f in fields[1:5] if f != "InErr"}
                self.assertEqual(len(decimals), 1, summary)
        # The AUX channels are off: none is in the list.
        self.assertFalse(any(s.startswith("AUX") for s in listed), listed)

    def test_firmware_update_only_once_found(self):
        # 0x2161/4 starts an update only once one is on offer (here found by reading sub-index
        # 3); before, the start is refused and nothing starts. The archive here lacks the boot
        # environment script of the partition it goes to: the installation fails at its end and
        # the boot environment stays as it was.
        c = self.client
        keys = tempfile.mkdtemp(prefix="qovii-maintclient-keys-")
        self.addCleanup(shutil.rmtree, keys)
        key, pem = os.path.join(keys, "k.key"), os.path.join(keys, "k.pem")
        subprocess.run(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
                        "-out", key], check=True, capture_output=True)
        subprocess.run(["openssl", "pkey", "-in", key, "-pubout", "-out", pem], check=True, capture_output=True)
        run = os.path.join(self.root, "run")
        os.makedirs(run, exist_ok=True)
        shutil.copy(pem, os.path.join(run, "update-test-key.pem"))
        folder = os.path.join(self.root, "mnt", "mntuser", "config", "firmwareUpdate")
        os.makedirs(folder, exist_ok=True)
        archive = os.path.join(folder, "firmware_qov_v99.00.00.tar.gz")
        content = io.BytesIO()
        with tarfile.open(fileobj=content, mode="w:gz") as tar:
            data = b"bootpart 1\n"
            info = tarfile.TarInfo("opt/QOVII_Linux_App/bin/env_rootfs1.txt")
            info.size = len(data)
            tar.addfile(info, io.BytesIO(data))
        with open(archive, "wb") as f:
            f.write(content.getvalue())
        subprocess.run(["bash", os.path.join(SOURCE, "tools", "sign-firmware.sh"), key, archive], check=True,
                       capture_output=True)
        for name in os.listdir(folder):
            self.addCleanup(os.unlink, os.path.join(folder, name))

        self.assertEqual(c.request([5, 0x2161, 1]), [6, 0x2161, 1, ""])
        for sub in (4, 2):
            self.assertEqual(c.request([4, 0x2161, sub, True]), self.refused(0x2161, sub))
            self.assertEqual(c.request([5, 0x2161, sub]), [6, 0x2161, sub, False])
        self.assertEqual(c.request([5, 0x2161, 3]), [6, 0x2161, 3, "firmware_qov_v99.00.00"])
        self.assertEqual(c.request([5, 0x2161, 1]), [6, 0x2161, 1, "firmware_qov_v99.00.00"])
        self.assertEqual(self.commands("mount /dev/mmcblk0p2"), [])
        # Below 50 % without the charger (the twin's battery, 0x9080/2 in volts): refused, and
        # the request reads false; nothing starts.
        for millivolts, low in ((6800, True), (7900, False)):
            self.twin("battery %d 0" % millivolts)
            end = time.monotonic() + HUNG
            while (c.request([5, 0x9080, 2])[3] < 7.0) != low:
                self.assertLess(time.monotonic(), end, "the battery's voltage did not come")
                time.sleep(0.1)
            if low:
                self.assertEqual(c.request([4, 0x2161, 4, True]), self.refused(0x2161, 4))
                self.assertEqual(c.request([5, 0x2161, 4]), [6, 0x2161, 4, False])
                self.assertEqual(self.commands("mount /dev/mmcblk0p2"), [])
        self.assertEqual(c.request([4, 0x2161, 4, True]), [6, 0x2161, 4, True])
        setenv = "/usr/bin/fw_setenv --script /mnt/mntrootfs2/opt/QOVII_Linux_App/bin/env_rootfs2.txt"
        end = time.monotonic() + HUNG
        while not self.commands(setenv) or c.request([5, 0x2161, 4]) != [6, 0x2161, 4, False]:
            self.assertLess(time.monotonic(), end, "the update neither reached fw_setenv nor ended")
            time.sleep(0.2)
        self.assertEqual(len(self.commands("mount /dev/mmcblk0p2")), 1)
        self.assertEqual(c.request([5, 0x2161, 2]), [6, 0x2161, 2, False])
        self.assertFalse(os.path.exists(os.path.join(run, "fw_setenv.script")))

    # --- rows ---------------------------------------------------------------------------------

    def test_rows(self):
        # A row read gives sub-indices 1 to count - 1: the entries at the count and above are
        # read on their own.
        c = self.client
        read = lambda index, sub: c.request([5, index, sub])[3]
        for index, count, places in ((0x2000, 9, range(1, 9)), (0x2002, 7, range(1, 7)), (0x2070, 2, [1]),
                                     (0x2080, 6, [1]), (0x2090, 12, range(1, 12)), (0x2160, 2, [1]),
                                     (0x2175, 15, range(1, 15)), (0x3000, 3, [2]), (0x3001, 3, [1, 2]),
                                     (0x3002, 3, [1, 2])):
            with self.subTest(index=hex(index)):
                self.assertEqual(c.request([5, index, 0]), [6, index, 0, count])
                self.assertEqual(c.request([8, index]), [9, index, [read(index, sub) for sub in places]])
        # Left out of the rows, yet there.
        self.assertIsInstance(read(0x2000, 9), str)
        self.assertIsInstance(read(0x2000, 10), str)
        for sub in (15, 16, 17, 18):
            self.assertIsInstance(read(0x2175, sub), int)
        self.assertIn(read(0x2090, 12), (0, 2))
        self.assertEqual(read(0x3000, 3), 255)
        # A single-value int object: its value is the count.
        self.assertEqual(c.request([4, 0x2071, 0, 5]), [6, 0x2071, 0, 5])
        self.assertEqual(c.request([8, 0x2071]), [9, 0x2071, [5, 5, 5, 5]])
        self.assertEqual(c.request([4, 0x2071, 0, 600]), [6, 0x2071, 0, 600])
        self.assertEqual(c.request([8, 0x2071]), [9, 0x2071, [600] * 599])
        layout = read(0x8004, 0)
        self.addCleanup(c.request, [4, 0x8004, 0, layout])
        for number, row in ((0, []), (1, []), (2, [2])):
            self.assertEqual(c.request([4, 0x8004, 0, number]), [6, 0x8004, 0, number])
            self.assertEqual(c.request([8, 0x8004]), [9, 0x8004, row])
        # No count: no row.
        for index in (0x2161, 0x2162, 0x3003, 0x3004, 0x4000, 0x6008, 0x8000, 0x8005, 0x9000, 0x9002, 0x9050,
                      0x9090):
            with self.subTest(no_row=hex(index)):
                self.assertEqual(c.request([8, index]), [1, 3, ["Could not get object directory row", index]])

        # A row write goes to sub-indices 1, 2, ... whatever the count: the identity's row read
        # back writes 1 to 7 and stops at the firmware version.
        identity = c.request([8, 0x2000])[2]
        self.addCleanup(lambda: [c.request([4, 0x2000, sub, identity[sub - 1]]) for sub in range(1, 8)])
        changed = ["Row %d" % sub for sub in range(1, 8)] + identity[7:]
        self.assertEqual(c.request([7, 0x2000, changed]), [1, 3, ["Could not set object directory row", 0x2000]])
        self.assertEqual([read(0x2000, sub) for sub in range(1, 9)], changed)
        # 0x3000's row written back reaches the restart with an int: refused, nothing restarts.
        self.assertEqual(c.request([7, 0x3000, c.request([8, 0x3000])[2]]),
                         [1, 3, ["Could not set object directory row", 0x3000]])
        self.assertEqual(c.request([2]), [3])
        # The display test's row stops at its pattern while the test is off.
        self.assertEqual(c.request([7, 0x3002, c.request([8, 0x3002])[2]]),
                         [1, 3, ["Could not set object directory row", 0x3002]])
        # Rows whose places are all writable come back whole.
        for index in (0x2070, 0x2175):
            with self.subTest(written_back=hex(index)):
                row = c.request([8, index])[2]
                self.assertEqual(c.request([7, index, row]), [9, index, row])
                self.assertEqual(c.request([8, index]), [9, index, row])

    def test_wifi_texts_round_trip(self):
        # As delivered the Wi-Fi name reads "": written back it is taken and changes nothing, and
        # so the access point's row comes back whole. Once a name is set, "" is refused.
        c = self.client
        self.assertEqual(c.request([5, 0x2090, 2]), [6, 0x2090, 2, ""])
        self.assertEqual(c.request([4, 0x2090, 2, ""]), [6, 0x2090, 2, ""])
        row = c.request([8, 0x2090])[2]
        self.assertEqual(len(row), 11)
        self.assertEqual(c.request([7, 0x2090, row]), [9, 0x2090, row])
        self.assertEqual(c.request([8, 0x2090]), [9, 0x2090, row])
        phrase = c.request([5, 0x2090, 4])[3]
        self.assertEqual(c.request([4, 0x2090, 4, phrase]), [6, 0x2090, 4, phrase])
        self.assertEqual(c.request([4, 0x2090, 2, "Werkstatt"]), [6, 0x2090, 2, "Werkstatt"])
        self.assertEqual(c.request([4, 0x2090, 2, ""]), self.refused(0x2090, 2))
        self.assertEqual(c.request([5, 0x2090, 2]), [6, 0x2090, 2, "Werkstatt"])
        self.assertEqual(c.request([4, 0x2090, 2, "Werkstatt"]), [6, 0x2090, 2, "Werkstatt"])

    def test_trigger_channel_is_not_cleared_by_a_write(self):
        # "" names no channel: refused. The trigger is switched off instead; the channel stays.
        c = self.client
        channel, _ = self.trigger_channel()
        self.assertEqual(c.request([4, 0x9002, 6, channel]), [6, 0x9002, 6, channel])
        for name in ("", "no such channel", channel + " , x"):
            with self.subTest(name=name):
                self.assertEqual(c.request([4, 0x9002, 6, name]), self.refused(0x9002, 6))
                self.assertEqual(c.request([5, 0x9002, 6]), [6, 0x9002, 6, channel])
        self.assertEqual(c.request([4, 0x9002, 3, False]), [6, 0x9002, 3, False])
        self.assertEqual(c.request([5, 0x9002, 3]), [6, 0x9002, 3, False])
        self.assertEqual(c.request([5, 0x9002, 6]), [6, 0x9002, 6, channel])

    # --- the channels as text -------------------------------------------------------------------

    def test_channel_texts(self):
        # 0x3003: "name;value;unit;" per channel, INA and AUX with "<millivolts>mV;"; the names
        # are the fixed ones 0x9050 gives, also for an AUX input with a name of its own, and only
        # a custom unit brings commas into a summary.
        c = self.client
        self.trigger_channel()
        analog = re.compile(r"((?:INA|AUX)-\d+T?);(%s);([^;]*);(-?\d+)mV;" % NUMBER)
        digital = re.compile(r"(CAN-\d+T?);(%s);([^;]*);" % NUMBER)
        ina = c.request([5, 0x3003, 2])[3]
        found = analog.findall(ina)
        self.assertTrue(found, ina)
        self.assertEqual("".join("%s;%s;%s;%smV;" % f for f in found), ina)
        for name, value, unit, millivolts in found:
            self.assertLessEqual(len(value.lstrip("-").replace(".", "").split("e")[0].lstrip("0")), 6, value)
        can = c.request([5, 0x3003, 1])[3]
        self.assertEqual("".join("%s;%s;%s;" % f for f in digital.findall(can)), can)
        self.assertEqual(c.request([5, 0x3003, 3]), [6, 0x3003, 3, ""])
        summaries = [c.request([5, 0x9050, sub])[3] for sub in range(1, 17)]
        names = [s.split(",")[0] for s in summaries if s != "Channel not connected"]
        for name, _, unit, _ in found:
            self.assertIn(name, names)

        # AUX-1 on, with a name and a custom unit that hold commas.
        def switch_off():
            c.request([4, 0x9010, 1, False])
            self.wait_for(lambda: c.request([5, 0x3003, 3])[3] == "", "AUX-1 did not go")
        self.addCleanup(switch_off)
        for sub, value in ((2, "Pump,A"), (6, "m,s"), (7, 1), (1, True)):
            self.assertEqual(c.request([4, 0x9010, sub, value]), [6, 0x9010, sub, value])
        aux = self.wait_for(lambda: analog.fullmatch(c.request([5, 0x3003, 3])[3]), "AUX-1 did not come")
        self.assertEqual((aux.group(1), aux.group(3)), ("AUX-1", "m,s"))
        summary = self.wait_for(lambda: next((s for s in (c.request([5, 0x9050, sub])[3] for sub in range(1, 17))
                                              if s.startswith("AUX-1,")), None), "AUX-1 is not summarised")
        fields = summary.split(",", 5)
        self.assertEqual(fields[0], "AUX-1")
        self.assertEqual(fields[5], "m,s")
        self.assertNotIn("Pump", summary)
        for field in fields[1:5]:
            if field != "InErr":
                text_number(field)

    def wait_for(self, probe, failure):
        end = time.monotonic() + HUNG
        while True:
            result = probe()
            if result:
                return result
            self.assertLess(time.monotonic(), end, failure)
            time.sleep(0.1)

    def twin(self, command):
        """A command to the desktop twin's co-processor (docs/desktop-twin.md): one line on
        run/cm33.sock, answered "ok" after any output lines, or "error ..."."""
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(HUNG)
            s.connect(os.path.join(self.root, "run", "cm33.sock"))
            s.sendall(command.encode() + b"\n")
            answer = b""
            while not answer.endswith(b"ok\n"):
                chunk = s.recv(4096)
                self.assertTrue(chunk and b"error" not in answer + chunk, answer + chunk)
                answer += chunk

    def commands(self, prefix):
        """The system programs the program ran (the desktop's record) that begin with prefix."""
        try:
            with open(os.path.join(self.root, "run", "commands.log")) as f:
                return [l for l in f.read().splitlines() if l.startswith(prefix)]
        except FileNotFoundError:
            return []

    def trigger_channel(self):
        """The first live INA channel and a level its range holds: its live value, from 0x3003
        sub-index 2 ("name;value;unit;..."), to a whole number, which the level's single
        precision keeps exactly."""
        end = time.monotonic() + HUNG
        while True:
            text = self.client.request([5, 0x3003, 2])[3]
            parts = text.split(";")
            try:
                value = text_number(parts[1]) if len(parts) >= 3 and parts[0] else None
            except ValueError:
                value = None
            # A channel just listed may have no value yet.
            if value is not None and value == value and abs(value) != float("inf"):
                return parts[0], float(int(value))
            if time.monotonic() > end:
                raise AssertionError("no live INA channel: %r" % text)
            time.sleep(0.2)

    def read_all(self, handle, size):
        out = b""
        while len(out) < size:
            length = min(FRAGMENT, size - len(out))
            reply = self.client.request([14, handle, len(out), length])
            self.assertEqual(reply[:3], [15, handle, len(out)])
            out += reply[3]
        return out


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
