#!/usr/bin/env python3
"""The PC link on the USB device port, with this script as the USB host: it drives the simulated
host inside the program through run/usbhost.sock (events, control requests, bulk transfers) and
checks what the driver configured, how it answers control requests, that telegrams are answered
over the bulk endpoints, that the co-processor hears of the cable once, and the heartbeat
supervision of the connection."""
import os
import socket
import contextlib
import struct
import sys
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
sys.path.insert(0, HERE)
from test_startup import TIME_SCALE, Program  # noqa: E402
from test_cm33_startup import Cm33Control  # noqa: E402
from test_pclink import Pc, free_port, reply, telegram  # noqa: E402

TIMEOUT = 30.0 * TIME_SCALE
PERIOD = 5.0  # the program's heartbeat watchdog period
ENDED = 120.0  # how long a failing end of the connection is waited for

# What the driver must configure, built here from the descriptor tables.
DEVICE = bytes([18, 1, 0, 0, 0xFF, 0, 0, 0]) + struct.pack("<HHH", 0x11A9, 0x1021, 0x0200) + bytes([1, 2, 3, 1])
INTERFACE = bytes([9, 4, 0, 0, 2, 0xFF, 0, 0, 5])
FS_SOURCE, FS_SINK = bytes([7, 5, 0x81, 2, 64, 0, 0]), bytes([7, 5, 0x03, 2, 64, 0, 0])
HS_SOURCE, HS_SINK = bytes([7, 5, 0x81, 2, 0, 2, 0]), bytes([7, 5, 0x03, 2, 0, 2, 1])


def configuration(i_configuration, source, sink):
    return bytes([9, 2, 32, 0, 1, 1, i_configuration, 0xC0, 1]) + INTERFACE + source + sink


CONTROLLER = struct.pack("<I", 0) + configuration(4, FS_SOURCE, FS_SINK) + configuration(6, HS_SOURCE, HS_SINK) + DEVICE
EP1 = struct.pack("<I", 1) + FS_SOURCE + HS_SOURCE
EP3 = struct.pack("<I", 1) + FS_SINK + HS_SINK


def string_descriptor(text):
    data = text.encode("utf-16-le")
    return bytes([2 + len(data), 3]) + data


class UsbHost(Cm33Control):
    """One connection to the simulated USB host's control socket (the same line protocol)."""

    def __init__(self, path):
        end = time.monotonic() + TIMEOUT
        while not os.path.exists(path):
            if time.monotonic() > end:
                raise AssertionError("no USB host socket at %s" % path)
            time.sleep(0.05)
        super().__init__(path)
        self.sock.settimeout(TIMEOUT)  # a command may wait 10 s for the device
        self.lock = threading.Lock()  # the keep-alive beats from its own thread
        self.driver_lines = lambda: []  # the driver's diagnostics on the program's standard error

    def command(self, text):
        with self.lock:
            return super().command(text)

    @contextlib.contextmanager
    def beating(self, every=1.0):
        """Heartbeats from a thread while the block runs, as the PC program keeps the link on a
        timer: checks that take long on a loaded machine do not let the watchdog end it."""
        stop = threading.Event()

        def beat():
            while not stop.wait(every):
                try:
                    self.heartbeat()
                except (AssertionError, OSError):
                    pass  # the test's own request says what went wrong
        thread = threading.Thread(target=beat, daemon=True)
        thread.start()
        try:
            yield
        finally:
            stop.set()
            thread.join()

    def config(self):
        return dict(l.split(" ", 1) for l in self.command("config"))

    def setup(self, request_type, request, value=0, index=0, length=0, data=b""):
        packet = struct.pack("<BBHHH", request_type, request, value, index, length)
        text = "setup " + packet.hex() + (" " + data.hex() if data else "")
        [answer] = self.command(text)
        return answer

    def heartbeat(self, value=0):
        return self.setup(0x21, 0x22, value)

    def string(self, index, language=0x0409, length=255):
        return self.setup(0x80, 6, 0x0300 | index, language, length)

    def bulk_out(self, data):
        self.command("bulk-out " + data.hex())

    def dropped(self):
        """How many telegrams the driver dropped for want of a receiver."""
        return sum("USB: no receiver" in l for l in self.driver_lines())

    def telegrams(self, count, timeout=TIMEOUT, resend=None, drops=0):
        """The next count telegrams the device sends on bulk IN (transfers cut at telegram
        boundaries). resend is sent again each time the driver drops a telegram beyond the
        drops it had dropped before."""
        stream, out = b"", []
        end = time.monotonic() + timeout
        beat = time.monotonic()
        while len(out) < count and time.monotonic() < end:
            # The PC program beats on a timer, also while it waits for a slow reply.
            if time.monotonic() - beat >= 1.0:
                self.heartbeat()
                beat = time.monotonic()
            if resend is not None and self.dropped() > drops:
                drops = self.dropped()
                self.bulk_out(resend)
            for line in self.command("bulk-in 500"):
                stream += bytes.fromhex(line.split(" ", 1)[1])
            while len(stream) >= 4:
                size = 4 + struct.unpack("<H", stream[2:4])[0]
                if len(stream) < size:
                    break
                out.append(stream[:size])
                stream = stream[size:]
        return out

    def exchange(self, data, replies=1):
        """Sends data and waits for the replies; a heartbeat goes first, as the PC program keeps
        the connection. The first telegram of a connection waits in the driver until the
        program has opened its channel, at most 10 s, and is dropped after: a loaded machine
        can keep the GUI thread from it that long. The PC program then sends it again when no
        reply comes; here the driver's line on the drop stands for that time-out."""
        self.heartbeat()
        drops = self.dropped()
        self.bulk_out(data)
        got = self.telegrams(replies, resend=data, drops=drops)
        assert len(got) == replies, (got, self.driver_lines())
        return got


