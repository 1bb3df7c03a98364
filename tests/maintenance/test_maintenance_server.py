#!/usr/bin/env python3
"""The maintenance server as the service software sees it: a websocket client speaking CBOR
arrays against the whole program running offscreen on a fresh device root."""
import asyncio
import base64
import json
import os
import socket
import struct
import sys
import time
import unittest


HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import TIME_SCALE, Program, free_port, use_system_python  # noqa: E402

try:
    import cbor2
    import websockets
except ImportError:
    use_system_python()
    raise

PROTOCOL = "velmor-cbor"
WRONG = "Found wrong count/types of parameters!"
# How long a message that must stay unanswered is watched.
QUIET = 1.0
REPLY_TIMEOUT = 20.0 * TIME_SCALE

# Reports changes the maintenance writes cause in objects the screens use.
QML = r"""
import QtQuick 2.15
Item {
    property int brightness: backlightManager.backlightBrightnessOption
    property string productName: deviceInformationHandle.DeviceInformation_ProductName
    onBrightnessChanged: testHook.trace("brightness " + brightness)
    onProductNameChanged: testHook.trace("product " + productName)
}
"""


def settings(root):
    with open(os.path.join(root, "mnt/mntuser/config/PersistentSettings.json")) as f:
        return json.load(f)


class Client:
    """One websocket connection; every call runs on the test's event loop."""

    def __init__(self, loop, ws):
        self.loop = loop
        self.ws = ws

    def send(self, message):
        self.send_raw(cbor2.dumps(message))

    def send_raw(self, data):
        """Bytes as one binary message, or a list of byte pieces as one message in frames."""
        self.loop.run_until_complete(self.ws.send(data))

    def receive(self, timeout=REPLY_TIMEOUT):
        data = self.loop.run_until_complete(asyncio.wait_for(self.ws.recv(), timeout))
        self.assert_binary(data)
        return cbor2.loads(data) if data else data

    def assert_binary(self, data):
        if not isinstance(data, bytes):
            raise AssertionError("text message %r" % data)

    def request(self, message):
        self.send(message)
        return self.receive()

    def request_raw(self, data):
        self.send_raw(data)
        return self.receive()

    def nothing(self, timeout=QUIET):
        """None when nothing arrives within the window, else what came."""
        try:
            return self.receive(timeout)
        except asyncio.TimeoutError:
            return None

    def close(self):
        self.loop.run_until_complete(self.ws.close())


def connect_once(loop, port, open_timeout=REPLY_TIMEOUT, **options):
    """A connection the server accepted (it answers a ping), or None when it was refused. options
    go to websockets.connect."""
    ws = None
    # The server closes after it answered what came before the close: on a busy machine that
    # takes longer than the library's 10 s.
    options.setdefault("close_timeout", REPLY_TIMEOUT)
    try:
        ws = loop.run_until_complete(websockets.connect(
            "ws://127.0.0.1:%d" % port, subprotocols=[PROTOCOL], open_timeout=open_timeout, **options))
        client = Client(loop, ws)
        if client.request([2]) == [3]:
            return client
    except (OSError, asyncio.TimeoutError, websockets.exceptions.WebSocketException):
        pass
    if ws is not None:
        loop.run_until_complete(ws.close())
    return None


def connect_client(loop, port, **options):
    """A connection the server accepted (it answers a ping), or None; an earlier client's end
    may still be on its way to the server, so a refusal is retried for a while. options go to
    websockets.connect."""
    end = time.monotonic() + 30 * TIME_SCALE
    while True:
        client = connect_once(loop, port, open_timeout=5, **options)
        if client is not None or time.monotonic() > end:
            return client
        loop.run_until_complete(asyncio.sleep(0.2))


class MaintenanceServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.port = free_port()
        cls.program = Program(extra_env={"QOVII_MAINTENANCE_PORT": str(cls.port),
                                         "QOVII_TEST_QML": cls._write_qml()})
        line = cls.program.wait_for(lambda l: l == "trace: post-GUI step done", 60)
        assert line, "\n".join(cls.program.lines)
        cls.loop = asyncio.new_event_loop()
        asyncio.set_event_loop(cls.loop)
        # The first start, before any test puts a file there: what the folder request finds.
        client = connect_client(cls.loop, cls.port)
        assert client, "the server accepted no client"
        cls.first_folder_request = client.request([10, "."])
        client.close()

    @classmethod
    def _write_qml(cls):
        import tempfile
        cls.qml_tmp = tempfile.NamedTemporaryFile("w", suffix=".qml", delete=False)
        cls.qml_tmp.write(QML)
        cls.qml_tmp.close()
        return cls.qml_tmp.name

    @classmethod
    def tearDownClass(cls):
        cls.loop.close()
        cls.program.close()
        os.unlink(cls.qml_tmp.name)

    def connect(self):
        client = connect_client(self.loop, self.port)
        if client is None:
            self.fail("the server accepted no client")
        return client

    def setUp(self):
        self.client = self.connect()

    def tearDown(self):
        try:
            self.client.close()
        except websockets.exceptions.WebSocketException:
            pass  # the program has ended

    def assert_alive(self):
        self.assertEqual(self.client.request([2]), [3])

    def test_ping_forms(self):
        for request in ([2], [2, 99, "x"], [2 ** 32 + 2], [None, 2]):
            with self.subTest(request=request):
                self.assertEqual(self.client.request(request), [3])
        for request in ([1], [3], [31], [-2], ["ping"], [], [2.0], [0], [18, 1, 2, 3, 4],
                        [24, "host", "x", 1]):
            with self.subTest(request=request):
                self.client.send(request)
                self.assertIsNone(self.client.nothing())
        self.assert_alive()

    def test_validation_texts(self):
        cases = [
            ([5, 8192], "Wrong number of arguments: 1 sent, 2 expected"),
            ([5, 8192, 1, 7], "Wrong number of arguments: 3 sent, 2 expected"),
            ([5, "8192", 1], "Data at index 1 has the node code: 4, expected to be: 2"),
            ([7, 8192, 5], "Data at index 2 has the node code: 2, expected to be: 6"),
            ([18, 1, 2], "Wrong number of arguments: 2 sent, 4 expected"),
            ([28, 1, "not bytes"], "Data at index 2 has the node code: 4, expected to be: 5"),
            ([4, 8192, 1, None, None], "Data at index 3 has the node code: 0, expected to be: 8"),
            ([4, 8192, None, None, "x"], "Data at index 2 has the node code: 0, expected to be: 2"),
        ]
        for request, text in cases:
            with self.subTest(request=request):
                self.assertEqual(self.client.request(request), [1, 2, [WRONG, text]])
        # The bytes on the wire, not only the decoded value.
        self.client.send([5, 8192])
        raw = self.loop.run_until_complete(asyncio.wait_for(self.client.ws.recv(), REPLY_TIMEOUT))
        self.assertEqual(raw, cbor2.dumps([1, 2, [WRONG, "Wrong number of arguments: 1 sent, 2 expected"]]))

    def test_reads(self):
        stored = settings(self.program.root)["DeviceInfo"]
        self.assertEqual(self.client.request([5, 8192, 0]), [6, 8192, 0, 9])
        self.assertEqual(self.client.request([5, None, 8192, 0]), [6, 8192, 0, 9])
        row = self.client.request([8, 8192])
        self.assertEqual(row[:2], [9, 8192])
        self.assertEqual(row[2][:7], [stored["Product Name"], stored["Serial"], stored["Manufacturer"],
                                      stored["Production Date"], stored["FCC"], stored["ZYV"],
                                      stored["Calibration Date"]])
        self.assertEqual(len(row[2]), 8)  # hardware version and tester are not part of the row
        self.assertEqual(self.client.request([5, 8192, 9]), [6, 8192, 9, stored["HwVersion"]])
        self.assertEqual(self.client.request([5, 0x2002, 5]), [6, 0x2002, 5, "25.21.00"])
        self.assertEqual(len(self.client.request([8, 0x2002])[2]), 6)
        self.assertEqual(self.client.request([5, 0x2160, 1]), [6, 0x2160, 1, 2989])
        self.assertEqual(self.client.request([5, 0x2161, 1]), [6, 0x2161, 1, ""])  # no update found
        self.assertEqual(self.client.request([5, 0x2161, 2]), [6, 0x2161, 2, False])
        self.assertEqual(len(self.client.request([8, 0x2090])[2]), 11)
        self.assertEqual(self.client.request([5, 0x2071, 0]), [6, 0x2071, 0, 600])
        self.assertEqual(self.client.request([5, 0x2071, 5]), [6, 0x2071, 5, 600])
        errors = [
            ([5, 0x2161, 0], [1, 3, ["Could not get object directory value", 0x2161, 0]]),
            ([5, 8192, 11], [1, 3, ["Could not get object directory value", 8192, 11]]),
            ([5, 0x1234, 1], [1, 3, ["Could not get object directory value", 0x1234, 1]]),
            ([5, 2 ** 40, 1], [1, 3, ["Could not get object directory value", 2 ** 40, 1]]),
            ([8, 0x2161], [1, 3, ["Could not get object directory row", 0x2161]]),
        ]
        for request, reply in errors:
            with self.subTest(request=request):
                self.assertEqual(self.client.request(request), reply)

    def test_writes_reach_the_device(self):
        name = "Prüfgerät 7"
        self.assertEqual(self.client.request([4, 8192, 1, name]), [6, 8192, 1, name])
        self.assertEqual(settings(self.program.root)["DeviceInfo"]["Product Name"], name)
        self.assertIsNotNone(self.program.wait_for(lambda l: l.endswith("trace: test-qml product " + name)))
        self.assertEqual(self.client.request([5, 8192, 1]), [6, 8192, 1, name])

        self.assertEqual(self.client.request([4, 0x2175, 15, 12]), [6, 0x2175, 15, 12])
        self.assertEqual(settings(self.program.root)["ADCActiveConditioning"]["FREMD2_I_Param3"], "12")
        self.assertEqual(self.client.request([5, 0x2175, 15]), [6, 0x2175, 15, 12])

        self.assertEqual(self.client.request([4, 0x2070, 1, 2]), [6, 0x2070, 1, 2])
        self.assertIsNotNone(self.program.wait_for(lambda l: l.endswith("trace: test-qml brightness 2")))
        self.assertEqual(self.client.request([5, 0x2070, 1]), [6, 0x2070, 1, 2])
        # The brightness screen offers five options, 0 to 4.
        self.assertEqual(self.client.request([4, 0x2070, 1, 7])[:2], [1, 3])
        self.assertEqual(self.client.request([5, 0x2070, 1]), [6, 0x2070, 1, 2])

        # Entries hold 32-bit ints: a larger one is refused, never cut to its low bits (2^32 + 700
        # is no 700, 2^63 no -2^63). The other tests find the idle time as it was.
        idle = self.client.request([5, 0x2071, 0])[3]
        for number in (2 ** 32 + 700, 2 ** 63, 2 ** 64 - 1, -2 ** 63, -2 ** 64, 2 ** 31):
            with self.subTest(number=number):
                self.assertEqual(self.client.request([4, 0x2071, 3, number]),
                                 [1, 3, ["Could not set object directory value", 0x2071, 3]])
        self.assertEqual(self.client.request([5, 0x2071, 0]), [6, 0x2071, 0, idle])
        self.assertEqual(settings(self.program.root)["IdleTimePowerOff"]["IdleTimePowerOff_Time"], str(idle))
        # A double entry takes no integer that 64 bits do not hold either.
        self.assertEqual(self.client.request([4, 0x9010, 4, 2 ** 64 - 1]),
                         [1, 3, ["Could not set object directory value", 0x9010, 4]])
        # Indices and sub-indices are 16-bit: 2^32 + 0x2071 is no 0x2071.
        self.assertEqual(self.client.request([5, 2 ** 32 + 0x2071, 0]),
                         [1, 3, ["Could not get object directory value", 2 ** 32 + 0x2071, 0]])
        self.assertEqual(self.client.request([5, 0x2071, 2 ** 32]),
                         [1, 3, ["Could not get object directory value", 0x2071, 2 ** 32]])

        when = "2026-03-04 05:06:07"
        self.assertEqual(self.client.request([4, 0x2050, 1, when]), [6, 0x2050, 1, when])
        end = time.monotonic() + REPLY_TIMEOUT
        while not any(when in c for c in self.program.commands()) and time.monotonic() < end:
            time.sleep(0.05)
        self.assertTrue(any("timedatectl" in c and when in c for c in self.program.commands()),
                        self.program.commands())

    def test_refused_writes(self):
        before = settings(self.program.root)
        refused = [
            [4, 8192, 1, 5],                      # an int for a text
            [4, 8192, 0, 9],                      # the count
            [4, 8192, 8, "1.0"],                  # read-only firmware version
            [4, 8192, 11, "x"],                   # no such entry
            [4, 0x2175, 1, "12"],                 # a text for an int
            [4, 0x2175, 1, 1.5],                  # a double for an int
            [4, 0x2161, 2, 1],                    # an int for a bool
            [4, 0x2050, 1, "yesterday"],          # no clock form
            [4, 0x2050, 1, "2026-02-30 10:00:00"],
            [4, 0x2050, 1, "2026-01-01 10:00:00; reboot"],
            [4, 0x2050, 1, ["2026-01-01 10:00:00"]],
            [4, 8192, 1, "P" * 65400],            # identity texts: what no screen field takes
            [4, 8192, 10, "Kim\nLee"],
            [4, 0x2090, 4, "p" * 65400],          # no pass phrase hostapd takes
        ]
        for request in refused:
            with self.subTest(request=request):
                self.assertEqual(self.client.request(request),
                                 [1, 3, ["Could not set object directory value", request[1], request[2]]])
        self.assertEqual(settings(self.program.root), before)
        self.assertFalse(any("yesterday" in c or "reboot" in c for c in self.program.commands()))

    def test_rows(self):
        self.assertEqual(self.client.request([7, 0x2175, [3, 4]]), [9, 0x2175, [3, 4]])
        stored = settings(self.program.root)["ADCActiveConditioning"]
        self.assertEqual((stored["ODUParam0"], stored["ODUParam1"]), ("3", "4"))
        self.assertEqual(self.client.request([7, 0x2175, []]), [9, 0x2175, []])
        # The second element is refused: the first stays written.
        self.assertEqual(self.client.request([7, 0x2175, [5, "x"]]),
                         [1, 3, ["Could not set object directory row", 0x2175]])
        self.assertEqual(settings(self.program.root)["ADCActiveConditioning"]["ODUParam0"], "5")
        self.assertEqual(len(self.client.request([8, 0x2080])[2]), 1)
        # The idle time is a single value and counts its own row: value - 1 copies of it. At
        # 21843 s the row's reply is 65534 bytes; from 21844 s on it cannot be one message, and
        # the row read is answered with its error (the value itself reads as ever).
        self.assertEqual(self.client.request([4, 0x2071, 0, 21843]), [6, 0x2071, 0, 21843])
        self.client.send([8, 0x2071])
        raw = self.loop.run_until_complete(asyncio.wait_for(self.client.ws.recv(), REPLY_TIMEOUT))
        self.assertEqual(len(raw), 65534)
        self.assertEqual(cbor2.loads(raw), [9, 0x2071, [21843] * 21842])
        for idle in (21844, 70000, 2147483):
            with self.subTest(idle=idle):
                self.assertEqual(self.client.request([4, 0x2071, 0, idle]), [6, 0x2071, 0, idle])
                self.assertEqual(self.client.request([8, 0x2071]),
                                 [1, 3, ["Could not get object directory row", 0x2071]])
                self.assertEqual(self.client.request([5, 0x2071, 7]), [6, 0x2071, 7, idle])
        # A row write's reply repeats the values as doubles of 8 bytes: sent as floats of 4, a
        # row that fits a request can make a reply that does not. It is refused before any value
        # is written (the first one, an int the idle time takes, would have been).
        floats = 13000
        request = (b"\x83\x07\x19\x20\x71\x99" + (floats + 1).to_bytes(2, "big") + b"\x19\x02\x59"
                   + (b"\xfa" + struct.pack(">f", 1.5)) * floats)
        self.assertLessEqual(len(request), 65535)
        self.assertEqual(self.client.request_raw(request),
                         [1, 3, ["Could not set object directory row", 0x2071]])
        self.assertEqual(self.client.request([5, 0x2071, 0]), [6, 0x2071, 0, 2147483])
        self.assertEqual(self.client.request([4, 0x2071, 0, 4]), [6, 0x2071, 0, 4])
        self.assertEqual(self.client.request([8, 0x2071]), [9, 0x2071, [4, 4, 4]])
        self.assertEqual(self.client.request([4, 0x2071, 0, 600]), [6, 0x2071, 0, 600])

    def test_first_start_makes_the_maintenance_folder(self):
        # The folder is there from the first start on, so "." is the folder itself (refused),
        # not a file that is missing; and a file put there opens.
        self.assertEqual(self.first_folder_request, [1, 6, ["Access denied", "."]])
        folder = os.path.join(self.program.root, "opt/QOVII_Linux_App/maintenance")
        self.assertTrue(os.path.isdir(folder))
        with open(os.path.join(folder, "first.txt"), "wb") as f:
            f.write(b"first")
        self.assertEqual(self.client.request([10, "first.txt"]), [11, 0, 5, "first.txt"])
        self.assertEqual(self.client.request([12, 0]), [13, 0])

    def test_long_names_are_answered_with_an_error(self):
        # The open's errors repeat the name; near the message limit (the longest request holds
        # a name of 65530 bytes) that would make the reply too long for one message: "Access
        # denied" and "File not found" add 21 and 22 bytes to the name's. Such a name is no
        # argument (error 2, nothing looked up), whatever the open would have said of it.
        for name in ("bin" + "x" * 65525, "y" * 65530, "a/" * 32000, "é" * 2049):
            with self.subTest(name=name[:8], length=len(name.encode())):
                self.assertEqual(self.client.request([10, name]),
                                 [1, 2, [WRONG, "Data at index 1 is too long: %d bytes, at most 4096"
                                         % len(name.encode())]])
        # 4096 bytes are a name as any other: refused or not found, and repeated whole.
        for name, reply in (("bin" + "x" * 4093, [1, 6, ["Access denied", "bin" + "x" * 4093]]),
                            ("z" * 4096, [1, 11, ["File not found", "z" * 4096]])):
            with self.subTest(name=name[:8]):
                self.assertEqual(self.client.request([10, name]), reply)
        self.assert_alive()

    def test_messages_that_are_no_request(self):
        for message in ({1: 2}, {"a": [2]}, 5, "text", b"raw"):
            with self.subTest(message=message):
                self.client.send(message)
                self.assertIsNone(self.client.nothing())
        # Garbage, a cut-off array, an array of unknown length without its end, an empty message.
        for raw in (b"\xff\x00", b"\x83\x05\x19", b"\x9f\x02", b""):
            with self.subTest(raw=raw):
                self.client.send_raw(raw)
                self.assertIsNone(self.client.nothing())
        self.assert_alive()
        # CBOR's array of unknown length is an array all the same.
        self.client.send_raw(b"\x9f\x02\xff")
        self.assertEqual(self.client.receive(), [3])
        self.client.send_raw(b"\x9f\x05\x19\x21\x60\x01\xff")
        self.assertEqual(self.client.receive(), [6, 0x2160, 1, 0xBAD])

    def test_request_split_in_frames(self):
        whole = cbor2.dumps([5, 8192, 0])
        for pieces in ([whole[:2], whole[2:]],
                       # each piece a complete request of its own
                       [cbor2.dumps([2]), cbor2.dumps([2])]):
            with self.subTest(pieces=pieces):
                self.client.send_raw(pieces)
                self.assertIsNone(self.client.nothing())
        self.assert_alive()

    def test_frame_arriving_in_pieces_is_served(self):
        # One frame whose bytes reach the server in several reads, as on a busy network: it is
        # one request and gets its reply. The pause only shapes the input (the reads may still
        # merge, then the request is whole anyway).
        payload = cbor2.dumps([2])
        mask = b"\x11\x22\x33\x44"
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        frame = b"\x82" + bytes([0x80 | len(payload)]) + mask + masked
        transport = self.client.ws.transport
        for piece in (frame[:7], frame[7:]):
            transport.write(piece)
            self.loop.run_until_complete(asyncio.sleep(0.3))
        self.assertEqual(self.client.receive(), [3])
        self.assert_alive()

    def closed_by_server(self, client, timeout=30):
        """True once the server has ended the connection (waited for, up to the limit)."""
        async def wait():
            try:
                await asyncio.wait_for(client.ws.wait_closed(), timeout)
                return True
            except asyncio.TimeoutError:
                return False
        return self.loop.run_until_complete(wait())

    def test_oversized_messages_end_the_connection(self):
        # The largest message the server takes: 65535 bytes, here a ping with a byte string
        # beside it, which is answered.
        def padded_ping(size):
            head = 5 if size - 5 < 65536 else 7  # array, code and byte-string heads
            message = cbor2.dumps([2, bytes(size - head)])
            assert len(message) == size, len(message)
            return message
        largest = padded_ping(65535)
        self.assertEqual(self.client.request_raw(largest), [3])
        self.client.send_raw([largest[:40000], largest[40000:]])  # in frames: not reassembled
        self.assert_alive()

        # One byte more, in one frame or in several, and the connection ends with the close
        # status that says so (1009, message too big); so does a frame that announces 100 MB
        # and sends only its start. The next client is served.
        too_long = padded_ping(65536)
        huge = bytearray([0x82, 0xFF]) + (100 * 1024 * 1024).to_bytes(8, "big") + bytes(4)
        for name, send in (("65536 bytes", lambda c: c.send_raw(too_long)),
                           ("65561 bytes", lambda c: c.send_raw(padded_ping(65561))),
                           ("65536 bytes in frames", lambda c: c.send_raw([too_long[:40000], too_long[40000:]])),
                           ("100 MB announced", lambda c: c.ws.transport.write(bytes(huge) + bytes(70000)))):
            with self.subTest(name):
                client = self.client
                send(client)
                self.assertTrue(self.closed_by_server(client))
                self.assertEqual(client.ws.close_code, 1009)
                self.client = self.connect()
                self.assert_alive()

        # A header alone that announces too much ends it too, at once: not only when the silent
        # client is dropped a minute later (nor at the first ping, 30 s on, whose answer would
        # count as payload).
        client = self.client
        client.ws.transport.write(bytes(huge))
        self.assertTrue(self.closed_by_server(client, timeout=20))
        self.assertEqual(client.ws.close_code, 1009)
        self.client = self.connect()
        self.assert_alive()

    def test_broken_frames_fail_the_connection_at_once(self):
        # A frame that breaks the protocol fails the connection: the close frame says why (1002,
        # protocol error; 1009 for a length no message can have) and the server does not wait
        # for the client to answer it. The one place is free as soon as the close frame has
        # come, while the client still holds its end.
        self.client.close()
        mask = bytes([1, 2, 3, 4])
        for name, frame, status in (
                ("unknown opcode", RawClient.masked(0x83, b"x"), 1002),
                ("continuation without a start", RawClient.masked(0x80, cbor2.dumps([2])), 1002),
                ("ping in pieces", RawClient.masked(0x09, b"p"), 1002),
                # A 64-bit length with its top bit set: 2^63 bytes and more.
                ("length of 2^63", bytes([0x82, 0xFF, 0x80]) + bytes(7) + mask, 1009),
                ("length of 2^64 - 1", bytes([0x82, 0xFF]) + b"\xff" * 8 + mask, 1009),
                # Control frames carry at most 125 bytes.
                ("ping of 126 bytes", bytes([0x89, 0xFE, 0, 126]) + mask + bytes(126), 1002),
                ("close of 126 bytes", bytes([0x88, 0xFE, 0, 126]) + mask + bytes(126), 1002),
                # A client masks every frame (RFC 6455 5.1): an unmasked request is not served.
                ("unmasked request", bytes([0x82, len(cbor2.dumps([2]))]) + cbor2.dumps([2]), 1002),
                ("unmasked ping", bytes([0x89, 1]) + b"p", 1002)):
            with self.subTest(name):
                raw = RawClient.served(self.port)
                try:
                    raw.sock.sendall(frame)
                    answer = raw.frame()
                    self.assertIsNotNone(answer, "the connection ended without a close frame")
                    opcode, reason = answer
                    self.assertEqual((opcode, reason[:2]), (RawClient.CLOSE, status.to_bytes(2, "big")))
                    other = connect_once(self.loop, self.port)
                    self.assertIsNotNone(other, "the failed connection still held the one place")
                    other.close()
                    self.assertIsNone(raw.frame())  # the server has closed its end
                finally:
                    raw.close()

    def test_what_came_before_a_broken_frame_is_served(self):
        # The upgrade request, a file's open, write and close, 57 pings and a frame that breaks
        # the protocol, all in one write: every request is carried out and answered, in order,
        # then the close frame says why the connection is failed. More requests than the server
        # holds at once come with the upgrade, so the server stops reading them on its way,
        # whatever the machine's speed. (tst_brokenframes drives the splits into writes with the
        # request handler held.)
        self.client.close()
        ping = cbor2.dumps([2])
        mask = bytes(4)
        folder = os.path.join(self.program.root, "opt/QOVII_Linux_App/maintenance")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "before.txt")
        requests = (RawClient.masked(0x82, cbor2.dumps([10, "before.txt"]))
                    + RawClient.masked(0x82, cbor2.dumps([16, 0, 0, b"new!"]))
                    + RawClient.masked(0x82, cbor2.dumps([12, 0])) + RawClient.masked(0x82, ping) * 57)
        replies = [(RawClient.BINARY, [11, 0, 3, "before.txt"]), (RawClient.BINARY, [17, 0, 0, 4]),
                   (RawClient.BINARY, [13, 0])] + [(RawClient.BINARY, [3])] * 57

        def decoded(frames):
            return [(opcode, cbor2.loads(payload) if opcode == RawClient.BINARY else payload)
                    for opcode, payload in frames]

        for name, broken, status in (
                ("unknown opcode", RawClient.masked(0x83, b"x"), 1002),
                ("continuation without a message", RawClient.masked(0x80, ping), 1002),
                ("new message inside a message", RawClient.masked(0x02, ping) + RawClient.masked(0x82, ping), 1002),
                ("ping in pieces", RawClient.masked(0x09, b"p"), 1002),
                ("reserved bit", RawClient.masked(0xC2, ping), 1002),
                ("unmasked frame", bytes([0x82, len(ping)]) + ping, 1002),
                ("ping of 126 bytes", bytes([0x89, 0xFE, 0, 126]) + mask + bytes(126), 1002),
                ("close of 1 byte", RawClient.masked(0x88, b"x"), 1002),
                ("close reason no UTF-8", RawClient.masked(0x88, b"\x03\xe8\xc3\x28"), 1007),
                ("length of 2^63", bytes([0x82, 0xFF, 0x80]) + bytes(7) + mask, 1009),
                ("message longer than any request", bytes([0x82, 0xFF]) + (70000).to_bytes(8, "big") + mask, 1009)):
            with self.subTest(name):
                with open(path, "wb") as f:
                    f.write(b"old")
                head, frames = RawClient.upgrade_with(self.port, requests + broken)
                self.assertTrue(head.startswith(b"HTTP/1.1 101"), head)
                self.assertEqual(decoded(frames), replies + [(RawClient.CLOSE, status.to_bytes(2, "big"))])
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), b"new!")
        with self.subTest("ping, unmasked frame"):
            raw = RawClient.served(self.port)
            try:
                raw.sock.sendall(RawClient.masked(0x89, b"ping") + bytes([0x82, len(ping)]) + ping)
                self.assertEqual(raw.frames(), [(RawClient.PONG, b"ping"),
                                                (RawClient.CLOSE, (1002).to_bytes(2, "big"))])
            finally:
                raw.close()

    def test_requests_before_the_clients_close_are_served(self):
        # A client that sends its requests and its own close frame at once, before any reply
        # came: each request is carried out and answered, in order, and the server's close frame
        # (the client's status) comes after the last reply. The upgrade request comes in the
        # same write. (tst_brokenframes drives the splits into writes with the handler held.)
        self.client.close()
        self.client = self.connect()
        original = self.client.request([5, 0x2000, 10])[3]
        self.client.close()

        def masked(request):
            return RawClient.masked(0x82, cbor2.dumps(request))

        def value(text):
            return (RawClient.BINARY, [6, 0x2000, 10, text])

        def served(requests, close):
            head, frames = RawClient.upgrade_with(self.port, b"".join(masked(r) for r in requests) + close)
            self.assertTrue(head.startswith(b"HTTP/1.1 101"), head)
            return [(opcode, cbor2.loads(payload) if opcode == RawClient.BINARY else payload)
                    for opcode, payload in frames]

        close = RawClient.masked(0x88, (1000).to_bytes(2, "big"))
        writes = ["Close %d" % i for i in range(10)]
        self.assertEqual(served([[4, 0x2000, 10, text] for text in writes], close),
                         [value(text) for text in writes] + [(RawClient.CLOSE, (1000).to_bytes(2, "big"))])
        # Seven reads, a write and the close, round after round: the write is answered each time.
        last = writes[-1]
        for turn in range(10):
            with self.subTest(turn=turn):
                text = "Turn %d" % turn
                self.assertEqual(served([[5, 0x2000, 10]] * 7 + [[4, 0x2000, 10, text]], close),
                                 [value(last)] * 7 + [value(text), (RawClient.CLOSE, (1000).to_bytes(2, "big"))])
                last = text
        # A close frame without a status is answered with one without a status.
        self.assertEqual(served([[5, 0x2000, 10]], RawClient.masked(0x88, b"")),
                         [value(last), (RawClient.CLOSE, b"")])
        self.client = self.connect()
        self.assertEqual(self.client.request([5, 0x2000, 10]), [6, 0x2000, 10, last])
        self.assertEqual(self.client.request([4, 0x2000, 10, original]), [6, 0x2000, 10, original])

    def test_file_written_right_before_the_close_is_kept(self):
        # The service software's way with the websocket library: a file's open, write and close,
        # then the connection's close, without waiting for a reply in between. The file has its
        # new content every time, and every reply came before the close.
        self.client.close()
        folder = os.path.join(self.program.root, "opt/QOVII_Linux_App/maintenance")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "closing.txt")
        for turn in range(20):
            with self.subTest(turn=turn):
                with open(path, "wb") as f:
                    f.write(b"old")
                content = b"turn %d" % turn
                client = self.connect()
                for request in ([10, "closing.txt"], [16, 0, 0, content], [12, 0]):
                    client.send(request)
                client.close()
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), content)
                self.assertEqual(client.ws.close_code, 1000)
                self.assertEqual([client.receive() for _ in range(3)],
                                 [[11, 0, 3, "closing.txt"], [17, 0, 0, len(content)], [13, 0]])
        self.client = self.connect()

    def test_second_client_refused(self):
        # A second client is upgraded and then closed with the status that tells it to try
        # again later (1013), not left to find the connection gone.
        async def second():
            ws = await websockets.connect("ws://127.0.0.1:%d" % self.port,
                                          subprotocols=[PROTOCOL], open_timeout=REPLY_TIMEOUT)
            try:
                await ws.send(cbor2.dumps([2]))
                return await asyncio.wait_for(ws.recv(), REPLY_TIMEOUT)
            except websockets.exceptions.ConnectionClosed as closed:
                return closed.rcvd.code if closed.rcvd else "closed without a close frame"
            finally:
                await ws.close()

        self.assertEqual(self.loop.run_until_complete(second()), 1013)
        # The first client keeps its state: replies through the handler still reach it.
        self.assertEqual(self.client.request([2]), [3])
        self.assertEqual(self.client.request([5, 8192, 0]), [6, 8192, 0, 9])
        self.assertEqual(self.client.request([8, 0x2160]), [9, 0x2160, [2989]])

    def test_pipelined_reads_all_answered_in_order(self):
        # Requests sent without waiting: every one is answered, in the order sent.
        requests = [[5, 8192, 0], [2], [8, 0x2160], [5, 0x2160, 1], [5, 0x1234, 1]] * 4
        replies = [[6, 8192, 0, 9], [3], [9, 0x2160, [2989]], [6, 0x2160, 1, 2989],
                   [1, 3, ["Could not get object directory value", 0x1234, 1]]] * 4
        for request in requests:
            self.client.send(request)
        self.assertEqual([self.client.receive() for _ in replies], replies)
        self.assertIsNone(self.client.nothing())

    def test_texts_that_are_no_utf8_are_refused(self):
        # A text string of bytes that are no UTF-8 is refused and never echoed; the stored value
        # stays. (cbor2 cannot send such a string: the item is written by hand.)
        name = self.client.request([5, 8192, 1])[3]
        for raw in (b"a\xffb", b"a\xed\xa0\x80", b"\xc0\xaf"):
            with self.subTest(raw=raw):
                message = bytes([0x84, 0x04, 0x19, 0x20, 0x00, 0x01, 0x60 + len(raw)]) + raw
                reply = self.client.request_raw(message)
                self.assertEqual(reply, [1, 3, ["Could not set object directory value", 8192, 1]])
        self.assertEqual(self.client.request([5, 8192, 1]), [6, 8192, 1, name])
        self.assertEqual(settings(self.program.root)["DeviceInfo"]["Product Name"], name)

    def test_handles_beyond_64_bits_are_wrong_arguments(self):
        # -2^64 keeps 0 in its low 64 bits: it must not reach the file of handle 0.
        folder = os.path.join(self.program.root, "opt/QOVII_Linux_App/maintenance")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "handle0.txt"), "wb") as f:
            f.write(b"kept")
        opened = self.client.request([10, "handle0.txt"])
        self.assertEqual(opened[:1] + opened[2:], [11, 4, "handle0.txt"])
        handle = opened[1]
        huge = -2 ** 64
        text = "Data at index %d is out of range: -18446744073709551616"
        for request, at in (([14, huge, 0, 4], 1), ([16, huge, 0, b"XX"], 1), ([12, huge], 1),
                            ([14, handle, huge, 4], 2), ([14, handle, 0, huge], 3), ([16, handle, huge, b"XX"], 2)):
            with self.subTest(request=request):
                self.assertEqual(self.client.request(request), [1, 2, [WRONG, text % at]])
        self.assertEqual(self.client.request([14, handle, 0, 4]), [15, handle, 0, b"kept"])
        self.assertEqual(self.client.request([12, handle]), [13, handle])
        with open(os.path.join(folder, "handle0.txt"), "rb") as f:
            self.assertEqual(f.read(), b"kept")

    def test_service_mode_ends_with_the_connection(self):
        # However the connection of the client that started the service mode ends, the keys act
        # again: its close, its socket closed without a close frame or reset, and a broken frame.
        self.client.close()

        def mode_after(end_connection):
            raw = RawClient.served(self.port)
            try:
                self.assertEqual(raw.request([4, 0x3000, 2, 1]), [6, 0x3000, 2, 1])
                self.assertEqual(raw.request([5, 0x3000, 2]), [6, 0x3000, 2, 1])
                end_connection(raw)
            finally:
                raw.close()
            # The next client reads the mode once the server has let the last one go.
            client = self.connect()
            try:
                end = time.monotonic() + REPLY_TIMEOUT
                while True:
                    mode = client.request([5, 0x3000, 2])[3]
                    if mode == 0 or time.monotonic() > end:
                        return mode
                    time.sleep(0.05)
            finally:
                client.close()

        def close_frame(raw):
            raw.send(RawClient.CLOSE, (1000).to_bytes(2, "big"))
            while raw.frame() is not None:
                pass

        def reset(raw):
            # SO_LINGER with a zero time: close sends a reset, no FIN and no close frame.
            raw.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))

        def broken_frame(raw):
            raw.send_frame(0xC2, cbor2.dumps([2]))  # a reserved bit set
            while raw.frame() is not None:
                pass

        for name, end_connection in (("close frame", close_frame), ("socket closed", lambda raw: None),
                                     ("reset", reset), ("broken frame", broken_frame)):
            with self.subTest(name):
                self.assertEqual(mode_after(end_connection), 0)
        self.client = self.connect()

    def test_disconnect_request(self):
        self.client.send([-1])
        self.client.send([2])
        self.assertIsNone(self.client.nothing())
        # Value replies bypass the handler's signal and still arrive.
        self.assertEqual(self.client.request([5, 8192, 0]), [6, 8192, 0, 9])


