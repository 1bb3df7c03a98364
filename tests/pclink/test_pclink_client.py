#!/usr/bin/env python3
"""A PC client written from docs/pclink.md alone ("PC link protocol"), against the whole program
running offscreen on a fresh device root: the worked example byte for byte, then a recording's
four files uploaded, listed, downloaded byte-equal and deleted; a recording whose data file the
storage refused, checked as the docs tell the PC to; the ten-file limit over a replacement; an
upload into a type folder that cannot be written. Nothing here comes from the other tests: where
this client and the program disagree, the docs are wrong."""
import os
import random
import resource
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
PROGRAM = os.path.join(BUILD, "src", "QOVII_Linux_App")
FIXTURE = os.path.join(SOURCE, "tests", "measurement", "fixtures", "viewer-shift", "REC_261214_164731")
RECORDING_FILES = ("dwco", "dwco.index", "dwco.preview", "dwco.preview.index")
# A bound for what the program does on its own (its start on a busy machine); each wait ends at
# its event.
HUNG = 180.0
# A full storage, as the program meets it: a write past this size of a file fails (EFBIG).
FULL_AT = 1 << 20

ACK, STORAGE_FULL, NOT_SUPPORTED, FAILED, NOT_NOW, INVALID_PATH, UNKNOWN = (
    0xC006, 0xC000, 0xC001, 0xC002, 0xC003, 0xC004, 0xC005)
REPLIES = range(0xC000, 0xC007)


class LinkClosed(Exception):
    pass


class PcLink:
    """One TCP connection to the instrument's PC link."""

    PIECE = 4096  # the upload's bytes per telegram 19

    def __init__(self, port):
        """Connects and waits until the instrument serves this PC: the link listens once the
        program is up, and a PC is served when its command 20 is acknowledged."""
        end = time.monotonic() + HUNG
        while True:
            self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.sock.settimeout(HUNG)
            try:
                self.sock.connect(("127.0.0.1", port))
                if self.sock.getsockname() == self.sock.getpeername():
                    raise ConnectionRefusedError("connected to itself: nobody listens yet")
                self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                if self.command(20) == (ACK, 0):
                    return
            except (OSError, LinkClosed):
                pass
            self.sock.close()
            if time.monotonic() > end:
                raise AssertionError("the PC link did not serve within %d s" % HUNG)
            time.sleep(0.2)

    def close(self):
        self.sock.close()

    # Telegrams: u16 code, u16 payload length, payload; little-endian, no checksum.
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

    @staticmethod
    def answer_of(code, payload):
        """(code, value) of a reply: payload length 4, one i32."""
        assert code in REPLIES and len(payload) == 4, (hex(code), payload)
        return code, struct.unpack("<i", payload)[0]

    def command(self, code, payload=b""):
        """A command answered by one reply: (code, value)."""
        self.send(code, payload)
        return self.answer_of(*self.receive())

    def transfer(self, first, following):
        """A transfer: the first telegram holds the u32 total and the first bytes, continuations
        the rest. A reply in its place is returned as (code, value)."""
        code, payload = self.receive()
        if code != first:
            return self.answer_of(code, payload)
        total = struct.unpack("<I", payload[:4])[0]
        data = payload[4:]
        while len(data) < total:
            code, payload = self.receive()
            if code != following:
                return self.answer_of(code, payload)
            data += payload
        assert len(data) == total, (len(data), total)
        return data

    def listing(self):
        """{folder tag: {Name: Size}} of the listed storage, and that storage's tag."""
        self.send(6, b"MEM:")
        data = self.transfer(7, 8)
        assert isinstance(data, bytes), data
        storage = ET.fromstring(data.decode("utf-8"))[0]
        return storage.tag, {folder.tag: {e.get("Name"): e.get("Size") for e in folder} for folder in storage}

    def upload(self, path, content):
        """Command 18, then the bytes in telegrams 19: the answer to the request when it is a
        refusal, else the answer after the bytes."""
        answer = self.command(18, struct.pack("<I", len(content)) + path.encode("latin-1"))
        if answer != (ACK, 0):
            return answer
        pieces = [content[i:i + self.PIECE] for i in range(0, len(content), self.PIECE)] or [b""]
        for piece in pieces[:-1]:
            self.send(19, piece)
        return self.command(19, pieces[-1])

    def download(self, path):
        """The file's bytes (link mode "download" set), or the refusal as (code, value)."""
        self.send(9, path.encode("latin-1"))
        return self.transfer(16, 17)

    def delete(self, storage, text):
        return self.command(33, struct.pack("<I", storage) + text.encode("latin-1"))


