#!/usr/bin/env python3
"""The service software's side of the maintenance server against the whole program running
offscreen: file transfers in the maintenance folder, the start-up logo, the service mode with
keys from the simulated co-processor, the co-processor's persistent words, channel summaries,
battery values, the socket requests and, last, the restart command."""
import asyncio
import json
import os
import struct
import sys
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_maintenance_server import (QUIET, REPLY_TIMEOUT, WRONG, connect_client,  # noqa: E402
                                     free_port)
from test_startup import TIME_SCALE, Program, measured_memory_env  # noqa: E402
from test_cm33_startup import Cm33Control  # noqa: E402

FOLDER = "opt/QOVII_Linux_App/maintenance"
PERSISTENT = "cm33_fw/cm33_persistent_data.bin"
# The largest fragment one reply can carry.
MAX_FRAGMENT = 65512
# Three single-channel sensors: two on INA inputs, one on CAN.
SCENARIO = {"sensors": [{"id": 0, "port": 0, "part": "TRPA0600", "serial": 1001},
                        {"id": 1, "port": 1, "part": "TRTA0150", "serial": 1002},
                        {"id": 256, "port": 6, "part": "TRCT-0200-00", "serial": 2001}]}


def png(width, height, rgba):
    """A small true-colour PNG with alpha, every pixel rgba."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    rows = b"".join(b"\x00" + bytes(rgba) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def prepare(root):
    folder = os.path.join(root, FOLDER)
    os.makedirs(folder, exist_ok=True)
    files = {"report.txt": b"0123456789", "other.txt": b"abc", "big.txt": b"x" * 70000,
             "start.png": png(4, 3, (200, 10, 20, 255)), "upload.dat": b"old content",
             "swap.txt": b"original content", "keep.txt": b"kept as it was",
             "digits.txt": b"0123456789"}
    for name, content in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(content)
    with open(os.path.join(root, "etc_passwd_decoy"), "w") as f:
        f.write("not for the client")
    os.makedirs(os.path.join(root, "run"), exist_ok=True)
    with open(os.path.join(root, "run", "cm33-scenario.json"), "w") as f:
        json.dump(SCENARIO, f)


def process_memory(pid, field):
    """A figure of /proc/PID/status in KiB (VmRSS, VmHWM)."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError("no %s for %d" % (field, pid))


def word(root, index):
    with open(os.path.join(root, PERSISTENT), "rb") as f:
        block = f.read()
    assert len(block) == 512, len(block)
    return struct.unpack_from("<H", block, 2 * index)[0]


class MaintenanceServiceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.port = free_port()
        cls.program = Program(extra_env={"QOVII_MAINTENANCE_PORT": str(cls.port), **measured_memory_env()},
                              prepare=prepare)
        line = cls.program.wait_for(lambda l: l == "trace: post-GUI step done", 60)
        assert line, "\n".join(cls.program.lines)
        cls.loop = asyncio.new_event_loop()
        asyncio.set_event_loop(cls.loop)
        cls.control = None

    @classmethod
    def tearDownClass(cls):
        if cls.control:
            cls.control.close()
        cls.loop.close()
        cls.program.close()

    def setUp(self):
        self.client = self.connect()

    def tearDown(self):
        try:
            self.client.close()
        except Exception:  # the program may have ended (restart)
            pass

    def connect(self, **options):
        client = connect_client(self.loop, self.port, **options)
        if client is None:
            self.fail("the server accepted no client")
        return client

    def request(self, message):
        return self.client.request(message)

    def path(self, name):
        return os.path.join(self.program.root, FOLDER, name)

    def co_processor(self):
        cls = type(self)
        if cls.control is None:
            sock = os.path.join(self.program.root, "run", "cm33.sock")
            end = time.monotonic() + 30 * TIME_SCALE
            while not os.path.exists(sock) and time.monotonic() < end:
                time.sleep(0.05)
            cls.control = Cm33Control(sock)
        return cls.control

    def until(self, message, predicate, timeout=30):
        """Repeats a request until its reply satisfies predicate; returns the last reply."""
        end = time.monotonic() + timeout * TIME_SCALE
        while True:
            reply = self.request(message)
            if predicate(reply) or time.monotonic() > end:
                return reply
            time.sleep(0.1)

    def test_file_examples(self):
        self.assertEqual(self.request([10, "report.txt"]), [11, 0, 10, "report.txt"])
        self.assertEqual(self.request([10, "report.txt"]), [1, 13, ["File already opened", "report.txt"]])
        self.assertEqual(self.request([10, "other.txt"]), [11, 1, 3, "other.txt"])
        self.assertEqual(self.request([10, "file.txt"]), [1, 11, ["File not found", "file.txt"]])

        self.assertEqual(self.request([14, 0, 0, 10]), [15, 0, 0, b"0123456789"])
        self.assertEqual(self.request([14, 0, 3, 4]), [15, 0, 3, b"3456"])
        self.assertEqual(self.request([14, 0, 10, 0]), [15, 0, 10, b""])
        out = "Offset or length of data to read out of bounds"
        self.assertEqual(self.request([14, 0, 10, 1]), [1, 12, [out, 0, 10, 1, 10]])
        # Offsets are counts below 2^63: a negative one, or one that only 64 unsigned bits hold,
        # is a wrong argument.
        for offset in (-1, 2 ** 64 - 1):
            with self.subTest(offset=offset):
                self.assertEqual(self.request([14, 0, offset, 2])[:2], [1, 2])

        # The first write at 0 empties the file, the later ones write over it; the file takes
        # the new content when the handle is closed, reads see it before.
        self.assertEqual(self.request([16, 0, 0, b"abc"]), [17, 0, 0, 3])
        self.assertEqual(self.request([16, 0, 3, b"def"]), [17, 0, 3, 3])
        self.assertEqual(self.request([16, 0, 0, b"X"]), [17, 0, 0, 1])
        with open(self.path("report.txt"), "rb") as f:
            self.assertEqual(f.read(), b"0123456789")
        self.assertEqual(self.request([14, 0, 0, 6]), [15, 0, 0, b"Xbcdef"])

        # Handles are reused after closing.
        self.assertEqual(self.request([12, 0]), [13, 0])
        with open(self.path("report.txt"), "rb") as f:
            self.assertEqual(f.read(), b"Xbcdef")
        self.assertEqual(self.request([12, 0]), [1, 6, ["Unknown file handle", 0]])
        self.assertEqual(self.request([16, 0, 0, b"q"]), [1, 6, ["Unknown file handle", 0]])
        self.assertEqual(self.request([10, "report.txt"]), [11, 0, 6, "report.txt"])
        for handle in (0, 1):
            self.assertEqual(self.request([12, handle]), [13, handle])

    def test_fragments_as_large_as_one_message(self):
        self.assertEqual(self.request([10, "big.txt"]), [11, 0, 70000, "big.txt"])
        reply = self.request([14, 0, 0, MAX_FRAGMENT])
        self.assertEqual(reply[:3], [15, 0, 0])
        self.assertEqual(reply[3], b"x" * MAX_FRAGMENT)
        # One byte more would not fit into one message: refused before anything is read.
        self.assertEqual(self.request([14, 0, 0, MAX_FRAGMENT + 1])[:2], [1, 12])
        data = bytes(range(256)) * 250
        self.assertEqual(self.request([16, 0, 0, data]), [17, 0, 0, len(data)])
        self.assertEqual(self.request([12, 0]), [13, 0])
        self.assertEqual(os.path.getsize(self.path("big.txt")), len(data))

    def test_refused_names(self):
        for name in ("binfile.dat", "../../../etc/passwd", "../../../etc_passwd_decoy", "/etc/passwd",
                     "sub/bin/x"):
            with self.subTest(name=name):
                self.assertEqual(self.request([10, name]), [1, 6, ["Access denied", name]])
        # Nothing was opened: the first handle is still free.
        self.assertEqual(self.request([12, 0]), [1, 6, ["Unknown file handle", 0]])

    def test_picture_becomes_the_logo(self):
        logo = self.path("logo.png")
        self.assertFalse(os.path.exists(logo))
        self.client.send([10, "start.png"])
        self.assertIsNone(self.client.nothing())
        end = time.monotonic() + REPLY_TIMEOUT
        while not os.path.exists(logo) and time.monotonic() < end:
            time.sleep(0.05)
        with open(logo, "rb") as f:
            self.assertEqual(f.read(), bytes((200, 10, 20, 255)) * 12)  # raw pixels, no header
        self.assertEqual(self.request([2]), [3])

    def test_disconnect_forgets_handles(self):
        self.assertEqual(self.request([10, "other.txt"]), [11, 0, 3, "other.txt"])
        self.client.close()
        self.client = self.connect()
        self.assertEqual(self.request([14, 0, 0, 1]), [1, 6, ["Unknown file handle", 0]])
        self.assertEqual(self.request([10, "other.txt"]), [11, 0, 3, "other.txt"])
        self.assertEqual(self.request([12, 0]), [13, 0])

    def test_service_mode_records_keys(self):
        control = self.co_processor()
        self.assertEqual(self.request([5, 0x3000, 3]), [6, 0x3000, 3, 255])
        self.assertEqual(self.request([4, 0x3000, 2, 1]), [6, 0x3000, 2, 1])
        self.assertEqual(self.request([5, 0x3000, 2]), [6, 0x3000, 2, 1])
        control.command("key F2")
        self.assertEqual(self.until([5, 0x3000, 3], lambda r: r[3] != 255), [6, 0x3000, 3, 3])
        self.assertEqual(self.request([5, 0x3002, 3]), [6, 0x3002, 3, 3])
        self.assertEqual(self.request([4, 0x3000, 2, 0]), [6, 0x3000, 2, 0])
        self.assertEqual(self.request([5, 0x3000, 3]), [6, 0x3000, 3, 255])

    def test_coprocessor_words(self):
        root = self.program.root
        for index, sub, number in ((0x9081, 1, 0), (0x3004, 1, 9)):
            with self.subTest(index=hex(index)):
                self.assertNotEqual(word(root, number), 4464)
                # A value the 16-bit word cannot hold is refused, not cut.
                for refused in (70000, 65536, -5):
                    self.assertEqual(self.request([4, index, sub, refused]),
                                     [1, 3, ["Could not set object directory value", index, sub]])
                self.assertNotEqual(word(root, number), 4464)
                self.assertEqual(self.request([4, index, sub, 4464]), [6, index, sub, 4464])
                self.assertEqual(self.request([5, index, sub]), [6, index, sub, 4464])
                self.assertEqual(word(root, number), 4464)
        self.assertEqual(self.request([4, 0x9081, 8, True]), [6, 0x9081, 8, True])
        self.assertEqual(word(root, 7), 1)
        self.assertEqual(self.request([8, 0x9081]), [1, 3, ["Could not get object directory row", 0x9081]])

    def test_channel_summaries(self):
        reply = self.until([5, 0x9050, 3], lambda r: r[3] != "Channel not connected", 60)
        summaries = [self.request([5, 0x9050, sub])[3] for sub in range(1, 5)]
        for text in summaries[:3]:
            fields = text.split(",")
            self.assertEqual(len(fields), 6, text)
            float(fields[1])
        names = sorted(text.split(",")[0][:3] for text in summaries[:3])
        self.assertEqual(names, ["CAN", "INA", "INA"], summaries)
        self.assertEqual(summaries[3], "Channel not connected")
        self.assertEqual(self.request([5, 0x9050, 16]), [6, 0x9050, 16, "Channel not connected"])
        self.assertEqual(self.request([5, 0x9050, 17]), [1, 3, ["Could not get object directory value", 0x9050, 17]])
        # The live descriptions of the same inputs carry their raw input.
        analog = self.request([5, 0x3003, 2])[3]
        self.assertEqual(analog.count("mV;"), 2, analog)
        self.assertEqual(len(analog.split(";")), 2 * 4 + 1, analog)
        can = self.request([5, 0x3003, 1])[3]
        self.assertEqual(len(can.split(";")), 4, can)
        self.assertTrue(can.startswith("CAN"), can)
        self.assertEqual(self.request([5, 0x3003, 3]), [6, 0x3003, 3, ""])  # no AUX input
        self.assertIsNotNone(reply)

    def test_battery_current_sign(self):
        control = self.co_processor()
        control.command("battery 7400 1")
        self.assertEqual(self.until([5, 0x9080, 1], lambda r: r[3] == 900.0), [6, 0x9080, 1, 900.0])
        self.assertEqual(self.request([5, 0x9080, 12]), [6, 0x9080, 12, True])
        self.assertEqual(self.request([5, 0x9090, 0]), [6, 0x9090, 0, 5.05])
        self.assertEqual(self.request([5, 0x9090, 7]), [6, 0x9090, 7, 5.05])
        control.command("battery 7400 0")
        self.assertEqual(self.until([5, 0x9080, 1], lambda r: r[3] == -350.0), [6, 0x9080, 1, -350.0])
        self.assertEqual(self.request([5, 0x9080, 6]), [6, 0x9080, 6, False])
        self.assertEqual(self.request([5, 0x9090, 0]), [6, 0x9090, 0, 0.0])
        voltage = self.request([5, 0x9080, 2])[3]
        self.assertTrue(7.0 < voltage < 7.5, voltage)

    def test_socket_requests_are_only_validated(self):
        for request in ([24, "192.168.0.10", "eth0", 80], [26, 3], [28, 3, b"data"]):
            with self.subTest(request=request):
                self.client.send(request)
                self.assertIsNone(self.client.nothing())
        cases = [
            ([24, "host", 80], "Wrong number of arguments: 2 sent, 3 expected"),
            ([24, "host", 1, 80], "Data at index 2 has the node code: 2, expected to be: 4"),
            ([24, "host", "eth0", "80"], "Data at index 3 has the node code: 4, expected to be: 2"),
            ([26], "Wrong number of arguments: 0 sent, 1 expected"),
            ([26, "3"], "Data at index 1 has the node code: 4, expected to be: 2"),
            ([28, 3, b"x", 1], "Wrong number of arguments: 3 sent, 2 expected"),
            ([28, b"x", 3], "Data at index 1 has the node code: 5, expected to be: 2"),
        ]
        for request, text in cases:
            with self.subTest(request=request):
                self.assertEqual(self.request(request), [1, 2, [WRONG, text]])

    def test_pipelined_upload_is_complete(self):
        # A client that sends every fragment without waiting gets every reply, in order, and
        # the file whole.
        data = os.urandom(1024 * 1024)
        self.assertEqual(self.request([10, "upload.dat"])[:3], [11, 0, len(b"old content")])
        offsets = range(0, len(data), MAX_FRAGMENT)
        for offset in offsets:
            self.client.send([16, 0, offset, data[offset:offset + MAX_FRAGMENT]])
        self.client.send([12, 0])
        for offset in offsets:
            self.assertEqual(self.client.receive(), [17, 0, offset, len(data[offset:offset + MAX_FRAGMENT])])
        self.assertEqual(self.client.receive(), [13, 0])
        with open(self.path("upload.dat"), "rb") as f:
            self.assertEqual(f.read(), data)
        self.assertEqual(self.uploads_left(), [])

    def uploads_left(self):
        """The temporary files of uploads in the folder (hidden names)."""
        return [n for n in os.listdir(os.path.join(self.program.root, FOLDER)) if n.startswith(".")]

    def test_pipelined_requests_answered_in_order(self):
        self.assertEqual(self.request([10, "digits.txt"])[:2], [11, 0])
        requests, replies = [], []
        for offset in range(10):
            requests.append([14, 0, offset, 1])
            replies.append([15, 0, offset, b"0123456789"[offset:offset + 1]])
            requests.append([2])
            replies.append([3])
        requests.append([5, 8192, 0])
        replies.append([6, 8192, 0, 9])
        for request in requests:
            self.client.send(request)
        self.assertEqual([self.client.receive() for _ in replies], replies)
        self.assertIsNone(self.client.nothing())
        self.assertEqual(self.request([12, 0]), [13, 0])

    def test_client_that_does_not_read_is_not_buffered(self):
        # Each request asks for a reply of 64 KiB: a client that sends them all and reads
        # nothing is simply not read from any more; the program holds a few replies, not all.
        count = 3000
        pid = self.program.proc.pid
        # Without the client's own keepalive: its ping waits behind the requests until the program
        # reads them, that is until the replies are read, and on a loaded machine that takes
        # longer than the ping's timeout.
        self.client.close()
        self.client = self.connect(ping_interval=None)
        self.assertEqual(self.request([10, "big.txt"])[:2], [11, 0])
        before = process_memory(pid, "VmRSS")
        with open("/proc/%d/clear_refs" % pid, "w") as f:
            f.write("5")  # the peak starts again from here
        for _ in range(count):
            self.client.send([14, 0, 0, MAX_FRAGMENT])
        fragment = b"x" * MAX_FRAGMENT
        for _ in range(count):
            self.assertEqual(self.client.receive(), [15, 0, 0, fragment])
        grown = process_memory(pid, "VmHWM") - before
        self.assertLess(grown, 16 * 1024, "KiB more at the peak than before")
        self.assertEqual(self.request([12, 0]), [13, 0])

    def test_reads_stay_with_the_opened_file(self):
        # The file swapped for a link after the open: the reads still come from the file that
        # was opened, never from where the link leads.
        outside = os.path.join(os.path.dirname(self.program.root.rstrip("/")),
                               "qovii-outside-%d" % os.getpid())
        with open(outside, "wb") as f:
            f.write(b"secret outside the root")
        try:
            self.assertEqual(self.request([10, "swap.txt"]), [11, 0, 16, "swap.txt"])
            os.unlink(self.path("swap.txt"))
            os.symlink(outside, self.path("swap.txt"))
            self.assertEqual(self.request([14, 0, 0, 16]), [15, 0, 0, b"original content"])
            self.assertEqual(self.request([14, 0, 0, 23])[:2], [1, 12])
            self.assertEqual(self.request([12, 0]), [13, 0])
            # Opened anew, the link is refused.
            self.assertEqual(self.request([10, "swap.txt"]), [1, 6, ["Access denied", "swap.txt"]])
        finally:
            os.unlink(outside)

    def test_abandoned_upload_leaves_the_file(self):
        self.assertEqual(self.request([10, "keep.txt"])[:2], [11, 0])
        self.assertEqual(self.request([16, 0, 0, b"half of the new"]), [17, 0, 0, 15])
        self.client.close()
        # The new client is served after the old one's end has been handled.
        self.client = self.connect()
        with open(self.path("keep.txt"), "rb") as f:
            self.assertEqual(f.read(), b"kept as it was")
        self.assertEqual(self.uploads_left(), [])

    def test_zz_restart_is_recorded(self):
        # Runs last: the program goes down through its restart sequence.
        self.assertEqual(self.request([4, 0x3000, 1, False]), [6, 0x3000, 1, False])
        self.assertIsNone(self.client.nothing(QUIET))
        self.assertEqual(self.request([4, 0x3000, 1, True]), [6, 0x3000, 1, True])
        self.assertEqual(self.program.finish(60), 2)
        reboots = [c for c in self.program.commands() if c.startswith("/sbin/")]
        self.assertEqual(reboots, ["/sbin/reboot"])


