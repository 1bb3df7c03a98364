#!/usr/bin/env python3
"""File transfers and the online measurement as the PC program uses them, against the whole
program running offscreen: downloads in telegrams 16/17, uploads in pieces, the ten-file limit of
internal storage, names that must not leave their folder, files that are no regular files,
deletions, the online header and the online data telegrams; and peers that do not play by the
rules (one that does not read, uploads cut off, links out of the root, a file that shrinks)."""
import os
import select
import struct
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import TIME_SCALE, Program, measured_memory_env, write  # noqa: E402
from test_pclink import Pc, free_port, reply, telegram, u32, TIMEOUT  # noqa: E402

DATA = "mnt/mntuser/data"
MEASUREMENT_SUFFIXES = ("dwco", "dwco.index", "dwco.preview", "dwco.preview.index")


def pattern(size, seed):
    """Bytes that differ from position to position (a shifted or cut copy does not match)."""
    return bytes((i * 7 + seed + i // 251) & 0xFF for i in range(size))


def write_bytes(root, path, content):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(content)


# Written by the program and the simulated co-processor on their own (logs, settings, the
# co-processor's persistent data): not looked at.
OWN_FOLDERS = ("run", "mnt/mntuser/config", "mnt/mntuser/MessageLog", "cm33_fw")


def tree(root):
    """Every file below root, as relative paths."""
    out = set()
    for folder, _, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        if any(rel == f or rel.startswith(f + os.sep) for f in OWN_FOLDERS):
            continue
        out.update(os.path.normpath(os.path.join(rel, f)) for f in files)
    return out


def listed(pc, folder):
    """{Name: Size} of one folder of the listing."""
    storage = ET.fromstring(pc.listing())[0]
    return {e.get("Name"): e.get("Size") for e in storage.find(folder)}


def read_transfer(pc, first, next_code):
    """A transfer's telegrams: [(code, payload)], and the joined bytes after the size."""
    code, payload = pc.read_telegram()
    assert code == first, (code, payload[:16])
    total = struct.unpack("<I", payload[:4])[0]
    telegrams = [(code, payload)]
    data = payload[4:]
    while len(data) < total:
        code, payload = pc.read_telegram()
        assert code == next_code, code
        telegrams.append((code, payload))
        data += payload
    return total, telegrams, data


def upload(pc, path, content, piece=4096):
    """Command 18, then the content in pieces of command 19; the replies as read."""
    pc.send(telegram(18, u32(len(content)) + path.encode("latin-1")))
    answer = pc.read_exactly(8)
    if answer != reply(0xC006):
        return answer
    for offset in range(0, max(len(content), 1), piece):
        pc.send(telegram(19, content[offset:offset + piece]))
    return pc.read_exactly(8)


def write_sparse(root, path, size, head):
    """A file of size bytes that starts with head; the rest is a hole (reads as zeros)."""
    write_bytes(root, path, head)
    os.truncate(os.path.join(root, path), size)


def peak_memory(pid):
    """The process's peak resident memory (VmHWM) in bytes."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    raise AssertionError("no VmHWM")


def open_below(pid, folder):
    """The process's open files below folder (also deleted or unnamed ones there)."""
    folder = os.path.realpath(folder) + os.sep
    out = []
    fds = "/proc/%d/fd" % pid
    for fd in os.listdir(fds):
        try:
            target = os.readlink(os.path.join(fds, fd))
        except OSError:
            continue  # closed meanwhile
        if target.startswith(folder):
            out.append(target)
    return out


def receive_file(pc):
    """A file transfer: (announced size, the bytes as received)."""
    code, payload = pc.read_telegram()
    assert code == 16, (code, payload[:16])
    total = struct.unpack("<I", payload[:4])[0]
    data = bytearray(payload[4:])
    while len(data) < total:
        code, payload = pc.read_telegram()
        if code != 17:
            return total, data, (code, payload)
        data += payload
    return total, data, None


def wait_until(predicate, timeout=TIMEOUT):
    end = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > end:
            return False
        time.sleep(0.05)
    return True


class PcTransferTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        def prepare(root):
            cls.files = {"Exact.dwco": pattern(4092, 1), "Plus.dwco": pattern(4093, 2),
                         "Big.dwco": pattern(50000, 3)}
            for name, content in cls.files.items():
                write_bytes(root, DATA + "/Measurements/" + name, content)
            for i in range(8):
                write(root, DATA + "/Templates/T%d.dwct" % i, "t")
            os.makedirs(os.path.join(root, DATA, "Media"), exist_ok=True)
            os.mkfifo(os.path.join(root, DATA, "Measurements", "Pipe.dwco"))
            os.mkfifo(os.path.join(root, "opt", "fifo"))

        cls.port = free_port()
        cls.program = Program({"QOVII_PCLINK_PORT": str(cls.port)}, prepare=prepare)
        cls.root = cls.program.root

    @classmethod
    def tearDownClass(cls):
        cls.program.close()

    def pc(self, link_mode=2):
        pc = Pc(self.port)
        self.addCleanup(pc.close)
        if link_mode is not None:
            pc.send(telegram(2 if link_mode == 2 else 3))
            self.assertEqual(pc.read_exactly(8), reply(0xC006))
        return pc

    def test_downloads(self):
        pc = self.pc()
        for name, telegrams in (("Exact.dwco", 1), ("Plus.dwco", 2), ("Big.dwco", 13)):
            with self.subTest(name=name):
                pc.send(telegram(9, b"SDC:MES:x:" + name.encode()))
                total, got, data = read_transfer(pc, 16, 17)
                self.assertEqual(total, len(self.files[name]))
                self.assertEqual(data, self.files[name])
                self.assertEqual(len(got), telegrams)
                self.assertTrue(all(len(p) <= 4096 for _, p in got))
        # Plus: the second telegram carries the one byte beyond the first 4092.
        pc.send(telegram(9, b"SDC:MES:x:Plus.dwco"))
        _, got, _ = read_transfer(pc, 16, 17)
        self.assertEqual([(c, len(p)) for c, p in got], [(16, 4096), (17, 1)])
        # Only the file name counts; a folder in front of it is not followed.
        pc.send(telegram(9, b"SDC:MES:x:../../../etc/Exact.dwco"))
        self.assertEqual(read_transfer(pc, 16, 17)[2], self.files["Exact.dwco"])
        # A path of the instrument, in a listing request and in a download.
        pc.send(telegram(6, b"SMC:/" + DATA.encode() + b"/Measurements/Plus.dwco"))
        self.assertEqual(read_transfer(pc, 16, 17)[2], self.files["Plus.dwco"])
        # ".." ends at the instrument's root.
        pc.send(telegram(6, b"SMC:../../../" + DATA.encode() + b"/./Measurements/Plus.dwco"))
        self.assertEqual(read_transfer(pc, 16, 17)[2], self.files["Plus.dwco"])
        refused = [
            (b"SDC:MES:x:Missing.dwco", 0xC002),
            (b"SDC:XYZ:x:Exact.dwco", 0xC002),
            (b"SDC:MESX:x:Exact.dwco", 0xC002),
            (b"SDC:MES:x", 0xC002),
            (b"USB:MES:x:Exact.dwco", 0xC002),  # no stick
            (b"SDC:MES:x:Pipe.dwco", 0xC002),
            (b"SMC:MES:x:Pipe.dwco", 0xC004),
            (b"XYZ:MES:x:Exact.dwco", 0xC004),
        ]
        for request, code in refused:
            with self.subTest(request=request):
                pc.send(telegram(9, request))
                self.assertEqual(pc.read_exactly(8), reply(code))

    def test_link_mode_rules(self):
        pc = self.pc(link_mode=1)
        pc.send(telegram(9, b"SDC:MES:x:Exact.dwco"))
        self.assertEqual(pc.read_exactly(8), reply(0xC005))
        pc.send(telegram(9, b"MEM:x"))
        self.assertEqual(pc.read_exactly(8), reply(0xC005))
        # Link mode 1 lets a read by path run to its end.
        pc.send(telegram(6, b"SMC:/" + DATA.encode() + b"/Measurements/Plus.dwco"))
        self.assertEqual(read_transfer(pc, 16, 17)[2], self.files["Plus.dwco"])
        # Before command 2 or 3 a transfer longer than 4092 bytes is its first telegram only.
        fresh = self.pc(link_mode=None)
        fresh.send(telegram(6, b"SMC:/" + DATA.encode() + b"/Measurements/Plus.dwco") + telegram(20))
        code, payload = fresh.read_telegram()
        self.assertEqual((code, len(payload)), (16, 4096))
        self.assertEqual(fresh.read_exactly(8), reply(0xC006))

    def test_fifo_and_device_answer_at_once(self):
        pc = self.pc()
        for request, code in ((telegram(6, b"SMC:/opt/fifo"), 0xC004),
                              (telegram(6, b"SMC:/opt"), 0xC004),
                              (telegram(9, b"SDC:MES:x:Pipe.dwco"), 0xC002),
                              (telegram(6, b"SMC:/" + DATA.encode() + b"/Measurements/Pipe.dwco"), 0xC004)):
            with self.subTest(request=request):
                start = time.monotonic()
                pc.send(request)
                self.assertEqual(pc.read_exactly(8, timeout=TIMEOUT), reply(code))
                self.assertLess(time.monotonic() - start, TIMEOUT / 2)
        # The link still serves.
        pc.send(telegram(20))
        self.assertEqual(pc.read_exactly(8), reply(0xC006))

    def test_template_upload_limit_and_listing(self):
        pc = self.pc()
        content = pattern(10000, 5)
        self.assertEqual(upload(pc, "SDC:TEM:x:Neu.dwct", content), reply(0xC006))
        path = os.path.join(self.root, DATA, "Templates", "Neu.dwct")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), content)
        self.assertTrue(wait_until(lambda: listed(pc, "Templates").get("Neu.dwct") == "10 KB "))
        # The same name again replaces the file, and its entry: still one, of the new size.
        self.assertEqual(upload(pc, "SDC:TEM:x:Neu.dwct", b"kurz"), reply(0xC006))
        with open(path, "rb") as f:
            self.assertEqual(f.read(), b"kurz")
        self.assertTrue(wait_until(lambda: listed(pc, "Templates").get("Neu.dwct") == "0 KB "))
        self.assertEqual(len(listed(pc, "Templates")), 9)
        self.assertEqual(upload(pc, "SDC:TEM:x:Zehn.dwct", b"10"), reply(0xC006))
        self.assertTrue(wait_until(lambda: len(listed(pc, "Templates")) == 10))
        # Ten templates now: the eleventh is refused and nothing is created.
        before = tree(self.root)
        pc.send(telegram(18, u32(4) + b"SDC:TEM:x:Elf.dwct"))
        self.assertEqual(pc.read_exactly(8), reply(0xC000))
        pc.send(telegram(19, b"abcd"))
        self.assertEqual(pc.read_exactly(8), reply(0xC005))
        self.assertEqual(tree(self.root), before)
        # Other kinds still have room.
        self.assertEqual(upload(pc, "SDC:MED:x:Bild.png", b"png"), reply(0xC006))

    def test_names_that_would_leave_the_folder(self):
        pc = self.pc()
        before = tree(self.root)
        for path in ("SDC:MED:x:", "SDC:MED:x:.", "SDC:MED:x:..", "SDC:MED:x:sub/..",
                     "SDC:MED:x:a\\b.png", "SDC:MED:x:..\\..\\b.png", "SDC:MED:x",
                     "SDC:MEDX:x:c.png", "SMC:MED:x:c.png", "USB:MED:x:c.png"):
            with self.subTest(path=path):
                pc.send(telegram(18, u32(3) + path.encode()))
                self.assertEqual(pc.read_exactly(8), reply(0xC004))
        self.assertEqual(tree(self.root), before)
        # A folder in front of the name is dropped: the file lands in the type's folder.
        self.assertEqual(upload(pc, "SDC:MED:x:../../../../opt/Flach.png", b"abc"), reply(0xC006))
        self.assertEqual(tree(self.root) - before, {os.path.join(DATA, "Media", "Flach.png")})

    def test_abandoned_upload_leaves_nothing(self):
        pc = self.pc()
        before = tree(self.root)
        pc.send(telegram(18, u32(9000) + b"SDC:MED:x:Halb.png"))
        self.assertEqual(pc.read_exactly(8), reply(0xC006))
        pc.send(telegram(19, b"x" * 4096))
        self.assertTrue(pc.silent())
        self.assertEqual(upload(pc, "SDC:MED:x:Ganz.png", b"ganz"), reply(0xC006))
        self.assertEqual(tree(self.root) - before, {os.path.join(DATA, "Media", "Ganz.png")})
        pc.send(telegram(19, b"rest"))
        self.assertEqual(pc.read_exactly(8), reply(0xC005))

    def test_measurement_registered_after_its_fourth_file(self):
        pc = self.pc()
        name = "Lauf_preview"  # "preview" in the name must not confuse the four files
        order = ("dwco.preview.index", "dwco", "dwco.preview", "dwco.index")
        for i, suffix in enumerate(order):
            self.assertEqual(upload(pc, "SDC:MES:x:%s.%s" % (name, suffix), pattern(5000, i)),
                             reply(0xC006))
            if i < 3:
                pc.send(telegram(20))  # lets queued registrations run before the listing
                self.assertEqual(pc.read_exactly(8), reply(0xC006))
                self.assertNotIn(name + ".dwco", listed(pc, "Measurements"))
        self.assertTrue(wait_until(lambda: name + ".dwco" in listed(pc, "Measurements")))
        for suffix in order:
            self.assertTrue(os.path.exists(os.path.join(self.root, DATA, "Measurements",
                                                        name + "." + suffix)))

    def test_uploads_the_lists_would_not_show(self):
        pc = self.pc()
        folder = os.path.join(self.root, DATA, "Measurements")
        before = tree(self.root)
        # A name that no list of its folder shows is refused: nothing is stored unseen.
        for path in ("SDC:MES:x:x.bin", "SDC:MES:x:Allein.DWCO", "SDC:MES:x:.Allein.dwco",
                     "SDC:TEM:x:Notiz.txt", "SDC:MED:x:Bild.gif", "SDC:MED:x:.Bild.png"):
            with self.subTest(path=path):
                self.assertEqual(upload(pc, path, b"abc"), reply(0xC004))
        self.assertEqual(tree(self.root), before)
        # A measurement left with its data file alone is listed once the PC goes on to another
        # one, as the start lists it: counted, and the PC can delete it.
        self.assertEqual(upload(pc, "SDC:MES:x:Allein.dwco", pattern(3000, 1)), reply(0xC006))
        self.assertEqual(upload(pc, "SDC:MES:x:Rest.dwco.index", b"i"), reply(0xC006))
        self.assertTrue(wait_until(lambda: "Allein.dwco" in listed(pc, "Measurements")))
        # One left without its data file, which no list shows, goes with the connection.
        pc.close()
        pc = self.pc()
        self.assertTrue(wait_until(lambda: not os.path.exists(os.path.join(folder, "Rest.dwco.index"))))
        pc.send(telegram(33, u32(0) + b"MES:x:Allein.dwco:"))
        self.assertEqual(pc.read_exactly(8), reply(0xC006))
        self.assertTrue(wait_until(lambda: "Allein.dwco" not in listed(pc, "Measurements")))
        self.assertEqual(tree(self.root), before)

    def test_delete_requests(self):
        pc = self.pc()
        for suffix in MEASUREMENT_SUFFIXES:
            self.assertEqual(upload(pc, "SDC:MES:x:Weg." + suffix, b"w"), reply(0xC006))
        self.assertEqual(upload(pc, "SDC:MED:x:Weg.jpg", b"j"), reply(0xC006))
        self.assertTrue(wait_until(lambda: "Weg.dwco" in listed(pc, "Measurements")
                                   and "Weg.jpg" in listed(pc, "Media")))
        # A delete naming one of the program's temporaries is refused, in any letter case (a FAT
        # stick holds "X.TMP1_2" as "x.tmp1_2"): "Weg.TMP1_2" must not take "Weg" along.
        for request in (b"MES:x:Weg.tmp1_2:", b"MES:x:Weg.TMP1_2:", b"MES:x:Weg.Tmp3_4:",
                        b"MES:x:Weg.DWCO.TMP:", b"MES:x:.Weg.dwco.UPLOAD5_6:",
                        b"TEM:x:T0.TMP1_2:", b"MED:x:Weg.jpg.tmP7_8:"):
            with self.subTest(request=request):
                pc.send(telegram(33, u32(0) + request))
                self.assertEqual(pc.read_exactly(8), reply(0xC002))
        pc.send(telegram(20))  # lets anything queued run before the listing
        self.assertEqual(pc.read_exactly(8), reply(0xC006))
        self.assertIn("Weg.dwco", listed(pc, "Measurements"))
        self.assertIn("T0.dwct", listed(pc, "Templates"))
        self.assertTrue(os.path.exists(os.path.join(self.root, DATA, "Templates", "T0.dwct")))
        for request, expected in (
                (u32(3) + b"MES:x:Weg.dwco:", reply(0xC002)),
                (u32(0) + b"XYZ:x:Weg.dwco:", reply(0xC002)),
                (u32(0) + b"MES:x", reply(0xC002)),
                (u32(0) + b"MES:x:Weg.dwco:", reply(0xC006)),
                (u32(0) + b"MED:x:Weg.jpg:", reply(0xC006))):
            with self.subTest(request=request):
                pc.send(telegram(33, request))
                self.assertEqual(pc.read_exactly(8), expected)
        folder = os.path.join(self.root, DATA)
        self.assertTrue(wait_until(lambda: not any(
            os.path.exists(os.path.join(folder, "Measurements", "Weg." + s))
            for s in MEASUREMENT_SUFFIXES) and not os.path.exists(
                os.path.join(folder, "Media", "Weg.jpg"))))
        self.assertTrue(wait_until(lambda: "Weg" not in pc.listing()))
        # Storage 2 addresses the stick like storage 1; without a stick nothing is there.
        pc.send(telegram(33, u32(2) + b"MES:x:Exact.dwco:"))
        self.assertEqual(pc.read_exactly(8), reply(0xC006))
        self.assertTrue(os.path.exists(os.path.join(folder, "Measurements", "Exact.dwco")))


