#!/usr/bin/env python3
"""The Wi-Fi access point against a stand-in for the connection manager: a private D-Bus daemon
with a small service owning "net.connman" that emits the stick's technology signals, and the
whole program running offscreen on it (DBUS_SYSTEM_BUS_ADDRESS). Checks the pop-ups (message
log), the Wi-Fi entry of the settings menu, the hostapd configuration and the recorded
service commands."""
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest


HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import TIME_SCALE, Program, use_system_python  # noqa: E402

try:
    import dbus
    import dbus.lowlevel
except ImportError:
    use_system_python()
    raise

QML = os.path.join(HERE, "wifi_access_point.qml")
WIFI = "/net/connman/technology/wifi"
SETTINGS = "mnt/mntuser/config/PersistentSettings.json"


class FakeConnman:
    """Owns "net.connman" on a private bus and emits what the real one emits for a stick."""

    def __init__(self):
        self.dir = tempfile.TemporaryDirectory(prefix="qovii-dbus-")
        socket_path = os.path.join(self.dir.name, "bus")
        self.address = "unix:path=" + socket_path
        # The daemon prints its address once it listens; its socket file is there before that
        # (a connection then is refused).
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                        "--print-address", "--address=" + self.address],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if not self.daemon.stdout.readline().strip():
            raise RuntimeError("dbus-daemon did not start")
        self.bus = dbus.bus.BusConnection(self.address)
        reply = self.bus.request_name("net.connman")
        assert reply == dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER, reply

    def emit(self, path, interface, member, signature, *args):
        message = dbus.lowlevel.SignalMessage(path, interface, member)
        message.append(*args, signature=signature)
        self.bus.send_message(message)
        self.bus.flush()

    def technology_added(self, path):
        self.emit("/", "net.connman.Manager", "TechnologyAdded", "oa{sv}",
                  dbus.ObjectPath(path), dbus.Dictionary({"Type": "wifi"}, signature="sv"))

    def technology_removed(self, path):
        self.emit("/", "net.connman.Manager", "TechnologyRemoved", "o", dbus.ObjectPath(path))

    def connected(self, value):
        self.emit(WIFI, "net.connman.Technology", "PropertyChanged", "sv",
                  "Connected", dbus.Boolean(value, variant_level=1))

    def close(self):
        self.bus.close()
        self.daemon.terminate()
        self.daemon.wait(10)
        self.daemon.stdout.close()
        self.dir.cleanup()


def codes(p):
    return p.message_log()


def tail(p):
    return "\n".join(l for l in p.lines if not l.startswith("trace: frame"))[-3000:]


class WifiAccessPointTest(unittest.TestCase):
    def setUp(self):
        if not shutil.which("dbus-daemon"):
            self.skipTest("dbus-daemon is missing")
        self.connman = FakeConnman()
        self.addCleanup(self.connman.close)

    def test_stick_configuration_and_removal(self):
        p = Program({"QOVII_TEST_QML": QML, "DBUS_SYSTEM_BUS_ADDRESS": self.connman.address})
        self.addCleanup(p.close)
        self.assertIsNotNone(p.wait_for(lambda l: l.startswith("trace: frame"), timeout=60), tail(p))

        # The wired technology is not the stick; the Wi-Fi one is.
        self.connman.technology_added("/net/connman/technology/ethernet")
        self.connman.technology_added(WIFI)
        self.assertIsNotNone(p.wait_for(lambda l: l == "trace: test-qml wifi stick true", timeout=30), tail(p))
        self.assertIsNotNone(p.wait_for(lambda l: l.startswith("trace: test-qml wifi configured"), timeout=30),
                             tail(p))
        self.assertEqual(p.trace("test-qml wifi row "), ["true"])
        self.assertEqual(p.trace("test-qml wifi stick "), ["true"])
        self.assertEqual(codes(p).count("I-02-001"), 1, p.message_log())
        # The name with a line feed was refused: the access point still runs as "Lab".
        self.assertEqual(p.trace("test-qml wifi configured "), ['true "Lab"'])

        conf = os.path.join(p.root, "etc/hostapd.conf")
        with open(conf) as f:
            self.assertEqual(f.read().splitlines(), [
                "interface=wlan0", "ssid=Lab", "wpa_passphrase=secret123", "hw_mode=g",
                "channel=6", "country_code=DE", "driver=nl80211", "macaddr_acl=0", "auth_algs=1",
                "wpa=2", "wpa_pairwise=CCMP", "rsn_pairwise=CCMP", "max_num_sta=1",
                "wpa_key_mgmt=WPA-PSK", "ieee80211n=1", "wmm_enabled=1"])
        self.assertEqual(stat.S_IMODE(os.stat(conf).st_mode), 0o600)
        services = [c for c in p.commands() if c.startswith(("/bin/systemctl", "ip "))]
        self.assertEqual(services, [
            "/bin/systemctl start hostapd.service", "ip addr add 10.0.0.1/24 dev wlan0",
            "/bin/systemctl restart hostapd.service",
            "/bin/systemctl stop hostapd.service", "/bin/systemctl stop dnsmasq.service",
            "/bin/systemctl start hostapd.service", "ip addr add 10.0.0.1/24 dev wlan0"])
        self.assertIn("rfkill unblock all", p.commands())

        self.connman.connected(True)
        deadline = time.monotonic() + 30 * TIME_SCALE
        while "E-02-003" not in codes(p) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertIn("E-02-003", codes(p))

        before = len(p.commands())
        self.connman.technology_removed(WIFI)
        self.assertIsNotNone(p.wait_for(lambda l: l == "trace: test-qml wifi stick false", timeout=30), tail(p))
        self.assertIsNotNone(p.wait_for(lambda l: l == "trace: test-qml wifi enable false", timeout=30), tail(p))
        self.assertIn("E-02-002", codes(p))
        self.assertEqual([c for c in p.commands()[before:] if c.startswith("/bin/systemctl")],
                         ["/bin/systemctl stop hostapd.service", "/bin/systemctl stop dnsmasq.service"])
        with open(os.path.join(p.root, SETTINGS)) as f:
            self.assertEqual(str(json.load(f)["WLAN"]["Available"]), "0")

        self.assertEqual(p.publish_grabs(), {"program-wifi-settings": "true"})

    def test_without_a_bus_the_program_says_so_once(self):
        p = Program({"QOVII_TRACE_EXIT_CODE": "0", "DBUS_SYSTEM_BUS_ADDRESS": None})
        self.addCleanup(p.close)
        self.assertEqual(p.finish(timeout=60), 0)
        self.assertEqual(len([l for l in p.error_lines() if l.startswith("Wi-Fi:")]), 1,
                         p.error_lines())


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