def pc_connected_frames(control):
    """The co-processor frames 53 (no payload) the program sent so far."""
    return [l for l in control.command("history") if l.split()[3] == "35000000"]


class UsbLinkCase(unittest.TestCase):
    def setUp(self):
        self.port = free_port()
        self.program = Program({"QOVII_PCLINK_PORT": str(self.port)})
        self.addCleanup(self.program.close)
        self.assertIsNotNone(self.program.wait_for(lambda l: l == "trace: post-GUI step done", timeout=60))
        root = self.program.root
        self.control = Cm33Control(os.path.join(root, "run", "cm33.sock"))
        self.addCleanup(self.control.close)
        # Message 53 is refused before the co-processor link is up.
        self.wait_until(lambda: "ready=1" in self.control.command("status")[0], "link up")
        self.host = UsbHost(os.path.join(root, "run", "usbhost.sock"))
        self.addCleanup(self.host.close)
        self.host.driver_lines = lambda: [l for l in self.program.error_lines()
                                          if l.startswith("USB") and "Hearbeat" not in l]
        self.wait_until(lambda: "controller" in self.host.config(), "controller configured")

    def wait_until(self, condition, what, timeout=TIMEOUT, step=0.05):
        end = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > end:
                self.fail("timed out waiting for " + what)
            time.sleep(step)

    def told(self, count):
        """The co-processor heard of the connection count times: its frames 53 reach the
        simulated co-processor's history on its own thread, after the program sent them."""
        self.wait_until(lambda: len(pc_connected_frames(self.control)) >= count,
                        "frame 53 number %d" % count)
        self.assertEqual(len(pc_connected_frames(self.control)), count)

    def attach(self):
        self.host.command("event connect")
        self.assertEqual(self.host.setup(0x00, 9, 1), "ack")  # SET_CONFIGURATION 1
        self.wait_until(lambda: {"ep1", "ep3"} <= set(self.host.config()), "endpoints configured")

    def tcp_pc_is_turned_away(self):
        """A PC on TCP gets no link while the USB PC holds it: its connection ends at once
        without an answer to its command."""
        pc = Pc(self.port, served=False)
        try:
            try:
                pc.send(telegram(20))
                return pc.read_exactly(8, timeout=TIMEOUT) != reply(0xC006)
            except (EOFError, ConnectionResetError, BrokenPipeError):
                return True
        finally:
            pc.close()