class CleanEndTest(unittest.TestCase):
    def test_clean_end_with_a_client_connected(self):
        # The program ends on SIGTERM while a client is still connected. A program of its own:
        # the other tests keep theirs, whatever order they run in.
        import signal
        port = free_port()
        program = Program(extra_env={"QOVII_MAINTENANCE_PORT": str(port)})
        loop = asyncio.new_event_loop()
        asyncio.set_event_loop(loop)
        try:
            self.assertTrue(program.wait_for(lambda l: l == "trace: post-GUI step done", 60),
                            "\n".join(program.lines))
            client = connect_client(loop, port)
            self.assertIsNotNone(client, "the server accepted no client")
            self.assertEqual(client.request([5, 8192, 0]), [6, 8192, 0, 9])
            program.proc.send_signal(signal.SIGTERM)
            self.assertEqual(program.finish(), 0)
            try:
                client.close()
            except websockets.exceptions.WebSocketException:
                pass  # the program has ended
        finally:
            loop.close()
            program.close()


class LongStoredTextsTest(unittest.TestCase):
    """Identity texts a settings file holds, longer than any screen writes: a value or a row that
    one message cannot carry is answered with its error, the others as ever."""
    PRODUCT = "P" * 65530   # a value reply of 65539 bytes
    SERIAL = "S" * 40000    # each fits alone; with the next one the row does not
    MAKER = "M" * 30000

    @classmethod
    def setUpClass(cls):
        def prepare(root):
            path = os.path.join(root, "mnt/mntuser/config/PersistentSettings.json")
            with open(os.path.join(root, "opt/QOVII_Linux_App/bin/PersistentSettings.json")) as f:
                stored = json.load(f)
            stored["DeviceInfo"].update({"Product Name": cls.PRODUCT, "Serial": cls.SERIAL,
                                         "Manufacturer": cls.MAKER})
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                json.dump(stored, f)

        cls.port = free_port()
        cls.program = Program(extra_env={"QOVII_MAINTENANCE_PORT": str(cls.port)}, prepare=prepare)
        line = cls.program.wait_for(lambda l: l == "trace: post-GUI step done", 60)
        assert line, "\n".join(cls.program.lines)
        cls.loop = asyncio.new_event_loop()
        asyncio.set_event_loop(cls.loop)

    @classmethod
    def tearDownClass(cls):
        cls.loop.close()
        cls.program.close()

    def test_replies_too_long_for_one_message(self):
        client = connect_client(self.loop, self.port)
        self.assertIsNotNone(client, "the server accepted no client")
        self.addCleanup(client.close)
        self.assertEqual(client.request([5, 0x2000, 2]), [6, 0x2000, 2, self.SERIAL])
        self.assertEqual(client.request([5, 0x2000, 3]), [6, 0x2000, 3, self.MAKER])
        self.assertEqual(client.request([5, 0x2000, 1]),
                         [1, 3, ["Could not get object directory value", 0x2000, 1]])
        self.assertEqual(client.request([8, 0x2000]), [1, 3, ["Could not get object directory row", 0x2000]])
        self.assertEqual(client.request([2]), [3])