def unused_port():
    """A loopback port outside the range the kernel hands out for outgoing connections: one from
    it could become a client's local end before the program listens on it."""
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


class PcClientTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="qovii-pcclient-")
        subprocess.run(["bash", os.path.join(SOURCE, "scripts", "seed-device-root.sh"), cls.root, BUILD],
                       check=True, stdout=subprocess.DEVNULL)
        cls.port = unused_port()
        env = dict(os.environ, QOVII_ROOT=cls.root, QOVII_PLATFORM="sim", QT_QPA_PLATFORM="offscreen",
                   QT_QUICK_BACKEND="software", QOVII_PCLINK_PORT=str(cls.port),
                   QOVII_MAINTENANCE_PORT=str(unused_port()))
        env.pop("QOVII_TRACE", None)
        cls.errors = tempfile.TemporaryFile()

        def storage_full_at_a_megabyte():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # the write fails rather than the program
            resource.setrlimit(resource.RLIMIT_FSIZE, (FULL_AT, FULL_AT))
        cls.program = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.DEVNULL, stderr=cls.errors,
                                       preexec_fn=storage_full_at_a_megabyte)

    @classmethod
    def tearDownClass(cls):
        cls.program.terminate()
        try:
            cls.program.wait(HUNG)
        except subprocess.TimeoutExpired:
            cls.program.kill()
            cls.program.wait()
        cls.errors.close()
        shutil.rmtree(cls.root, ignore_errors=True)

    def link(self):
        link = PcLink(self.port)
        self.addCleanup(link.close)
        self.assertEqual(link.command(2), (ACK, 0))  # link mode "download", before any transfer
        return link

    def listed_until(self, link, folder, name, present):
        """Asks for the listing again until name is (or is no longer) listed in folder: a file
        just stored or deleted may show a moment later. Every request keeps the link busy."""
        end = time.monotonic() + HUNG
        while True:
            tag, folders = link.listing()
            self.assertEqual(tag, "DeviceMemory")  # no stick
            if (name in folders[folder]) == present:
                return folders[folder]
            self.assertLess(time.monotonic(), end, "%s %s listed" % (name, "never" if present else "still"))
            time.sleep(0.1)

    def test_worked_example(self):
        link = self.link()

        def exchange(pc_hex, instrument_hex):
            link.sock.sendall(bytes.fromhex(pc_hex))
            expected = bytes.fromhex(instrument_hex)
            self.assertEqual(link.receive_bytes(len(expected)).hex(" "), expected.hex(" "))

        ack = "06 c0 04 00 00 00 00 00"
        exchange("12 00 14 00 03 00 00 00 53 44 43 3a 54 45 4d 3a 78 3a 41 2e 64 77 63 74", ack)
        exchange("13 00 03 00 61 62 63", ack)
        exchange("02 00 00 00", ack)
        exchange("09 00 10 00 53 44 43 3a 54 45 4d 3a 78 3a 41 2e 64 77 63 74",
                 "10 00 07 00 03 00 00 00 61 62 63")
        exchange("21 00 11 00 00 00 00 00 54 45 4d 3a 78 3a 41 2e 64 77 63 74 3a", ack)
        # Gone: a download of it is refused, and a 19 without an upload is no command now.
        self.assertEqual(link.download("SDC:TEM:x:A.dwct"), (FAILED, 0))
        self.assertEqual(link.command(19, b"abc"), (UNKNOWN, 0))

    def test_recording_round_trip(self):
        link = self.link()
        name = "Vom_PC"
        contents = {}
        for suffix in RECORDING_FILES:
            with open(FIXTURE + "." + suffix, "rb") as f:
                contents[suffix] = f.read()
        self.assertNotIn(name + ".dwco", link.listing()[1]["Measurements"])
        # A name the lists would not show is refused, and nothing is stored.
        self.assertEqual(link.upload("SDC:MES:x:%s.bin" % name, b"abc"), (INVALID_PATH, 0))

        # The four files, each acknowledged; the fourth's answer puts the recording in place.
        for suffix in RECORDING_FILES:
            with self.subTest(upload=suffix):
                self.assertEqual(link.upload("SDC:MES:x:%s.%s" % (name, suffix), contents[suffix]), (ACK, 0))
        self.listed_until(link, "Measurements", name + ".dwco", True)

        for suffix in RECORDING_FILES:
            with self.subTest(download=suffix):
                data = link.download("SDC:MES:x:%s.%s" % (name, suffix))
                self.assertIsInstance(data, bytes, data)
                self.assertEqual(data, contents[suffix])

        # A delete names the listed entry and takes the four files.
        self.assertEqual(link.delete(0, "MES:x:%s.dwco:x" % name), (ACK, 0))
        self.listed_until(link, "Measurements", name + ".dwco", False)
        for suffix in RECORDING_FILES:
            with self.subTest(gone=suffix):
                self.assertEqual(link.download("SDC:MES:x:%s.%s" % (name, suffix)), (FAILED, 0))
        # Nothing of that name is left: a delete again is answered as done.
        self.assertEqual(link.delete(0, "MES:x:%s.dwco:x" % name), (ACK, 0))

    def recording(self):
        contents = {}
        for suffix in RECORDING_FILES:
            with open(FIXTURE + "." + suffix, "rb") as f:
                contents[suffix] = f.read()
        return contents

    def test_recording_whose_data_file_was_refused(self):
        # "Upload of a recording": the recording is in place once each of its four files was
        # answered 0xC006; the last file's 0xC006 alone says nothing when another was refused.
        link = self.link()
        name = "Voll"
        contents = self.recording()
        path = "SDC:MES:x:%s.%s"
        # The storage refuses the data file on the way (it has no room for its bytes): 0xC004
        # after its last 19, the others are held one by one.
        self.assertEqual(link.upload(path % (name, "dwco"), b"\0" * (FULL_AT + 1)), (INVALID_PATH, 0))
        for suffix in RECORDING_FILES[1:]:
            with self.subTest(upload=suffix):
                self.assertEqual(link.upload(path % (name, suffix), contents[suffix]), (ACK, 0))
        # The fourth 0xC006 came, yet nothing is in place.
        for suffix in RECORDING_FILES:
            with self.subTest(not_in_place=suffix):
                self.assertEqual(link.download(path % (name, suffix)), (FAILED, 0))
        # The PC sends the refused file again before any other recording's file (here the storage
        # has room for it): that answer completes the four, and the recording is in place.
        self.assertEqual(link.upload(path % (name, "dwco"), contents["dwco"]), (ACK, 0))
        self.addCleanup(link.delete, 0, "MES:x:%s.dwco:x" % name)
        for suffix in RECORDING_FILES:
            with self.subTest(in_place=suffix):
                self.assertEqual(link.download(path % (name, suffix)), contents[suffix])
        self.listed_until(link, "Measurements", name + ".dwco", True)

    def test_ten_files_refuse_a_replacement_too(self):
        link = self.link()
        names = ["Zehn%d.dwct" % i for i in range(10)]
        for name in names:
            self.addCleanup(link.delete, 0, "TEM:x:%s:x" % name)
            self.assertEqual(link.upload("SDC:TEM:x:" + name, name.encode()), (ACK, 0))
        # Ten templates stored: a new one and one over a stored template alike get 0xC000 for
        # their 18, and nothing changes; a 19 sent anyway is no command.
        for name in ("Elf.dwct", names[3]):
            with self.subTest(name=name):
                self.assertEqual(link.upload("SDC:TEM:x:" + name, b"new"), (STORAGE_FULL, 0))
                self.assertEqual(link.command(19, b"new"), (UNKNOWN, 0))
        self.assertEqual(link.download("SDC:TEM:x:" + names[3]), names[3].encode())
        # Deleted first, it can be uploaded again.
        self.assertEqual(link.delete(0, "TEM:x:%s:x" % names[3]), (ACK, 0))
        self.assertEqual(link.upload("SDC:TEM:x:" + names[3], b"new"), (ACK, 0))
        self.assertEqual(link.download("SDC:TEM:x:" + names[3]), b"new")

    def test_upload_into_a_folder_that_cannot_be_written(self):
        # The picture folder of internal storage is a file here: no folder can be made or written
        # at its place. The 18 gets 0xC004 and nothing follows it.
        link = self.link()
        media = os.path.join(self.root, "mnt", "mntuser", "data", "Media")
        aside = media + ".aside"
        if os.path.isdir(media):
            os.rename(media, aside)
            self.addCleanup(os.rename, aside, media)
        with open(media, "wb") as f:
            f.write(b"not a folder")
        self.addCleanup(os.unlink, media)
        self.assertEqual(link.upload("SDC:MED:x:Bild.png", b"png"), (INVALID_PATH, 0))
        self.assertEqual(link.command(19, b"png"), (UNKNOWN, 0))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
