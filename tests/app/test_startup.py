#!/usr/bin/env python3
"""Starts the whole program offscreen with a fresh device root and checks its start-up: the
environment it sets for Qt, its named threads, the objects it publishes to QML, a clean end on
SIGTERM and the system programs recorded for the exit codes 1 and 2."""
import json
import os
import queue
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PROGRAM = os.path.join(BUILD, "src", "QOVII_Linux_App")

PUBLISHED = [
    "deviceInformationHandle", "languageUpdateList", "popUpManager", "channelsManager", "keyPads",
    "chartViewHandling", "unitsHandling", "displayEnergyHandling", "timeDateHandling",
    "keyboardHandling", "csvFormatHandling", "wifiConnectivityHandling", "measurementHandling",
    "dataLogger", "screenShot", "analogUser", "analogAuxManager", "channelsView",
    "measurementLoadDataList", "measurementLoadPreview", "infoLineManager", "vadcManager",
    "calculationChannels", "displayFiltering", "systemManager", "battery", "frontPanel",
    "backlightManager", "internalStorageManager", "measurementFileManager", "templateFileManager",
    "mediaDataFileManager", "usbFileManager", "usbMeasurementFileManager",
    "usbTemplateFileManager", "usbMediaDataFileManager", "measurementToCsvHandler",
    "analogAuxLibraryDataList", "updateManager", "usbManager", "systemStateManager",
    "touchDisplayTest", "handleOpenTemplate", "handleSaveTemplate", "templateChannelManager",
    "defaultTemplate",
]
# Published by classes that are not built yet (see README, "Not yet built").
NOT_YET = {
    "measurementFileManager", "templateFileManager", "mediaDataFileManager",
    "usbMeasurementFileManager", "usbTemplateFileManager", "usbMediaDataFileManager",
    "measurementToCsvHandler",
}
THREADS = ["Measurement Manager Thread", "OpenAMP Thread", "WebSocketServer", "Lumitab Thread"]


def thread_names(pid):
    names = set()
    task = "/proc/%d/task" % pid
    for tid in os.listdir(task):
        try:
            with open(os.path.join(task, tid, "comm")) as f:
                names.add(f.read().strip())
        except OSError:
            pass  # the thread ended meanwhile
    return names


class Program:
    """The program on a fresh device root, with its trace lines collected."""

    def __init__(self, extra_env=None, seed=None):
        self.tmp = tempfile.TemporaryDirectory(prefix="qovii-startup-")
        self.root = self.tmp.name
        subprocess.run(["bash", os.path.join(SOURCE, "scripts", "seed-device-root.sh"), self.root],
                       check=True)
        if seed:
            seed(self.root)  # files from an earlier run, before the program starts
        env = dict(os.environ)
        env.update({"QOVII_ROOT": self.root, "QOVII_PLATFORM": "sim", "QOVII_TRACE": "1",
                    "QT_QPA_PLATFORM": "offscreen", "QT_QUICK_BACKEND": "software",
                    "QT_IM_MODULE": "inherited", "QT_LOGGING_RULES": "inherited"})
        env.update(extra_env or {})
        self.proc = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lines = []
        self._incoming = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self._incoming.put(line.rstrip("\n"))
        self._incoming.put(None)

    def wait_for(self, predicate, timeout=20.0):
        # Each line is looked at once per call: the program may trace every co-processor frame,
        # and rescanning all lines for every new one falls behind them.
        for line in self.lines:
            if predicate(line):
                return line
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return None
            try:
                line = self._incoming.get(timeout=left)
            except queue.Empty:
                return None
            if line is None:
                self._incoming.put(None)  # stays at the end for later waits
                return None
            self.lines.append(line)
            if predicate(line):
                return line

    def trace(self, prefix):
        return [l[len("trace: " + prefix):] for l in self.lines if l.startswith("trace: " + prefix)]

    def finish(self, timeout=30.0):
        return self.proc.wait(timeout)

    def commands(self):
        path = os.path.join(self.root, "run", "commands.log")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return [l.rstrip("\n") for l in f]

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        self.tmp.cleanup()


class StartUpTest(unittest.TestCase):
    def test_start_up_and_clean_end(self):
        p = Program()
        try:
            self.assertIsNotNone(p.wait_for(lambda l: l == "trace: post-GUI step done"),
                                 "\n".join(p.lines))
            # A fresh device root gets the factory settings as the user's settings.
            with open(os.path.join(SOURCE, "data", "PersistentSettings.json")) as f:
                factory = json.load(f)
            with open(os.path.join(p.root, "mnt/mntuser/config/PersistentSettings.json")) as f:
                user = json.load(f)
            for group, values in factory.items():
                for key, value in values.items():
                    self.assertEqual(user.get(group, {}).get(key), value, (group, key))

            # The environment as the application object found it when it was created.
            env = dict(l.split("=", 1) for l in p.trace("env "))
            self.assertEqual(env["QT_IM_MODULE"], "qtvirtualkeyboard")
            self.assertEqual(env["QT_VIRTUALKEYBOARD_LAYOUT_PATH"], "qrc:/KeyboardLayouts")
            self.assertEqual(env["QT_LOGGING_RULES"], "*.debug=false;qml=false")

            # Threads carry their names (the kernel keeps 15 characters of them).
            # A thread takes its name when it begins to run, just after it was started.
            wanted = {name[:15] for name in THREADS}
            names = set()
            end = time.monotonic() + 20
            while not wanted <= names and time.monotonic() < end:
                names = thread_names(p.proc.pid)
                time.sleep(0.05)
            self.assertLessEqual(wanted, names)

            # Every name resolves from QML.
            self.assertIsNotNone(p.wait_for(lambda l: l.startswith("trace: qml defaultTemplate")))
            qml = dict(l.split(" ", 1) for l in p.trace("qml "))
            for name in PUBLISHED:
                if name in NOT_YET:
                    continue
                self.assertIn(name, qml)
                self.assertNotEqual(qml[name], "missing", name)
            self.assertEqual(qml["popUpManager"], "managers::PopUpManager")
            self.assertEqual(qml["channelsManager"], "managers::ChannelsManager")
            self.assertEqual(qml["deviceInformationHandle"], "managers::DeviceInformationHandle")
            self.assertEqual(qml["systemManager"], "managers::SystemManager")
            # The start-up manager is gone once the main screen is shown.
            self.assertEqual(qml["startUpManager"], "missing")

            p.proc.send_signal(signal.SIGTERM)
            self.assertEqual(p.finish(), 0)
            self.assertFalse([c for c in p.commands() if "shutdown" in c or "reboot" in c])
        finally:
            p.close()

    def test_exit_codes_run_system_programs(self):
        for code, command in ((1, "/sbin/shutdown -h now"), (2, "/sbin/reboot")):
            with self.subTest(code=code):
                p = Program({"QOVII_TRACE_EXIT_CODE": str(code)})
                try:
                    self.assertEqual(p.finish(), code)
                    self.assertIn(command, p.commands())
                finally:
                    p.close()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