class RawClient:
    """A websocket client on a bare socket: it sees the server's pings and answers them only
    when the test does."""

    PING, PONG, CLOSE, BINARY = 0x9, 0xA, 0x8, 0x2

    def __init__(self, port, following=b"", check=True):
        """Connects and sends the upgrade request with following in the same write; head is the
        answer's head (checked to be a 101 unless check is false)."""
        end = time.monotonic() + 30 * TIME_SCALE
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=REPLY_TIMEOUT)
                break
            except OSError:
                if time.monotonic() > end:
                    raise
                time.sleep(0.2)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
                           "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\n"
                           "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: %s\r\n\r\n"
                           % (port, key, PROTOCOL)).encode() + following)
        self.buffer = b""
        while b"\r\n\r\n" not in self.buffer:
            chunk = self.sock.recv(4096)
            if not chunk:
                if check:
                    raise AssertionError("handshake refused")
                break
            self.buffer += chunk
        self.head, _, self.buffer = self.buffer.partition(b"\r\n\r\n")
        if check and not self.head.startswith(b"HTTP/1.1 101"):
            raise AssertionError(self.head)

    @classmethod
    def upgrade_with(cls, port, following):
        """The answer's head and every frame up to the end, for the upgrade request and following
        sent in one write; tried again while another client holds the one place (1013)."""
        end = time.monotonic() + 30 * TIME_SCALE
        while True:
            client = cls(port, following, check=False)
            try:
                head, frames = client.head, client.frames()
            finally:
                client.close()
            busy = [(cls.CLOSE, (1013).to_bytes(2, "big"))]
            if [(opcode, payload[:2]) for opcode, payload in frames] != busy or time.monotonic() > end:
                return head, frames
            time.sleep(0.2)

    def frames(self):
        """Every frame up to the end of the connection."""
        frames = []
        while True:
            frame = self.frame()
            if frame is None:
                return frames
            frames.append(frame)

    def _take(self, count):
        while len(self.buffer) < count:
            try:
                chunk = self.sock.recv(65536)
            except ConnectionResetError:
                chunk = b""
            if not chunk:
                return None
            self.buffer += chunk
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def frame(self):
        """(opcode, payload) of the next frame; None once the server has ended the connection."""
        head = self._take(2)
        if head is None:
            return None
        length = head[1] & 0x7F
        if length >= 126:
            size = self._take(2 if length == 126 else 8)
            if size is None:
                return None
            length = int.from_bytes(size, "big")
        payload = self._take(length) if length else b""
        return None if payload is None else (head[0] & 0x0F, payload)

    @classmethod
    def served(cls, port):
        """A client the server accepted (it answers a ping); an earlier client's end may still
        be on its way to the server, so a refusal is retried for a while."""
        end = time.monotonic() + 30 * TIME_SCALE
        while True:
            client = None
            try:
                client = cls(port)
                if client.request([2]) == [3]:
                    return client
            except (OSError, AssertionError):
                pass
            if client:
                client.close()
            if time.monotonic() > end:
                raise AssertionError("the server accepted no client")
            time.sleep(0.2)

    def send(self, opcode, payload):
        self.send_frame(0x80 | opcode, payload)

    @staticmethod
    def masked(first, payload):
        """One masked frame: first is its first byte (final bit, opcode)."""
        mask = os.urandom(4)
        assert len(payload) < 126
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        return bytes([first, 0x80 | len(payload)]) + mask + masked

    def send_frame(self, first, payload):
        self.sock.sendall(self.masked(first, payload))

    def request(self, message):
        """The reply to a request; pings that come first are answered."""
        self.send(self.BINARY, cbor2.dumps(message))
        while True:
            frame = self.frame()
            if frame is None:
                raise AssertionError("connection ended")
            if frame[0] == self.PING:
                self.send(self.PONG, frame[1])
                continue
            return cbor2.loads(frame[1])

    def close(self):
        self.sock.close()


