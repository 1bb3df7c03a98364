#!/usr/bin/env python3
"""The firmware update in the running program, driven as a person would through the keys and
the control tool: archives signed with a test key by tools/sign-firmware.sh in the update
folder or on a stick, the firmware screen's offer (grabbed to build/screens/), the battery gate,
the installation into the inactive root with the recorded system programs and the restart, and
the failure path for a flipped byte and for scripted failures of mount, fw_setenv and tar with
the stick pulled. The boot environment is switched only after a good installation. The service
software's start (object 0x2161) passes the same gates as F4: the battery, and no recording
held, which neither path's refusal cuts short. An archive found while a recording is held (a
stick plugged, the service's search) is offered once the recording is saved: until then the
recording keeps its screens and F1 stops it."""
import asyncio
import contextlib
import io
import json
import os
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import TIME_SCALE, HUNG, Program, free_port, write  # noqa: E402
from test_front_panel import connect  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "maintenance"))
from test_maintenance_server import connect_client  # noqa: E402
import websockets  # noqa: E402 (after the server's module: it finds the interpreter that has it)

QML = os.path.join(HERE, "firmware_update.qml")
SIGN = os.path.join(HERE, "..", "..", "tools", "sign-firmware.sh")
UPDATE = "/mnt/mntuser/config/firmwareUpdate/"
BOOTARGS = "bootargs=console=ttymxc0,115200 root=/dev/mmcblk0p1 rootwait rw\n"
KEYS = tempfile.TemporaryDirectory(prefix="qovii-update-keys-")
KEY = os.path.join(KEYS.name, "test.key")
PUB = os.path.join(KEYS.name, "test.pem")


def setUpModule():
    subprocess.run(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
                    "-out", KEY], check=True, capture_output=True)
    subprocess.run(["openssl", "pkey", "-in", KEY, "-pubout", "-out", PUB], check=True,
                   capture_output=True)


def tearDownModule():
    KEYS.cleanup()


def host(root, path):
    return os.path.join(root, path.lstrip("/"))


def make_archive(root, folder, version, files):
    """A .tar.gz of files ({path: bytes}) in folder with its signature beside it."""
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w:gz") as tar:
        for path, content in files.items():
            info = tarfile.TarInfo(path)
            info.size = len(content)
            tar.addfile(info, io.BytesIO(content))
    name = "firmware_qov_v%s.tar.gz" % version
    archive = host(root, folder + name)
    os.makedirs(os.path.dirname(archive), exist_ok=True)
    with open(archive, "wb") as f:
        f.write(data.getvalue())
    # The release tool signs it, with the openssl command-line tool.
    subprocess.run(["bash", SIGN, KEY, archive], check=True, capture_output=True)
    return archive


def new_root(version):
    return {
        "opt/QOVII_Linux_App/bin/QOVII_Linux_App": b"program " + version.encode(),
        "opt/QOVII_Linux_App/bin/env_rootfs1.txt": b"bootpart 1\n",
        "opt/QOVII_Linux_App/bin/env_rootfs2.txt": b"bootpart 2\n",
        "cm33_fw/cm33_persistent_data.bin": b"the archive's own",
    }


def prepare_root(root):
    with open(PUB) as f:
        write(root, "/run/update-test-key.pem", f.read())
    write(root, "/run/fw_printenv.txt", BOOTARGS)


def index_of(commands, prefix, start=0):
    for i in range(start, len(commands)):
        if commands[i].startswith(prefix):
            return i
    return -1