class PcBurstTest(unittest.TestCase):
    """A PC that does not wait for the replies: internal storage still takes ten files of a kind."""

    def test_ten_of_a_kind_in_one_burst(self):
        port = free_port()
        program = Program({"QOVII_PCLINK_PORT": str(port)})
        self.addCleanup(program.close)
        pc = Pc(port)
        self.addCleanup(pc.close)
        kinds = (("TEM", "Templates", "T%d.dwct"), ("MED", "Media", "B%d.png"),
                 ("MES", "Measurements", "R%d.dwco"))
        burst = b""
        for token, _, name in kinds:
            for i in range(25):
                path = ("SDC:%s:x:" % token + name % i).encode()
                burst += telegram(18, u32(3) + path) + telegram(19, b"abc")
        pc.send(burst)
        for token, _, _ in kinds:
            answers = [pc.read_exactly(16) for _ in range(25)]
            with self.subTest(token=token):
                self.assertEqual(answers[:10], [reply(0xC006) * 2] * 10)
                self.assertEqual(answers[10:], [reply(0xC000) + reply(0xC005)] * 15)
        pc.send(telegram(20))  # lets the queued listings run before the listing
        self.assertEqual(pc.read_exactly(8), reply(0xC006))
        for token, folder, _ in kinds:
            with self.subTest(token=token):
                self.assertEqual(len(os.listdir(os.path.join(program.root, DATA, folder))), 10)
                self.assertEqual(len(listed(pc, folder)), 10)


