#!/usr/bin/env python3
"""Starts the whole program offscreen with a fresh device root and checks its start-up: the
environment it sets for Qt, its named threads, the objects it publishes to QML, a clean end on
SIGTERM and the system programs recorded for the exit codes 1 and 2."""
import json
import os
import queue
import random
import shutil
import signal
import socket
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
# Seconds after which a wait for something the program does on its own (its start, its end, a
# screen it reaches) takes the program for hung. Only a bound: a start beside other builds has
# taken more than a minute, and each wait ends as soon as its event comes.
HUNG = 180.0
# The bounds of the waits grow by this factor where everything runs many times slower (the
# sanitizer builds); each wait still ends with its event.
TIME_SCALE = max(1.0, float(os.environ.get("QOVII_TEST_TIME_SCALE", "1") or 1))


def use_system_python():
    """Runs this script again under the system interpreter: Debian's packages (python3-dbus,
    python3-cbor2, ...) live with it, and another interpreter first on PATH lacks them."""
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)


def free_port():
    """A loopback port nobody uses at the moment, outside the kernel's range for outgoing
    connections: a port from that range can be taken as the local end of a client's connect
    before the program listens on it (and a client retrying on it can even connect to itself)."""
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low, high = (int(x) for x in f.read().split())
    except (OSError, ValueError):
        low, high = 32768, 60999
    candidates = list(range(10000, low)) + list(range(high + 1, 65536))
    random.shuffle(candidates)
    for port in candidates[:200]:
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
            return port
    raise AssertionError("no free loopback port outside the ephemeral range")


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


def seed_device_root(root, build=None):
    """Lays out a device root with the translations of the build under test (not of build/: a
    sanitizer's build runs these tests too)."""
    subprocess.run(["bash", os.path.join(SOURCE, "scripts", "seed-device-root.sh"), root,
                    build or BUILD], check=True)


