#!/usr/bin/env python3
"""Sticks served through FUSE, as a FAT stick (fusefat, 32 KiB clusters) and an NTFS stick
(ntfs-3g) are: a rename gives the file the time of the rename, a read through a descriptor still
open for writing answers zeros (FAT), RENAME_NOREPLACE is refused and hard links work (NTFS) or
do not (FAT). On each, the PC's upload over a stored recording, a slow PC's upload, the delete
and the repair at the next mount, in the running program; then the placing's, repair's, rename's,
delete's and AUX library's Qt tests with their device roots on the stick (QOVII_TEST_ROOT_DIR).

Only an image file made in this test's own temporary folder is mounted, at a folder inside that
same temporary folder, and it is unmounted (lazily where it is still busy) and removed at the
end. Skipped with the reason (exit code 77) where the machine cannot mount it: no /dev/fuse, no
fusefat, ntfs-3g, mkfs.vfat or mkntfs, or a mount that does not come up."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
sys.path.insert(0, os.path.join(HERE, "..", "pclink"))
from test_startup import BUILD, HUNG, Program  # noqa: E402
from test_pclink import Pc, free_port, reply, telegram, u32  # noqa: E402

SKIP = 77
CTL = os.path.join(BUILD, "tools", "cm33ctl")
FAMILY = ("dwco", "dwco.index", "dwco.preview", "dwco.preview.index")
# (name, mkfs, mount) of each kind of stick; the image's size in MiB.
KINDS = {
    "fat": (64, ["mkfs.vfat", "-s", "64"], ["fusefat", "-o", "rw+"]),
    "ntfs": (16, ["mkntfs", "-F", "-Q"], ["ntfs-3g"]),
}
# Test functions whose device roots (and sticks) go onto the mounted image, by kind of stick (a
# table over the file layer's modes runs each mode on top of the stick's own behaviour).
# Left out: tests whose cut states are copies (a copy makes two names of one file two files, so
# NTFS's unfinished renames are not what they copy).
QT_TESTS = {
    "fat": {
        "tst_pclink": ["uploadOverAStoredRecordingIsWholeOrNothing", "deleteGoesToTheAddressedStorage"],
        # "rename" holds a name too long for the stick: fusefat drops the old name before it
        # refuses the new one.
        "tst_storedmeasurements": ["deleteRemovesExactlyTheFamily", "renameOrDeleteCutAtEveryStepKeepsOneWholeRecording",
                                   "deleteFinishesOnlyItsOwnMark", "rename", "renameToANameTheStickMayNotTake"],
        "tst_templatefilemanager": ["renameToANameTheFileSystemMayNotTake"],
        "tst_familysteps": ["journalThatCannotTellItsFilesKeepsTheRecording"],
        # The library is read back before it goes in place: not through its writer, which
        # answers zeros here.
        "tst_analogauxlibrary": ["mountWithoutFileCreatesEmptyLibrary", "libraryOnEveryKindOfStick"],
    },
    "ntfs": {
        "tst_pclink": ["deleteGoesToTheAddressedStorage"],
        "tst_storedmeasurements": ["deleteRemovesExactlyTheFamily", "rename", "deleteFinishesOnlyItsOwnMark",
                                   "renameCutBetweenLinkAndRemovalIsFinished", "renameToANameTheStickMayNotTake"],
        "tst_templatefilemanager": ["renameToANameTheFileSystemMayNotTake"],
        "tst_familysteps": ["journalThatCannotTellItsFilesKeepsTheRecording"],
        "tst_analogauxlibrary": ["mountWithoutFileCreatesEmptyLibrary", "libraryOnEveryKindOfStick"],
    },
}
# Whether each kind makes a file of a name outside ASCII: the renames to such names above are
# refused on FAT (fusefat answers EPERM, after it let go of the old name on a rename) and done on
# NTFS.
TAKES_NAMES_OUTSIDE_ASCII = {"fat": False, "ntfs": True}

def unmount_command():
    return shutil.which("fusermount3") or shutil.which("fusermount")


def cannot_mount():
    """Why the machine cannot mount the images; None when it can."""
    if not os.path.exists("/dev/fuse"):
        return "no /dev/fuse"
    for _, mkfs, mount in KINDS.values():
        for program in (mkfs[0], mount[0]):
            if not shutil.which(program):
                return "%s is not installed (scripts/setup.sh installs it)" % program
    if not unmount_command():
        return "fusermount is not installed"
    return None


class Stick:
    """An image of that kind in a temporary folder of its own, mounted at mountpoint (a folder
    inside that temporary folder, or given, inside it too)."""

    def __init__(self, kind, folder, mountpoint=None):
        size, mkfs, mount = KINDS[kind]
        self.folder = os.path.realpath(folder)
        if self.folder in ("", "/") or not os.path.isdir(self.folder):
            raise RuntimeError("no temporary folder of its own: %r" % folder)
        self.image = os.path.join(self.folder, kind + ".img")
        self.mountpoint = os.path.realpath(mountpoint or os.path.join(self.folder, kind))
        if os.path.commonpath([self.folder, self.mountpoint]) != self.folder or self.mountpoint == self.folder:
            raise RuntimeError("mount point %s outside %s" % (self.mountpoint, self.folder))
        with open(self.image, "wb") as f:
            f.truncate(size << 20)  # a sparse file: no disk time
        made = subprocess.run(mkfs + [self.image], capture_output=True, text=True, timeout=120)
        if made.returncode != 0:
            raise RuntimeError("%s: %s" % (" ".join(mkfs), made.stdout + made.stderr))
        os.makedirs(self.mountpoint, exist_ok=True)
        self.mounted = False
        started = subprocess.run(mount + [self.image, self.mountpoint], capture_output=True, text=True, timeout=120)
        end = time.monotonic() + HUNG
        while started.returncode == 0 and not os.path.ismount(self.mountpoint) and time.monotonic() < end:
            time.sleep(0.05)
        self.mounted = os.path.ismount(self.mountpoint)
        if not self.mounted:
            self.remove()
            raise RuntimeError("%s did not mount: %s" % (mount[0], started.stdout + started.stderr))

    def remove(self):
        if self.mounted or os.path.ismount(self.mountpoint):
            if subprocess.run([unmount_command(), "-u", self.mountpoint], capture_output=True).returncode != 0:
                subprocess.run([unmount_command(), "-u", "-z", self.mountpoint], capture_output=True)
            end = time.monotonic() + HUNG
            while os.path.ismount(self.mountpoint) and time.monotonic() < end:
                time.sleep(0.05)
            self.mounted = False
        if os.path.ismount(self.mountpoint):
            return  # never remove through a mount that stays
        os.unlink(self.image)


def cbor_head(major, n):
    if n < 24:
        return bytes([major << 5 | n])
    if n < 256:
        return bytes([major << 5 | 24, n])
    return bytes([major << 5 | 25]) + struct.pack(">H", n)


def block(kind, payload):
    item = cbor_head(3, len(payload)) + payload.encode() if isinstance(payload, str) else \
        cbor_head(2, len(payload)) + payload if isinstance(payload, bytes) else cbor_head(0, payload)
    return cbor_head(4, 2) + cbor_head(0, kind) + item


def recording(rid, seed):
    """The four files of a whole recording {extension: bytes} (indexes with its id covering
    their files block by block, ending in a checksum block)."""
    out = {}
    samples = bytes((i * 7 + seed) & 0xFF for i in range(3000))
    for data_ext, index_ext, payload in (("dwco", "dwco.index", samples),
                                         ("dwco.preview", "dwco.preview.index", samples[::8])):
        data, entries = b"", b""
        for b in (block(2, "0.1.0"), block(4, payload), block(1, 1000 + seed)):
            entries += struct.pack("<ii", len(data), len(b))
            data += b
        out[data_ext] = data
        out[index_ext] = b"ocwd" + rid.encode() + entries
    return out


OLD = recording("0f1e2d3c-0000-4000-8000-0000000000a1", 1)
NEW = recording("0f1e2d3c-0000-4000-8000-0000000000b2", 2)


class FuseStickTest(unittest.TestCase):
    maxDiff = None
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="qovii-fuse-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def stick(self, kind, mountpoint=None):
        try:
            stick = Stick(kind, self.tmp, mountpoint)
        except RuntimeError as e:
            self.skipTest(str(e))
        self.addCleanup(stick.remove)
        return stick

    def run_program_on(self, kind):
        """The PC uploads a recording over a stored one, a slow PC uploads one with a pause of
        1.5 s before its last piece, the PC deletes the first, and the stick is plugged again;
        its mounts made the AUX library."""
        root = os.path.join(self.tmp, "root")
        os.makedirs(os.path.join(root, "sticks"))
        stick = self.stick(kind, os.path.join(root, "sticks", "Stick"))
        folder = os.path.join(stick.mountpoint, "Measurements")
        os.makedirs(folder)
        for ext, content in OLD.items():
            with open(os.path.join(folder, "REC." + ext), "wb") as f:
                f.write(content)
        port = free_port()
        p = Program({"QOVII_PCLINK_PORT": str(port)}, root=root)
        try:
            self.assertIsNotNone(p.wait_for(lambda l: l == "trace: post-GUI step done", timeout=HUNG),
                                 "\n".join(p.error_lines()))
            sock = os.path.join(root, "run", "cm33.sock")
            end = time.monotonic() + HUNG
            while not os.path.exists(sock) and time.monotonic() < end:
                time.sleep(0.05)
            env = dict(os.environ, QOVII_ROOT=root)
            r = subprocess.run([CTL, "stick", "plug", "Stick"], env=env, capture_output=True, text=True, timeout=60)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            pc = Pc(port)
            self.addCleanup(pc.close)
            pc.send(telegram(2))
            self.assertEqual(pc.read_exactly(8), reply(0xC006))
            end = time.monotonic() + HUNG
            while "REC.dwco" not in pc.listing() and time.monotonic() < end:
                time.sleep(0.2)

            def upload(name, files, pause=0.0):
                answers = []
                for i, ext in enumerate(FAMILY):
                    if pause and i == len(FAMILY) - 1:
                        time.sleep(pause)  # the slow PC's pause is the case itself
                    content = files[ext]
                    pc.send(telegram(18, u32(len(content)) + b"USB:MES:x:%s.%s" % (name.encode(), ext.encode())))
                    answers.append(pc.read_exactly(8))
                    pc.send(telegram(19, content))
                    answers.append(pc.read_exactly(8))
                return answers

            def files_there():
                return sorted(os.listdir(folder))

            with self.subTest(kind=kind, step="upload over a stored recording"):
                self.assertEqual(upload("REC", NEW), [reply(0xC006)] * 8)
                self.assertEqual(files_there(), ["REC." + e for e in sorted(FAMILY)])
                for ext in FAMILY:
                    with open(os.path.join(folder, "REC." + ext), "rb") as f:
                        self.assertEqual(f.read(), NEW[ext], ext)
            with self.subTest(kind=kind, step="a slow PC's upload"):
                # Half the link's inactivity tick (3 s): a pause as long as the tick may
                # rightly end the connection.
                self.assertEqual(upload("Slow", OLD, pause=1.5), [reply(0xC006)] * 8)
                self.assertEqual([n for n in files_there() if n.startswith(".")], [])
                for ext in FAMILY:
                    with open(os.path.join(folder, "Slow." + ext), "rb") as f:
                        self.assertEqual(f.read(), OLD[ext], ext)
            with self.subTest(kind=kind, step="delete"):
                pc.send(telegram(33, u32(1) + b"MES:x:REC.dwco:"))
                self.assertEqual(pc.read_exactly(8), reply(0xC006))
                self.assertEqual(files_there(), ["Slow." + e for e in sorted(FAMILY)])
            with self.subTest(kind=kind, step="the repair at the next mount"):
                for command in ("pull", "plug"):
                    r = subprocess.run([CTL, "stick", command, "Stick"], env=env, capture_output=True, text=True,
                                       timeout=60)
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                # Mounted again once the stick lists what it holds (the repair runs before); a
                # stick without a recording left (a fault above) is looked at once it is mounted.
                end = time.monotonic() + HUNG
                while time.monotonic() < end and "mounted=1" not in subprocess.run(
                        [CTL, "stick", "list"], env=env, capture_output=True, text=True, timeout=60).stdout:
                    time.sleep(0.2)
                # A PC silent while the stick came back may have been dropped as gone: a new one asks.
                again = Pc(port)
                self.addCleanup(again.close)
                while os.path.exists(os.path.join(folder, "Slow.dwco")) and "Slow.dwco" not in again.listing() \
                        and time.monotonic() < end:
                    time.sleep(0.2)
                self.assertEqual(files_there(), ["Slow." + e for e in sorted(FAMILY)])
            with self.subTest(kind=kind, step="the AUX library a mount makes"):
                library = os.path.join(stick.mountpoint, "AuxLibrary.json")
                end = time.monotonic() + HUNG
                while not os.path.exists(library) and time.monotonic() < end:
                    time.sleep(0.05)
                self.assertTrue(os.path.exists(library), sorted(os.listdir(stick.mountpoint)))
                with open(library, "rb") as f:
                    self.assertEqual(f.read(), "{}".encode("utf-16-le"))
        finally:
            p.close()

    # About 10 s each (two starts of the program's stick handling, a slow PC's 1.5 s).
    def test_program_on_a_fat_stick(self):
        self.run_program_on("fat")

    def test_program_on_an_ntfs_stick(self):
        self.run_program_on("ntfs")

    def run_qt_tests_on(self, kind):
        stick = self.stick(kind)
        with self.subTest(kind=kind, step="a name outside ASCII"):
            probe = os.path.join(stick.mountpoint, "Prüfung")
            try:
                os.close(os.open(probe, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600))
                os.unlink(probe)
                took = True
            except PermissionError:
                took = False
            self.assertEqual(took, TAKES_NAMES_OUTSIDE_ASCII[kind])
        tests = [(t, f) for t, functions in QT_TESTS[kind].items() for f in functions]
        for test, function in tests:
            binary = os.path.join(BUILD, "tests", test)
            env = dict(os.environ, QOVII_TEST_ROOT_DIR=stick.mountpoint, QT_QPA_PLATFORM="offscreen",
                       QT_QUICK_BACKEND="software", QOVII_PLATFORM="sim")
            with self.subTest(kind=kind, test=test, function=function):
                r = subprocess.run([binary, function], env=env, capture_output=True, text=True, timeout=HUNG * 2)
                failed = [l for l in r.stdout.splitlines() if l.startswith(("FAIL!", "   Loc:", "QFATAL"))]
                self.assertEqual(r.returncode, 0, "\n".join(failed or r.stdout.splitlines()[-20:]))

    def test_qt_tests_on_a_fat_stick(self):
        self.run_qt_tests_on("fat")

    def test_qt_tests_on_an_ntfs_stick(self):
        self.run_qt_tests_on("ntfs")


if __name__ == "__main__":
    reason = cannot_mount()
    if reason:
        print("SKIP: " + reason)
        sys.exit(SKIP)
    result = unittest.main(argv=sys.argv[:1], exit=False, verbosity=2).result
    if result.skipped and len(result.skipped) == result.testsRun:
        print("SKIP: " + result.skipped[0][1])
        sys.exit(SKIP)
    sys.exit(0 if result.wasSuccessful() else 1)