class FirmwareUpdateTest(unittest.TestCase):
    def start(self, prepare, extra=None):
        env = {"QOVII_TEST_QML": QML}
        env.update(extra or {})
        p = Program(env, prepare=prepare)
        self.addCleanup(p.close)
        self.assertIsNotNone(p.wait_for(lambda l: l == "trace: post-GUI step done", timeout=HUNG),
                             "\n".join(p.error_lines()))
        self.control = connect(p, timeout=60)
        self.addCleanup(self.control.close)
        return p

    def key(self, p, name):
        self.control.command("key " + name)

    def battery(self, p, millivolts, charger):
        self.control.command("battery %d %d" % (millivolts, 1 if charger else 0))

    @staticmethod
    def story(p):
        """The harness's traces and the program's last output lines, for a failure's message."""
        # The key frames (44) too: a press that did not reach keyPads shows whether it came.
        story = [l[len("trace: "):] for l in p.lines
                 if l.startswith("trace: test-qml ") or l.startswith("trace: frame 44 ")]
        return "\n".join(story + ["-- the program's last lines:"] + p.error_lines()[-30:])

    def wait(self, p, text, timeout=HUNG):
        line = p.wait_for(lambda l: l.startswith("trace: test-qml " + text), timeout=timeout)
        self.assertIsNotNone(line, "%s\n%s" % (text, self.story(p)))
        return line

    def wait_next(self, p, text, matches=None):
        """Waits for the trace text (or one that matches says is wanted) among the lines not yet
        looked at; returns what follows text."""
        old = [len(p.lines)]
        prefix = "trace: test-qml "

        def fresh(line):
            if old[0] > 0:
                old[0] -= 1
                return False
            if not line.startswith(prefix):
                return False
            return matches(line[len(prefix):]) if matches else line.startswith(prefix + text)
        line = p.wait_for(fresh, timeout=HUNG)
        self.assertIsNotNone(line, "%s\n%s" % (text, self.story(p)))
        return line[len(prefix + text):]

    def wait_from(self, p, start, text):
        """Waits for the trace text among the lines from the start-th on (taken before the action
        that causes it, so a trace that comes at once is not missed)."""
        seen = [0]
        prefix = "trace: test-qml " + text

        def fresh(line):
            seen[0] += 1
            return seen[0] > start and line.startswith(prefix)
        line = p.wait_for(fresh, timeout=HUNG)
        self.assertIsNotNone(line, "%s\n%s" % (text, self.story(p)))
        return line

    def wait_offer_after_save(self, p, start):
        """Waits, among the harness's traces from the start-th on, for the offer shown once the
        recording no longer waits to be saved; fails when it came earlier."""
        seen = {"traces": 0, "saved": False, "early": False}
        prefix = "trace: test-qml "

        def step(line):
            if not line.startswith(prefix):
                return False
            seen["traces"] += 1
            if seen["traces"] <= start:
                return False
            text = line[len(prefix):]
            if text == "waits for save false":
                seen["saved"] = True
            if text == "page firmwareUpdatePage":
                seen["early"] |= not seen["saved"]
                return seen["saved"]
            return False
        self.assertIsNotNone(p.wait_for(step, timeout=HUNG), self.story(p))
        self.assertFalse(seen["early"], self.story(p))

    def wait_failures(self, p, count):
        """Waits until the failure path has been taken count times."""
        # Counted as the lines go by: a count over every line for each new one falls behind the
        # program's thousand frame reports a second, and the wait would end on stale lines.
        seen = [0]

        def counted(line):
            seen[0] += line == "trace: test-qml failed"
            return seen[0] >= count
        line = p.wait_for(counted, timeout=HUNG)
        self.assertIsNotNone(line, self.story(p))

    def test_newest_archive_installs_into_the_inactive_root(self):
        def prepare(root):
            prepare_root(root)
            make_archive(root, UPDATE, "25.22.00", new_root("25.22.00"))
            make_archive(root, UPDATE, "25.23.00", new_root("25.23.00"))

        p = self.start(prepare)
        self.wait(p, "searched true firmware_qov_v25.23.00")
        self.wait(p, "offered 0")
        self.assertIn("question Update auf USB-Laufwerk gefunden. Möchten Sie es installieren?",
                      p.trace("test-qml "))
        self.assertIn("version Derzeit installiert: 25.21.00 Gefunden: firmware_qov_v25.23.00",
                      p.trace("test-qml "))

        # 46 % without the charger: the warning, and nothing starts.
        self.battery(p, 6800, False)
        self.wait(p, "battery 6,80 false")  # the report reached the program
        self.key(p, "F4")
        self.wait(p, "popup Warning|false|Update nicht möglich. Batterie unter 50 %")
        self.assertEqual(index_of(p.commands(), "mount /dev/mmcblk0p2"), -1)
        self.assertNotIn("progress view true", p.trace("test-qml "))

        # With the charger it starts, shows its progress and restarts the instrument.
        self.battery(p, 6800, True)
        self.wait(p, "battery 6,80 true")
        self.key(p, "F4")
        self.wait(p, "progress view true")
        self.wait(p, "restart")
        self.assertEqual(p.finish(60), 2)
        commands = p.commands()
        root = p.root
        order = [index_of(commands, "mount /dev/mmcblk0p2 /mnt/mntrootfs2")]
        order.append(index_of(commands, "tar -xzf - -C %s/mnt/mntrootfs2" % root, order[-1]))
        order.append(index_of(commands, "/bin/sync", order[-1]))
        order.append(index_of(commands, "/usr/bin/fw_setenv --script "
                              "/mnt/mntrootfs2/opt/QOVII_Linux_App/bin/env_rootfs2.txt", order[-1]))
        order.append(index_of(commands, "/sbin/reboot", order[-1]))
        self.assertNotIn(-1, order, "\n".join(commands))
        with open(host(root, "/mnt/mntrootfs2/opt/QOVII_Linux_App/bin/QOVII_Linux_App"), "rb") as f:
            self.assertEqual(f.read(), b"program 25.23.00")
        with open(host(root, "/cm33_fw/cm33_persistent_data.bin"), "rb") as f:
            running = f.read()
        with open(host(root, "/mnt/mntrootfs2/cm33_fw/cm33_persistent_data.bin"), "rb") as f:
            self.assertEqual(f.read(), running)
        self.assertEqual(len(running), 512)
        with open(host(root, "/run/fw_setenv.script"), "rb") as f:
            self.assertEqual(f.read(), b"bootpart 2\n")
        # Installed from the update folder, whose files then go.
        self.assertEqual(os.listdir(host(root, UPDATE)), [])
        grabs = p.publish_grabs()
        self.assertEqual(grabs.get("firmware_update_question"), "true")

    def test_service_start_passes_the_screens_gates(self):
        def prepare(root):
            prepare_root(root)
            make_archive(root, UPDATE, "25.22.00", new_root("25.22.00"))

        port = free_port()
        p = self.start(prepare, {"QOVII_MAINTENANCE_PORT": str(port)})
        loop = asyncio.new_event_loop()
        asyncio.set_event_loop(loop)
        self.addCleanup(loop.close)
        client = connect_client(loop, port)
        self.assertIsNotNone(client, "the maintenance server took no client")
        open_client = [client]

        def close_client():
            # An update that started wrongly has restarted the program and ended the connection.
            if open_client:
                with contextlib.suppress(websockets.exceptions.ConnectionClosed):
                    open_client.pop().close()
        self.addCleanup(close_client)

        def request_start():
            self.assertEqual(client.request([4, 0x2161, 4, True]), [6, 0x2161, 4, True])

        def request_refused():
            # Refused, not answered as a start that then does not come.
            self.assertEqual(client.request([4, 0x2161, 4, True]),
                             [1, 3, ["Could not set object directory value", 0x2161, 4]])

        def refused_start():
            # Answered at once; the request reads false, the other root was neither mounted nor
            # booted.
            self.assertEqual(client.request([5, 0x2161, 4]), [6, 0x2161, 4, False])
            for program in ("mount /dev/mmcblk0p2", "/usr/bin/fw_setenv"):
                self.assertEqual(index_of(p.commands(), program), -1, "\n".join(p.commands()))
            self.assertNotIn("progress view true", p.trace("test-qml "))

        battery_low = "W-06-003"
        recording_held = "W-06-005"
        held_text = "Update nicht möglich, solange eine Messung läuft oder nicht gespeichert ist"

        def told(text):
            # Shown, and gone again: the same message again would not be shown anew meanwhile.
            shown = "popup Warning|false|" + text
            self.wait_next(p, shown)
            self.wait_next(p, "popup", lambda t: t.startswith("popup") and t != shown)

        self.wait(p, "offered 0")

        # 46 % without the charger: the same warning as F4 gives, and nothing starts.
        self.battery(p, 6800, False)
        self.wait(p, "battery 6,80 false")
        request_refused()
        told("Update nicht möglich. Batterie unter 50 %, bitte ein Ladegerät anschließen")
        refused_start()

        def refused_over_the_recording():
            # The service's search finds the archive again; the service's start is refused.
            found = client.request([5, 0x2161, 3])
            self.assertEqual(found, [6, 0x2161, 3, "firmware_qov_v25.22.00"])
            request_refused()
            told(held_text)
            refused_start()

        # With the charger, a recording running: the service does not start the update, and the
        # offer found meanwhile leaves the recording its screen.
        self.battery(p, 6800, True)
        self.wait(p, "battery 6,80 true")
        self.key(p, "F1")  # declines the offer
        self.wait_next(p, "page swipeViewChannelsView")
        self.key(p, "F1")  # starts
        self.wait(p, "measurement state 2")
        recording = len(p.trace("test-qml "))
        refused_over_the_recording()
        self.assertIn("update found true over swipeViewChannelsView", p.trace("test-qml "))

        # F1 stops it: on its save screen, still held.
        self.key(p, "F1")
        stopped = self.wait_next(p, "measurement state 0")
        self.wait(p, "waits for save true")
        self.wait(p, "page saveMeasurementPage")
        refused_over_the_recording()

        # The recording is saved whole, by the user; then the offer comes.
        self.key(p, "F4")
        saved = self.wait_next(p, "saved ").split()
        self.assertEqual(os.listdir(host(p.root, "/mnt/mntuser/data/Measurements")).count(saved[0] + ".dwco"), 1)
        held_points = int(stopped.split(" points ")[1])
        self.assertGreater(held_points, 0, stopped)
        self.assertIn("checksum=ok", saved, saved)
        points = int([w for w in saved if w.startswith("points=")][0][len("points="):])
        self.assertGreaterEqual(points, held_points, saved)
        self.wait(p, "popup Information|false|Messung gespeichert")
        self.assertNotIn("I-04-001", p.message_log())  # no automatic save
        self.wait_offer_after_save(p, recording)

        # Nothing held, the charger in: the service's request starts it.
        self.assertEqual(client.request([5, 0x2161, 3]), [6, 0x2161, 3, "firmware_qov_v25.22.00"])
        request_start()
        close_client()  # before the restart ends the connection
        self.wait(p, "progress view true")
        self.wait(p, "restart")
        self.assertEqual(p.finish(60), 2)
        commands = p.commands()
        at = index_of(commands, "mount /dev/mmcblk0p2 /mnt/mntrootfs2")
        self.assertNotEqual(at, -1, "\n".join(commands))
        self.assertNotEqual(index_of(commands, "/usr/bin/fw_setenv --script", at), -1, "\n".join(commands))
        self.assertEqual(p.message_log().count(battery_low), 1)
        self.assertEqual(p.message_log().count(recording_held), 2)

    def test_declined_offer_is_neither_named_nor_started(self):
        """Declined on the screen (F2), the offer is gone for the service too: 0x2161/1 reads ""
        and a start is refused, with nothing started; a new search offers it again, and then
        the service's start installs it."""
        def prepare(root):
            prepare_root(root)
            make_archive(root, UPDATE, "25.22.00", new_root("25.22.00"))

        port = free_port()
        p = self.start(prepare, {"QOVII_MAINTENANCE_PORT": str(port)})
        self.battery(p, 7900, True)
        self.wait(p, "battery 7,90 true")
        loop = asyncio.new_event_loop()
        asyncio.set_event_loop(loop)
        self.addCleanup(loop.close)
        client = connect_client(loop, port)
        self.assertIsNotNone(client, "the maintenance server took no client")
        open_client = [client]

        def close_client():
            if open_client:
                with contextlib.suppress(websockets.exceptions.ConnectionClosed):
                    open_client.pop().close()
        self.addCleanup(close_client)
        name = "firmware_qov_v25.22.00"

        self.assertEqual(client.request([5, 0x2161, 3]), [6, 0x2161, 3, name])
        self.wait(p, "offered 0")
        self.assertEqual(client.request([5, 0x2161, 1]), [6, 0x2161, 1, name])
        start = len(p.lines)
        self.key(p, "F2")  # declined
        self.wait_from(p, start, "update found false")
        self.assertEqual(client.request([5, 0x2161, 1]), [6, 0x2161, 1, ""])
        for sub in (4, 2):
            with self.subTest(sub=sub):
                self.assertEqual(client.request([4, 0x2161, sub, True]),
                                 [1, 3, ["Could not set object directory value", 0x2161, sub]])
                self.assertEqual(client.request([5, 0x2161, sub]), [6, 0x2161, sub, False])
        self.assertEqual(client.request([2]), [3])  # every request before it was served
        self.assertEqual(index_of(p.commands(), "mount /dev/mmcblk0p2"), -1, "\n".join(p.commands()))
        self.assertNotIn("progress view true", p.trace("test-qml "))
        self.assertTrue(os.path.exists(host(p.root, UPDATE + name + ".tar.gz")))

        # Searched again, it is offered again, and the service's start installs it.
        start = len(p.lines)
        self.assertEqual(client.request([5, 0x2161, 3]), [6, 0x2161, 3, name])
        self.wait_from(p, start, "update found true")
        self.assertEqual(client.request([5, 0x2161, 1]), [6, 0x2161, 1, name])
        self.assertEqual(client.request([4, 0x2161, 4, True]), [6, 0x2161, 4, True])
        self.assertEqual(client.request([5, 0x2161, 4]), [6, 0x2161, 4, True])
        close_client()  # before the restart ends the connection
        self.wait(p, "progress view true")
        self.wait(p, "restart")
        self.assertEqual(p.finish(60), 2)
        with open(host(p.root, "/mnt/mntrootfs2/opt/QOVII_Linux_App/bin/QOVII_Linux_App"), "rb") as f:
            self.assertEqual(f.read(), b"program 25.22.00")

    def test_stick_plugged_during_a_recording(self):
        """The offer of an archive on a stick plugged while a recording runs waits until the
        recording is saved: F1 stops the recording, F4 on its save screen saves it, and only
        then the offer comes; declined, it leaves the home screen."""
        def prepare(root):
            prepare_root(root)
            make_archive(root, "/sticks/Demo/", "25.22.00", new_root("25.22.00"))

        p = self.start(prepare)
        self.battery(p, 7900, True)
        self.wait(p, "searched false")
        self.key(p, "F1")
        self.wait(p, "measurement state 2")
        recording = len(p.trace("test-qml "))
        self.control.command("stick plug Demo")
        self.assertEqual(self.wait_next(p, "update found true over "), "swipeViewChannelsView")
        self.key(p, "F1")
        self.wait_next(p, "measurement state 0")
        self.wait(p, "page saveMeasurementPage")
        self.key(p, "F4")  # saved onto the stick
        self.wait_offer_after_save(p, recording)
        self.wait(p, "popup Information|false|Messung ")
        self.assertIn("Gefunden: firmware_qov_v25.22.00", self.wait(p, "version "))
        self.key(p, "F1")
        self.wait_next(p, "page swipeViewChannelsView")
        self.assertEqual([t for t in p.trace("test-qml measurement state ")][-1].split()[0], "0")

    def test_failures_leave_the_boot_environment(self):
        def prepare(root):
            prepare_root(root)
            make_archive(root, UPDATE, "25.22.00", new_root("25.22.00"))

        p = self.start(prepare)
        self.battery(p, 7900, True)
        results = host(p.root, "/run/command-results.json")

        # mount fails: no tar, no fw_setenv.
        self.wait(p, "offered 0")
        write(p.root, "/run/command-results.json", json.dumps({"mount": {"exit": 32}}))
        self.key(p, "F4")
        self.wait(p, "failed")
        self.wait(p, "popup Error|true|Firmware-Update fehlgeschlagen")
        commands = p.commands()
        self.assertNotEqual(index_of(commands, "mount /dev/mmcblk0p2"), -1)
        self.assertEqual(index_of(commands, "tar "), -1)

        # fw_setenv fails after a good extraction: nothing of the boot environment changes.
        self.wait(p, "offered 1")
        write(p.root, "/run/command-results.json", json.dumps({"/usr/bin/fw_setenv": {"exit": 1}}))
        self.key(p, "F4")
        self.wait_failures(p, 2)
        commands = p.commands()
        self.assertNotEqual(index_of(commands, "tar -xzf - -C %s/mnt/mntrootfs2" % p.root), -1)
        self.assertNotEqual(index_of(commands, "/usr/bin/fw_setenv --script"), -1)
        self.assertFalse(os.path.exists(host(p.root, "/run/fw_setenv.script")))

        # One flipped byte: the check fails, nothing more runs, the power key works again.
        os.remove(results)
        archive = host(p.root, UPDATE + "firmware_qov_v25.22.00.tar.gz")
        with open(archive, "r+b") as f:
            f.seek(40)
            byte = f.read(1)
            f.seek(40)
            f.write(bytes([byte[0] ^ 0x01]))
        before = len(p.commands())
        self.wait(p, "offered 2")
        self.key(p, "F4")
        self.wait_failures(p, 3)
        after = p.commands()[before:]
        self.assertEqual([c for c in after if c.split()[0] in ("mount", "tar", "/usr/bin/fw_setenv")], [])
        # Each failure told the user (the test confirms each message).
        self.assertEqual(p.message_log().count("E-06-002"), 3, p.message_log())
        self.key(p, "POWER")
        self.wait(p, "menu true")
        with open(host(p.root, "/run/fw_printenv.txt")) as f:
            self.assertEqual(f.read(), BOOTARGS)

    def test_stick_pulled_during_extraction(self):
        def prepare(root):
            prepare_root(root)
            make_archive(root, "/sticks/Demo/", "25.22.00", new_root("25.22.00"))
            # tar never ends by itself, as one reading from a stick that went.
            write(root, "/run/command-results.json", json.dumps({"tar": {"hang": True}}))

        p = self.start(prepare)
        self.battery(p, 7900, True)
        self.wait(p, "searched false")
        self.control.command("stick plug Demo")
        self.wait(p, "offered 0")
        self.assertIn("version Derzeit installiert: 25.21.00 Gefunden: firmware_qov_v25.22.00",
                      p.trace("test-qml "))
        self.key(p, "F4")
        end = time.monotonic() + 60 * TIME_SCALE
        while index_of(p.commands(), "tar -xzf") == -1 and time.monotonic() < end:
            time.sleep(0.1)
        self.assertNotEqual(index_of(p.commands(), "tar -xzf"), -1, "\n".join(p.commands()))
        self.control.command("stick pull Demo")
        self.wait(p, "failed")
        self.wait(p, "popup Error|true|Firmware-Update fehlgeschlagen")
        self.assertEqual(index_of(p.commands(), "/usr/bin/fw_setenv"), -1)
        self.key(p, "POWER")
        self.wait(p, "menu true")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