class FailedUploadTest(unittest.TestCase):
    LIMIT_KIB = 256

    def test_failed_upload_keeps_the_file(self):
        """An upload whose writes fail part-way, as on a full disk, leaves the file as it was
        and nothing beside it. The program runs with a limit on the size of the files it
        writes; the signal that a write past it raises is ignored, so the write fails."""
        port = free_port()
        limited = ["bash", "-c", "trap '' XFSZ; ulimit -f %d; exec \"$@\"" % self.LIMIT_KIB, "limited"]
        program = Program(extra_env={"QOVII_MAINTENANCE_PORT": str(port)}, prepare=prepare,
                          wrapper=limited)
        loop = asyncio.new_event_loop()
        asyncio.set_event_loop(loop)
        try:
            self.assertTrue(program.wait_for(lambda l: l == "trace: post-GUI step done", 60))
            client = connect_client(loop, port)
            self.assertIsNotNone(client, "the server accepted no client")
            self.assertEqual(client.request([10, "keep.txt"])[:2], [11, 0])
            offset = 0
            while True:
                reply = client.request([16, 0, offset, b"y" * MAX_FRAGMENT])
                if reply != [17, 0, offset, MAX_FRAGMENT]:
                    break
                offset += MAX_FRAGMENT
                self.assertLess(offset, 2 * self.LIMIT_KIB * 1024, "the limit did not hold")
            self.assertEqual(reply, [1, 8, ["Internal error", "Couldn't write data to the file: File too large"]])
            self.assertEqual(client.request([12, 0]), [13, 0])
            folder = os.path.join(program.root, FOLDER)
            with open(os.path.join(folder, "keep.txt"), "rb") as f:
                self.assertEqual(f.read(), b"kept as it was")
            self.assertEqual([n for n in os.listdir(folder) if n.startswith(".")], [])
            client.close()
        finally:
            loop.close()
            program.close()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
