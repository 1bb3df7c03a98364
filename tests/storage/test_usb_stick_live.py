#!/usr/bin/env python3
"""The stick in the running program, driven through the control tool as a person would: a stick
plugged with `cm33ctl stick plug` is mounted with nosuid, nodev and noexec, the internal files
move onto it with clash numbering and the two progress messages, the status bar shows "USB"
(grabbed to build/screens/), a measurement is saved onto it, and pulling it unmounts it."""
import os
import shutil
import socket
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import TIME_SCALE, HUNG, Program, BUILD, write  # noqa: E402

QML = os.path.join(HERE, "usb_stick_live.qml")
CTL = os.path.join(BUILD, "tools", "cm33ctl")
SCREENS = os.path.join(BUILD, "screens")
FAMILY = (".dwco", ".dwco.index", ".dwco.preview", ".dwco.preview.index")


def ctl(root, *args):
    return subprocess.run([CTL] + list(args), env=dict(os.environ, QOVII_ROOT=root),
                          capture_output=True, text=True, timeout=30)


def plug_stick(test, p, name):
    """Plugs the stick name into the running program once it is up and its control socket is."""
    test.assertIsNotNone(p.wait_for(lambda l: l == "trace: post-GUI step done", timeout=60),
                         "\n".join(p.error_lines()))
    sock = os.path.join(p.root, "run", "cm33.sock")
    end = time.monotonic() + 30 * TIME_SCALE
    while not os.path.exists(sock) and time.monotonic() < end:
        time.sleep(0.1)
    r = ctl(p.root, "stick", "plug", name)
    test.assertEqual(r.returncode, 0, r.stdout + r.stderr)


class UsbStickLiveTest(unittest.TestCase):
    def test_plug_move_save_pull(self):
        def prepare(root):
            write(root, "/mnt/mntuser/data/Media/Bild.png", "new")
            write(root, "/sticks/Demo/Media/Bild.png", "old")
            write(root, "/sticks/Demo/Media/Bild(1).png", "older")

        p = Program({"QOVII_TEST_QML": QML}, prepare=prepare)
        try:
            plug_stick(self, p, "Demo")

            connected = p.wait_for(lambda l: l.startswith("trace: test-qml stick connected"), timeout=60)
            self.assertIsNotNone(connected, "\n".join(p.trace("test-qml ")))
            self.assertIsNotNone(p.wait_for(lambda l: l.startswith("trace: test-qml grab "), timeout=30))
            self.assertEqual(p.trace("test-qml grab ")[:1], ["true"])
            self.assertTrue(connected.endswith("indicator=#1f272e"), connected)
            os.makedirs(SCREENS, exist_ok=True)
            shutil.copy(os.path.join(p.root, "run/screens/usb_stick_status_bar.png"), SCREENS)

            self.assertIn("mount(2) /dev/sda1 /media/usb0p0 vfat nosuid,nodev,noexec", p.commands())
            media = os.path.join(p.root, "sticks/Demo/Media")
            self.assertEqual(sorted(os.listdir(media)), ["Bild(1).png", "Bild(2).png", "Bild.png"])
            with open(os.path.join(media, "Bild(2).png")) as f:
                self.assertEqual(f.read(), "new")
            self.assertEqual(os.listdir(os.path.join(p.root, "mnt/mntuser/data/Media")), [])
            self.assertIn("D-05-001", p.message_log())
            self.assertIn("I-05-001", p.message_log())
            r = ctl(p.root, "stick", "list")
            self.assertIn("stick Demo port=usb2/2-1/2-1 disk=/dev/sda partitions=1:vfat mounted=1", r.stdout)

            saved = p.wait_for(lambda l: l.startswith("trace: test-qml saved "), timeout=60)
            self.assertIsNotNone(saved, "\n".join(p.lines[-30:]))
            name = saved.split()[-1]
            folder = os.path.join(p.root, "sticks/Demo/Measurements")
            end = time.monotonic() + 60 * TIME_SCALE
            while not all(os.path.isfile(os.path.join(folder, name + e)) for e in FAMILY) \
                    and time.monotonic() < end:
                time.sleep(0.2)
            for ext in FAMILY:
                self.assertTrue(os.path.isfile(os.path.join(folder, name + ext)), ext)

            r = ctl(p.root, "stick", "pull", "Demo")
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            self.assertIsNotNone(p.wait_for(lambda l: l == "trace: test-qml stick removed", timeout=30))
            self.assertIn("umount2(2) /media/usb0p0 force", p.commands())
            self.assertFalse(os.path.islink(os.path.join(p.root, "media/usb0p0")))
            self.assertEqual(ctl(p.root, "stick", "list").stdout.strip(), "")
        finally:
            p.close()

    def test_commands_of_a_client_that_does_not_wait(self):
        """A sender that writes its commands and closes without reading the answers: each
        answer goes into a closed socket, and the program stays up and answers the next one."""
        p = Program({})
        try:
            plug_stick(self, p, "Demo")
            sock = os.path.join(p.root, "run", "cm33.sock")
            for _ in range(5):
                for sent in (b"stick plug Quick\n", b"stick pull Quick\n", b"stick plug Quick\nstick pull Quick\n"):
                    client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                    client.connect(sock)
                    client.sendall(sent)
                    client.close()
            # The commands were all done: the stick that came and went is gone, and the program
            # still answers.
            end = time.monotonic() + HUNG * TIME_SCALE
            listed = None
            while time.monotonic() < end and p.proc.poll() is None:
                r = ctl(p.root, "stick", "list")
                listed = r.stdout
                if r.returncode == 0 and "Quick" not in listed:
                    break
                p.wait_for(lambda l: False, 0.1)
            self.assertIsNone(p.proc.poll(), "\n".join(p.error_lines()))
            self.assertIn("stick Demo ", listed)
            self.assertNotIn("Quick", listed)
        finally:
            p.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
