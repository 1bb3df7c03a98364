#!/usr/bin/env python3
"""Writes cut short by a killed program, met at the next start: the program is killed while a
maintenance upload and a PC-link upload into its templates are under way, temporaries
such as a write of the file helpers leaves are laid beside them, and the program started again on
the same device root removes all of its own temporaries from the folders it writes (the
co-processor's block and the message log among them), while the
user's files stay, also those named like a temporary but of no kind written there."""
import asyncio
import os
import signal
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "maintenance"))
sys.path.insert(0, os.path.join(HERE, "..", "pclink"))
from test_startup import Program, free_port, write  # noqa: E402
from test_maintenance_server import connect_client  # noqa: E402
from test_pclink import Pc, reply, telegram, u32  # noqa: E402

MAINTENANCE = "opt/QOVII_Linux_App/maintenance"
TEMPLATES = "mnt/mntuser/data/Templates"
MEDIA = "mnt/mntuser/data/Media"
MEASUREMENTS = "mnt/mntuser/data/Measurements"
CONFIG = "mnt/mntuser/config"
LOG = "mnt/mntuser/MessageLog"
BLOCK = "cm33_fw"


def names(root, folder):
    return sorted(os.listdir(os.path.join(root, folder)))


class TemporariesAtStartTest(unittest.TestCase):
    def test_temporaries_of_killed_writes_go_at_the_next_start(self):
        root = tempfile.TemporaryDirectory(prefix="qovii-temporaries-")
        self.addCleanup(root.cleanup)
        maintenance_port, pclink_port = free_port(), free_port()
        first = Program({"QOVII_MAINTENANCE_PORT": str(maintenance_port),
                         "QOVII_PCLINK_PORT": str(pclink_port)},
                        root=root.name, prepare=lambda r: write(r, MAINTENANCE + "/upload.dat", "old"))
        self.addCleanup(first.close)
        self.assertTrue(first.wait_for(lambda l: l == "trace: post-GUI step done", 90))
        before = {folder: names(root.name, folder) for folder in (MAINTENANCE, TEMPLATES, MEDIA)}

        # Under way when the program is killed: an upload of the PC and a maintenance upload.
        # The maintenance write comes last: between its requests nothing answers the server's
        # pings, and a client silent for a minute (a slow build) is dropped with its upload.
        pc = Pc(pclink_port)
        self.addCleanup(pc.close)
        pc.send(telegram(18, u32(100) + b"SDC:TEM:x:Neu.dwct"))
        self.assertEqual(pc.read_exactly(8), reply(0xC006))
        pc.send(telegram(19, b"x" * 10) + telegram(20))
        self.assertEqual(pc.read_exactly(8), reply(0xC006))
        loop = asyncio.new_event_loop()
        asyncio.set_event_loop(loop)
        self.addCleanup(loop.close)
        client = connect_client(loop, maintenance_port)
        self.assertIsNotNone(client)
        self.addCleanup(lambda: loop.run_until_complete(client.ws.close_transport()))
        self.assertEqual(client.request([10, "upload.dat"]), [11, 0, 3, "upload.dat"])
        self.assertEqual(client.request([16, 0, 0, b"new"]), [17, 0, 0, 3])
        left = {folder: sorted(set(names(root.name, folder)) - set(before[folder])) for folder in before}
        self.assertEqual([len(new) for new in left.values()], [1, 1, 0], left)
        first.proc.send_signal(signal.SIGKILL)
        first.proc.wait(30)

        # What cut writes of the file helpers leave, and the user's files named alike.
        stale = [TEMPLATES + "/Alt.dwct.tmp4242_1", MEDIA + "/Bild.jpg.tmp4242_2",
                 CONFIG + "/DefaultTemplate/DefaultTemplate.dwct.tmp4242_3",
                 CONFIG + "/Sprachen.json.tmp4242_4", "etc/hostapd.conf.tmp4242_5",
                 MAINTENANCE + "/logo.png.tmp4242_6", MAINTENANCE + "/sub/.x.upload4242_7",
                 MEASUREMENTS + "/.Lauf.dwco.upload4242_8", LOG + "/MessageLog.txt.tmp4242_9",
                 LOG + "/.write-probe.tmp4242_10", BLOCK + "/cm33_persistent_data.bin.tmp4242_11",
                 BLOCK + "/cm33_persistent_data.bin.tmp"]
        users = [TEMPLATES + "/Notiz.txt.tmp1_2", TEMPLATES + "/Vorlage.dwct", MEDIA + "/a.tmp",
                 MEDIA + "/Bild.png.tmp", "etc/passwd.tmp1_2", CONFIG + "/notes.tmp",
                 MEASUREMENTS + "/x.tmp12_3", LOG + "/Notiz.txt.tmp1_2", BLOCK + "/image.bin.tmp1_2",
                 BLOCK + "/image.bin.tmp"]
        for path in stale + users:
            write(root.name, path, "x")
        stale += [os.path.join(folder, name) for folder, new in left.items() for name in new]

        second = Program(root=root.name, seed=False)
        self.addCleanup(second.close)
        self.assertTrue(second.wait_for(lambda l: l == "trace: pre-GUI step done", 90),
                        "\n".join(second.lines[-20:]))
        exists = lambda path: os.path.lexists(os.path.join(root.name, path))  # noqa: E731
        self.assertEqual([path for path in stale if exists(path)], [])
        self.assertEqual([path for path in users if not exists(path)], [])
        with open(os.path.join(root.name, MAINTENANCE, "upload.dat")) as f:
            self.assertEqual(f.read(), "old")
        second.proc.send_signal(signal.SIGINT)
        self.assertEqual(second.finish(), 0)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