class IdleClientTest(unittest.TestCase):
    def test_silent_client_is_dropped(self):
        """A client is pinged when it is silent; one that answers stays, one that has vanished
        is dropped and frees the one slot. The times are shortened for the test."""
        port = free_port()
        program = Program(extra_env={"QOVII_MAINTENANCE_PORT": str(port),
                                     "QOVII_MAINTENANCE_PING_SECONDS": "1",
                                     "QOVII_MAINTENANCE_HANGUP_SECONDS": "3"})
        loop = asyncio.new_event_loop()
        asyncio.set_event_loop(loop)
        raw = None
        try:
            self.assertTrue(program.wait_for(lambda l: l == "trace: post-GUI step done", 60))
            raw = RawClient(port)
            self.assertEqual(raw.request([2]), [3])
            # Four answered pings outlast the hang-up time: answering keeps the client.
            for _ in range(4):
                frame = raw.frame()
                self.assertIsNotNone(frame, "dropped although it answered")
                self.assertEqual(frame[0], RawClient.PING)
                raw.send(RawClient.PONG, frame[1])
            self.assertEqual(raw.request([5, 8192, 0]), [6, 8192, 0, 9])
            # Silent from now on, as a client that vanished: the server ends the connection.
            while True:
                frame = raw.frame()
                if frame is None:
                    break
                self.assertIn(frame[0], (RawClient.PING, RawClient.CLOSE))
            # The slot is free for the next client.
            client = connect_client(loop, port)
            self.assertIsNotNone(client, "the next client was not served")
            client.close()
        finally:
            if raw:
                raw.close()
            loop.close()
            program.close()