class UsbEnumerationTest(UsbLinkCase):
    def test_descriptors_requests_and_telegrams(self):
        # The simulated controller came up without a note on the console.
        self.assertFalse([l for l in self.program.error_lines() if "gadget" in l or "serial=" in l],
                         self.program.error_lines())
        host = self.host
        self.assertEqual(bytes.fromhex(host.config()["controller"]), CONTROLLER)
        self.assertEqual(len(CONTROLLER), 86)

        host.command("event connect")
        self.assertEqual(host.string(0, language=0), "data 04030904")
        self.assertEqual(host.string(3), "data " + string_descriptor("370").hex())
        self.assertEqual(host.string(2), "data " + string_descriptor("Corvand T").hex())
        self.assertEqual(host.string(1, length=4), "data " + string_descriptor("Velmor")[:4].hex())
        for answer in (host.string(3, language=0x0407),            # another language
                       host.string(7),                             # no such string
                       host.setup(0x80, 6, 0x0100, 0, 18),         # device descriptor
                       host.setup(0x80, 0x77),                     # unknown request
                       host.setup(0x21, 0x20, 0, 0, 1000, bytes(range(256)) * 4),  # too long for its buffer
                       host.setup(0x21, 0x20, 0, 0, 7, b"\x80\x25\0\0\0\0\x08")):
            self.assertEqual(answer, "stall")
        self.assertEqual(host.setup(0x81, 0x0A, 0, 0, 1), "data 00")  # GET_INTERFACE

        self.attach()
        config = host.config()
        self.assertEqual(bytes.fromhex(config["ep1"]), EP1)
        self.assertEqual(bytes.fromhex(config["ep3"]), EP3)
        self.assertEqual(host.setup(0x01, 0x0B), "ack")  # SET_INTERFACE 0, alternate 0

        self.assertEqual(host.exchange(telegram(20)), [reply(0xC006)])
        with host.beating():
            # Every control request went before the reply: message 53 was sent once.
            self.told(1)
            self.assertTrue(self.tcp_pc_is_turned_away())

            # Two telegrams in one transfer: both answered, in order.
            self.assertEqual(host.exchange(telegram(20) + telegram(21), 2), [reply(0xC006), reply(0xC001)])
            # 10,000 bytes come in three reads of at most 4088 and make one telegram.
            self.assertEqual(host.exchange(telegram(20, bytes(9996))), [reply(0xC006)])
            self.assertEqual(host.exchange(telegram(21)), [reply(0xC001)])
            # A request that overruns its buffer leaves the link working.
            self.assertEqual(host.setup(0x21, 0x20, 0, 0, 1000, bytes(1000)), "stall")
            self.assertEqual(host.exchange(telegram(20)), [reply(0xC006)])
            self.told(1)

        # A bus disconnect ends it; a new attachment tells the co-processor again.
        host.command("event disconnect")
        self.attach()
        self.assertEqual(host.exchange(telegram(20)), [reply(0xC006)])
        self.told(2)


class UsbHeartbeatTest(UsbLinkCase):
    def beats(self, host):
        """Eight heartbeats 2 s apart, each followed by a TCP PC and a control request, then a
        telegram (which beats once more). Returns what each answered, the longest time that can
        have passed between the program's handling of two beats in a row (from one's request to
        the next one's answer), when the last beat was sent, and how often the co-processor had
        heard of a connection after the first telegram."""
        answers = []
        sent_before = time.monotonic()
        self.assertEqual(host.exchange(telegram(20)), [reply(0xC006)])  # beats first
        told = len(pc_connected_frames(self.control))
        longest = 0.0
        start = time.monotonic()
        for beat in range(1, 10):
            time.sleep(max(0.0, start + 2 * beat - time.monotonic()))
            sent = time.monotonic()
            if beat < 9:
                answers.append((host.heartbeat(), self.tcp_pc_is_turned_away(), host.string(0, language=0)))
            else:
                answers.append(host.exchange(telegram(21)))
            longest = max(longest, time.monotonic() - sent_before)
            sent_before = sent
        return answers, longest, sent, told

    def test_heartbeat_keeps_the_link_and_its_absence_or_the_end_request_ends_it(self):
        host = self.host
        self.attach()
        self.assertEqual(host.exchange(telegram(20)), [reply(0xC006)])
        self.told(1)

        # A heartbeat every 2 s over three watchdog periods: the USB PC keeps the link. A round
        # shows it only where no two beats can have been handled a period apart or more: a
        # loaded machine may hold one back that long (and the link then rightly ends), and the
        # next round starts with a telegram that connects again.
        for _ in range(5):
            answers, longest, last_beat, told = self.beats(host)
            if longest < PERIOD:
                break
            told = None
        self.assertIsNotNone(told, "every round held a beat back for a period")
        self.assertEqual(answers, [("ack", True, "data 04030904")] * 8 + [[reply(0xC001)]])
        self.assertEqual(len(pc_connected_frames(self.control)), told)

        # Without it the connection ends (the next control request is the first of a new
        # attachment): not before a period after the last beat, whose first check only clears
        # it. That the second check ends it is timed by tst_usbgadget: here a loaded machine
        # would time its threads.
        def ended():
            host.string(0, language=0)
            return len(pc_connected_frames(self.control)) == told + 1
        self.wait_until(ended, "the end of the connection", timeout=ENDED, step=0.25)
        self.assertGreaterEqual(time.monotonic() - last_beat, PERIOD)

        # The next telegram connects again.
        self.assertEqual(host.exchange(telegram(20)), [reply(0xC006)])
        # The end request ends it at once (the next control request is the first of a new
        # attachment); the next telegram connects again, and its reply comes after the
        # co-processor was told.
        self.assertEqual(host.heartbeat(2), "ack")
        host.string(0, language=0)
        self.assertEqual(host.exchange(telegram(21)), [reply(0xC001)])
        self.told(told + 2)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