def measured_memory_env():
    """For a program whose peak memory a test bounds: under AddressSanitizer freed memory waits
    in a quarantine of 256 MB, which the peak would count; keep it small there."""
    return {"ASAN_OPTIONS": (os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=4").lstrip(":")}


class Program:
    """The program on a fresh device root, with its trace lines collected."""

    def __init__(self, extra_env=None, seed=True, prepare=None, root=None, wrapper=()):
        self.tmp = tempfile.TemporaryDirectory(prefix="qovii-startup-")
        self.root = root or self.tmp.name
        if seed is None or callable(seed):  # a callable puts files there before the start
            seed, prepare = True, seed or prepare
        if seed:
            seed_device_root(self.root)
        if prepare:
            prepare(self.root)
        env = dict(os.environ)
        env.update({"QOVII_ROOT": self.root, "QOVII_PLATFORM": "sim", "QOVII_TRACE": "1",
                    "QT_QPA_PLATFORM": "offscreen", "QT_QUICK_BACKEND": "software",
                    "QT_IM_MODULE": "inherited", "QT_LOGGING_RULES": "inherited",
                    # Programs of tests that run side by side would share the default port.
                    "QOVII_MAINTENANCE_PORT": str(free_port())})
        env.update(extra_env or {})
        for name in [k for k, v in env.items() if v is None]:
            del env[name]  # None unsets a variable
        self.stderr = tempfile.TemporaryFile(mode="w+")
        self.proc = subprocess.Popen(list(wrapper) + [PROGRAM], env=env, stdout=subprocess.PIPE,
                                     stderr=self.stderr, text=True, bufsize=1,
                                     errors="replace")
        self.lines = []
        self._incoming = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            line = line.rstrip("\n")
            # Worker threads write their start and end to standard output without line ends, so
            # such a text may stand in front of a trace on its line.
            at = line.find("trace: ")
            if at > 0:
                line = line[at:]
            self._incoming.put(line)
        self._incoming.put(None)

    def wait_for(self, predicate, timeout=60.0):
        # Each line is looked at once per call: the program may trace every co-processor frame,
        # and rescanning all lines for every new one falls behind them.
        for line in self.lines:
            if predicate(line):
                return line
        end = time.monotonic() + timeout * TIME_SCALE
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

    def finish(self, timeout=HUNG):
        code = self.proc.wait(timeout * TIME_SCALE)
        # Every line the program wrote is taken in before its traces are read: the reader may
        # still hold some when the process has ended.
        self.wait_for(lambda l: False, timeout)
        return code

    def commands(self):
        path = os.path.join(self.root, "run", "commands.log")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return [l.rstrip("\n") for l in f]

    def gui_stack(self):
        """The GUI thread's stack (gdb), for a failure that looks like a GUI thread held up."""
        try:
            out = subprocess.run(["gdb", "-p", str(self.proc.pid), "-batch", "-ex", "thread 1",
                                  "-ex", "bt 40"], capture_output=True, text=True, timeout=120).stdout
        except (OSError, subprocess.TimeoutExpired) as error:
            return "no stack: %s" % error
        return "\n".join(l for l in out.splitlines() if l.startswith("#"))

    def said(self, count=30):
        """For a failure: the last traces that are not frame reports (a running program reports
        a thousand frames a second), the end of standard error and whether it still runs."""
        traces = [l for l in self.lines if not l.startswith("trace: frame ")][-count:]
        code = self.proc.poll()
        return "\n".join(["the program %s; its last traces:" % (
            "still runs" if code is None else "ended with %d" % code)] + traces +
            ["its standard error ends:"] + self.error_lines()[-20:])

    def error_lines(self):
        # pread leaves the offset alone: the running program writes through the same one.
        fd = self.stderr.fileno()
        data = os.pread(fd, os.fstat(fd).st_size, 0)
        return data.decode(errors="replace").splitlines()

    def message_log(self):
        path = os.path.join(self.root, "mnt", "mntuser", "MessageLog", "MessageLog.txt")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return [l.rstrip("\n").split(" code: ")[-1] for l in f]

    def publish_grabs(self):
        """Copies the grabs a test QML file reported ("grab NAME true|false", saved under
        run/screens) to build/screens; returns {name: "true"|"false"}."""
        grabs = dict(l.split()[:2] for l in self.trace("test-qml grab "))
        out = os.path.join(BUILD, "screens")
        os.makedirs(out, exist_ok=True)
        for name, ok in grabs.items():
            if ok == "true":
                shutil.copy(os.path.join(self.root, "run/screens", name + ".png"), os.path.join(out, name + ".png"))
        return grabs

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        self.stderr.close()
        self.tmp.cleanup()


def write(root, path, content):
    full = os.path.join(root, path.lstrip("/"))
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write(content)


# Reports the pop-up shown, touches it and reports the next one.
POPUP_QML = """
import QtQuick 2.15
Item {
    function shown() {
        return "popup " + popUpManager.type + "|" + popUpManager.confirmation + "|"
               + popUpManager.message
    }
    Component.onCompleted: {
        testHook.trace(shown())
        popUpManager.pressPopUp = true
        testHook.trace(shown())
    }
}
"""
SETTINGS = "/mnt/mntuser/config/PersistentSettings.json"
TABLE = "/opt/QOVII_Linux_App/rsc/sensor_table.json"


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
                    if (group, key) == ("DeviceInfo", "Fw Version"):
                        continue  # always the running program's version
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
            end = time.monotonic() + 20 * TIME_SCALE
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

    def test_second_signal_ends_at_once(self):
        # The orderly end hangs in its flush; the second signal does not wait for it.
        p = Program(prepare=lambda root: write(root, "/run/command-results.json",
                                                json.dumps({"/bin/sync": {"hang": True}})))
        try:
            self.assertIsNotNone(p.wait_for(lambda l: l == "trace: post-GUI step done", timeout=60))
            before = len(p.commands())
            p.proc.send_signal(signal.SIGTERM)
            # Others sync too (the start-up, pop-ups): the flush reports itself, then its sync hangs.
            self.assertIsNotNone(p.wait_for(lambda l: l == "trace: file systems sync", timeout=60),
                                 "the end never reached its flush")
            end = time.monotonic() + 60 * TIME_SCALE
            while "/bin/sync" not in p.commands()[before:] and time.monotonic() < end:
                p.wait_for(lambda l: False, 0.1)
            self.assertIn("/bin/sync", p.commands()[before:])
            p.proc.send_signal(signal.SIGINT)
            # Not the orderly end's 0: the process ended from the signal.
            self.assertEqual(p.finish(), 128 + signal.SIGINT)
        finally:
            p.close()

    def test_seeding_installs_the_translations_of_the_build_under_test(self):
        # A sanitizer's build runs these tests with its own translations, whatever build/ holds.
        with tempfile.TemporaryDirectory(prefix="qovii-seed-") as tmp:
            build = os.path.join(tmp, "build-other")
            os.makedirs(os.path.join(build, "translations"))
            write(build, "/translations/QOVII_en.qm", "this build's translation")
            root = os.path.join(tmp, "root")
            seed_device_root(root, build)
            with open(os.path.join(root, "opt", "QOVII_Linux_App", "bin", "QOVII_en.qm")) as f:
                self.assertEqual(f.read(), "this build's translation")

    def test_exit_codes_run_system_programs(self):
        # The hook works with and without the trace.
        for trace in ("1", "0"):
            for code, command in ((1, "/sbin/shutdown -h now"), (2, "/sbin/reboot")):
                with self.subTest(code=code, trace=trace):
                    p = Program({"QOVII_TRACE_EXIT_CODE": str(code), "QOVII_TRACE": trace})
                    try:
                        self.assertEqual(p.finish(), code)
                        self.assertIn(command, p.commands())
                    finally:
                        p.close()

    def test_broken_settings_and_missing_sensor_table_are_shown(self):
        def prepare(root):
            write(root, SETTINGS, '{"DeviceInfo": {"Serial": "12')
            os.remove(os.path.join(root, TABLE.lstrip("/")))

        qml = tempfile.NamedTemporaryFile("w", suffix=".qml", delete=False)
        with qml:
            qml.write(POPUP_QML)
        p = Program({"QOVII_TEST_QML": qml.name}, prepare=prepare)
        try:
            self.assertIsNotNone(p.wait_for(lambda l: l.startswith("trace: test-qml loaded")
                                            or l.startswith("trace: test-qml error")),
                                 "\n".join(p.lines))
            popups = [0]  # counted as the lines go by, each once

            def second_popup(line):
                popups[0] += line.startswith("trace: test-qml popup ")
                return popups[0] == 2
            self.assertIsNotNone(p.wait_for(second_popup), "\n".join(p.lines))
            shown = [l.split("|", 2) for l in p.trace("test-qml popup ")]
            # The error first, then the warning; both wait for the user's touch.
            self.assertEqual(shown[0][:2], ["Error", "true"])
            self.assertIn("Sensor table", shown[0][2])
            self.assertEqual(shown[1][:2], ["Warning", "true"])
            self.assertIn("Settings file", shown[1][2])
            # Other modules (the front panel's CAN detection) log their own codes meanwhile.
            self.assertEqual(sorted(c for c in p.message_log() if "-09-" in c),
                             ["E-09-002", "W-09-001"])
            self.assertTrue(os.path.exists(os.path.join(p.root, SETTINGS.lstrip("/") + ".broken")))
        finally:
            p.close()
            os.unlink(qml.name)

    def test_good_start_shows_no_fault(self):
        p = Program({"QOVII_TRACE_EXIT_CODE": "0"})
        try:
            self.assertEqual(p.finish(), 0)
            self.assertFalse([c for c in p.message_log() if c.startswith(("W-09", "E-09"))])
            self.assertFalse([l for l in p.error_lines() if l.startswith("QOVII_Linux_App")])
        finally:
            p.close()

    def test_fresh_device_root_keeps_settings(self):
        def factory_only(root):
            with open(os.path.join(SOURCE, "data", "PersistentSettings.json")) as f:
                write(root, "/opt/QOVII_Linux_App/bin/PersistentSettings.json", f.read())

        for name, prepare in (("empty", None), ("factory file only", factory_only)):
            with self.subTest(root=name):
                p = Program({"QOVII_TRACE_EXIT_CODE": "0"}, seed=False, prepare=prepare)
                try:
                    self.assertEqual(p.finish(), 0)
                    path = os.path.join(p.root, SETTINGS.lstrip("/"))
                    self.assertTrue(os.path.exists(path), "settings were not saved")
                    with open(path) as f:
                        settings = json.load(f)
                    # The start stores the program's version; the factory values came over.
                    self.assertTrue(settings["DeviceInfo"]["Fw Version"])
                    if prepare:
                        self.assertEqual(settings["Backlight"]["Backlight Dimming"], "4")
                    for folder in ("Measurements", "Templates", "Media"):
                        self.assertTrue(os.path.isdir(os.path.join(p.root, "mnt/mntuser/data",
                                                                   folder)), folder)
                    self.assertFalse([l for l in p.error_lines() if l.startswith("QOVII_Linux_App")])
                finally:
                    p.close()

    def test_scene_graph_falls_back_to_software_without_opengl(self):
        # The offscreen platform offers no OpenGL context here; under Xvfb Mesa offers one.
        cases = [("offscreen", {"QT_QPA_PLATFORM": "offscreen", "QT_QUICK_BACKEND": None}, (), "software"),
                 ("chosen", {"QT_QPA_PLATFORM": "offscreen", "QT_QUICK_BACKEND": "software"}, (), "software")]
        if shutil.which("xvfb-run"):
            cases.append(("xvfb", {"QT_QPA_PLATFORM": "xcb", "QT_QUICK_BACKEND": None}, ("xvfb-run", "-a"), "opengl"))
        for name, env, wrapper, backend in cases:
            with self.subTest(platform=name):
                env = dict(env, QOVII_TRACE_EXIT_CODE="0")
                p = Program(env, wrapper=wrapper)
                try:
                    self.assertEqual(p.finish(timeout=60), 0, p.error_lines())
                    p.wait_for(lambda l: False, timeout=5)  # collects the rest of the lines
                    self.assertEqual(p.trace("scene graph "), [backend])
                    self.assertIn("trace: post-GUI step done", p.lines)
                finally:
                    p.close()

    def test_unwritable_device_root_is_named_once(self):
        with tempfile.NamedTemporaryFile(prefix="qovii-not-a-folder-") as blocker:
            # Nothing can be created below a plain file, not even by root.
            root = os.path.join(blocker.name, "root")
            p = Program({"QOVII_TRACE_EXIT_CODE": "0"}, seed=False, root=root)
            try:
                self.assertEqual(p.finish(), 0)
                lines = [l for l in p.error_lines() if l.startswith("QOVII_Linux_App")]
                self.assertEqual(len(lines), 1, p.error_lines())
                self.assertIn(root, lines[0])
                for loss in ("settings", "messages", "control socket"):
                    self.assertIn(loss, lines[0])
            finally:
                p.close()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