class TakenPortTest(unittest.TestCase):
    def test_taken_port_is_named_once(self):
        """A port held by another program is named once on the console, with the variable that
        chooses another; the server keeps trying quietly and serves once the port is free."""
        port = free_port()
        blocker = socket.socket()
        blocker.bind(("127.0.0.1", port))
        blocker.listen(1)
        program = Program(extra_env={"QOVII_MAINTENANCE_PORT": str(port)})
        loop = asyncio.new_event_loop()
        asyncio.set_event_loop(loop)
        try:
            def named():
                return [l for l in program.error_lines() if "maintenance server" in l]
            end = time.monotonic() + 60 * TIME_SCALE
            while not named() and time.monotonic() < end and program.proc.poll() is None:
                program.wait_for(lambda l: False, 0.1)
            self.assertEqual(len(named()), 1, program.error_lines())
            self.assertIn(str(port), named()[0])
            self.assertIn("QOVII_MAINTENANCE_PORT", named()[0])
            # Retries pass (one a second) while the port stays taken.
            program.wait_for(lambda l: False, 3 * QUIET)
            blocker.close()
            client = connect_client(loop, port)
            self.assertIsNotNone(client, "the server did not take the port once it was free")
            client.close()
            self.assertEqual(len(named()), 1, program.error_lines())
            self.assertFalse([l for l in program.error_lines() if "binding" in l], program.error_lines())
        finally:
            blocker.close()
            loop.close()
            program.close()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