class PcHostilePeerTest(unittest.TestCase):
    """Peers that do not play by the rules: the program's memory stays bounded, nothing of theirs
    stays behind, reads keep to the device root, and the next PC is served."""
    HUGE = 96 * 1024 * 1024

    @classmethod
    def setUpClass(cls):
        cls.outside = tempfile.TemporaryDirectory(prefix="qovii-outside-")
        secret = os.path.join(cls.outside.name, "Geheim.dwco")
        with open(secret, "wb") as f:
            f.write(b"outside the root")

        def prepare(root):
            write_sparse(root, DATA + "/Measurements/Huge.dwco", cls.HUGE, pattern(65536, 9))
            os.symlink(secret, os.path.join(root, DATA, "Measurements", "Link.dwco"))
            os.makedirs(os.path.join(root, DATA, "Media"), exist_ok=True)

        cls.port = free_port()
        cls.program = Program({"QOVII_PCLINK_PORT": str(cls.port), **measured_memory_env()}, prepare=prepare)
        cls.root = cls.program.root
        cls.pid = cls.program.proc.pid

    @classmethod
    def tearDownClass(cls):
        cls.program.close()
        cls.outside.cleanup()

    def pc(self, receive_buffer=None, then=b""):
        """A PC in link mode 2; then: telegrams sent with the mode's, in one go."""
        pc = Pc(self.port, receive_buffer=receive_buffer)
        self.addCleanup(pc.close)
        pc.send(telegram(2) + then)
        self.assertEqual(pc.read_exactly(8), reply(0xC006))
        return pc

    def test_peer_that_does_not_read(self):
        huge = os.path.join(self.root, DATA, "Measurements")
        before = peak_memory(self.pid)
        # The request goes with the link mode: the hostile is silent from then on, never while
        # the test is held up between the two.
        hostile = self.pc(receive_buffer=16384, then=telegram(9, b"SDC:MES:x:Huge.dwco"))
        self.assertEqual(struct.unpack("<HHI", hostile.read_exactly(8))[::2], (16, self.HUGE))
        # It reads no further and sends nothing: the program waits for it with a few MB of the
        # file read, until it drops the silent peer and closes the file.
        self.assertTrue(wait_until(lambda: not open_below(self.pid, huge)))
        grown = peak_memory(self.pid) - before
        self.assertLess(grown, 32 << 20, "peak memory grew by %d MB" % (grown >> 20))
        # A PC that reads is served, the whole file. Its system takes the file in as it comes:
        # on a loaded machine the test may be held up for longer than the program waits for a
        # silent peer, and this PC is not one.
        pc = self.pc(receive_buffer=2 * self.HUGE, then=telegram(9, b"SDC:MES:x:Huge.dwco"))
        total, data, after = receive_file(pc)
        self.assertEqual((total, len(data), after), (self.HUGE, self.HUGE, None))
        self.assertEqual(bytes(data[:65536]), pattern(65536, 9))
        self.assertEqual(data.count(0, 65536), self.HUGE - 65536)
        grown = peak_memory(self.pid) - before
        self.assertLess(grown, 32 << 20, "peak memory grew by %d MB" % (grown >> 20))

    def test_upload_ends_with_its_connection(self):
        media = os.path.join(self.root, DATA, "Media")
        before = tree(self.root)
        first = self.pc()
        first.send(telegram(18, u32(8) + b"SDC:MED:x:AB.png"))
        self.assertEqual(first.read_exactly(8), reply(0xC006))
        first.send(telegram(19, b"AAAA"))
        self.assertTrue(wait_until(lambda: open_below(self.pid, media)))
        first.close()
        # Its partial file goes with the connection: removed and its descriptor closed.
        self.assertTrue(wait_until(lambda: not open_below(self.pid, media)),
                        open_below(self.pid, media))
        # The next PC's data has no upload to complete.
        second = self.pc()
        second.send(telegram(19, b"BBBB"))
        self.assertEqual(second.read_exactly(8), reply(0xC005))
        self.assertEqual(tree(self.root), before)

    def test_reads_never_leave_the_root_through_a_link(self):
        pc = self.pc()
        pc.send(telegram(9, b"SDC:MES:x:Link.dwco"))
        self.assertEqual(pc.read_exactly(8), reply(0xC002))
        pc.send(telegram(6, b"SMC:/" + DATA.encode() + b"/Measurements/Link.dwco"))
        self.assertEqual(pc.read_exactly(8), reply(0xC004))

    def test_file_that_shrinks_during_its_download(self):
        size, cut = 64 * 1024 * 1024, 16 * 1024 * 1024
        name = DATA + "/Measurements/Schrumpf.dwco"
        write_sparse(self.root, name, size, pattern(65536, 4))
        pc = self.pc(receive_buffer=16384)
        pc.send(telegram(9, b"SDC:MES:x:Schrumpf.dwco"))
        code, length, total = struct.unpack("<HHI", pc.read_exactly(8))
        self.assertEqual((code, total), (16, size))
        # The PC has taken almost nothing: the program has read a few MB of the file at most.
        os.truncate(os.path.join(self.root, name), cut)
        pc.send(telegram(20))
        data = bytearray(pc.read_exactly(length - 4))
        while True:
            code, payload = pc.read_telegram()
            if code != 17:
                break
            data += payload
        self.assertEqual(len(data), cut)
        self.assertEqual(bytes(data[:65536]), pattern(65536, 4))
        # The transfer says that it failed; then the keep-alive's answer follows.
        self.assertEqual(struct.pack("<HH", code, len(payload)) + payload, reply(0xC004))
        self.assertEqual(pc.read_exactly(8), reply(0xC006))


class PcOnlineTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.port = free_port()
        cls.program = Program({"QOVII_PCLINK_PORT": str(cls.port)})

    @classmethod
    def tearDownClass(cls):
        cls.program.close()

    def test_online_measurement(self):
        pc = Pc(self.port)
        self.addCleanup(pc.close)
        pc.send(telegram(2))
        self.assertEqual(pc.read_exactly(8), reply(0xC006))
        # The header of the measurement the PC may start: a CBOR map.
        pc.send(telegram(9, b"MEM:header"))
        total, _, header = read_transfer(pc, 23, 24)
        self.assertEqual(total, len(header))
        self.assertEqual(header[0] & 0xE0, 0xA0)
        self.assertIn(b"channels", header)

        for rate in (0, 60001):
            pc.send(telegram(1, u32(0) + u32(rate)))
            self.assertEqual(pc.read_exactly(8), reply(0xC003))
        pc.send(telegram(1, u32(0) + u32(1000)))
        self.assertEqual(pc.read_exactly(8), reply(0xC006, 1000))

        times = {}
        blocks = 0
        end = time.monotonic() + 60 * TIME_SCALE  # the blocks of a loaded machine come late
        # A PC that only listens is dropped after 3 s of its silence: like a real one, the test
        # sends a telegram every second while it reads, whether blocks come or not (a loaded
        # machine may take longer than 3 s for the twelve blocks).
        kept_alive, pending = time.monotonic(), 0
        while blocks < 12 and time.monotonic() < end:
            if time.monotonic() - kept_alive >= 1:
                pc.send(telegram(20))
                kept_alive, pending = time.monotonic(), pending + 1
            readable, _, _ = select.select([pc.sock], [], [], max(0.0, kept_alive + 1 - time.monotonic()))
            if not readable:
                continue
            code, payload = pc.read_telegram()
            if code != 25 and pending:
                self.assertEqual(struct.pack("<HH", code, len(payload)) + payload, reply(0xC006))
                pending -= 1
                continue
            self.assertEqual(code, 25)
            size, status = struct.unpack("<II", payload[:8])
            block = payload[8:]
            self.assertEqual(status, 0)
            self.assertEqual(size, len(block))  # small blocks: one telegram each
            position, kind, count, first = struct.unpack("<HHHQ", block[:14])
            self.assertEqual(len(block), 14 + count)
            fmt, width = ("<f", 4) if kind == 6 else ("<h", 2)
            n = count // (3 * width)
            self.assertEqual(count, 3 * width * n)
            values = [struct.unpack_from(fmt, block, 14 + i * width)[0] for i in range(3 * n)]
            # The extremes are those of the samples between two points; the stored sample
            # itself opens the next group, so the current value may lie outside them.
            for minimum, maximum in zip(values[:n], values[n:2 * n]):
                self.assertLessEqual(minimum, maximum, (position, kind))
            if position in times:  # one value group per second
                self.assertEqual(first - times[position][0], 1000 * times[position][1])
            times[position] = (first, n)
            blocks += 1
        self.assertGreaterEqual(blocks, 12, "blocks in 60 s; keep-alives unanswered: %d; the program's last lines:\n%s"
                                % (pending, "\n".join(self.program.error_lines()[-30:])))
        self.assertGreaterEqual(len(times), 2)
        while pending:  # the answers to the last keep-alives, between blocks
            code, payload = pc.read_telegram()
            if code != 25:
                self.assertEqual(struct.pack("<HH", code, len(payload)) + payload, reply(0xC006))
                pending -= 1

        def answer(request):
            pc.send(request)
            while True:
                code, payload = pc.read_telegram()
                if code != 25:
                    return struct.pack("<HH", code, len(payload)) + payload

        self.assertEqual(answer(telegram(1, u32(0) + u32(1000))), reply(0xC003))
        self.assertEqual(answer(telegram(5)), reply(0xC006))
        # Discarded: no block follows, and a new online measurement can start.
        self.assertTrue(pc.silent())
        end = time.monotonic() + TIMEOUT
        while True:
            pc.send(telegram(1, u32(0) + u32(500)))
            got = pc.read_exactly(8)
            if got == reply(0xC006, 500) or time.monotonic() > end:
                break
            time.sleep(0.05)  # the engine has not yet taken the discard
        self.assertEqual(got, reply(0xC006, 500))
        self.assertEqual(answer(telegram(5)), reply(0xC006))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
