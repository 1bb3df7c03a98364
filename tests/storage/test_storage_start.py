#!/usr/bin/env python3
"""Starts the whole program offscreen and checks internal storage at start: the user partition's
mount is recorded and the data folders exist, also when the mount fails (which the message log
then records); the media files present are listed, and the storage screen shows their count
(grabbed to build/screens/)."""
import json
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import Program, BUILD, write  # noqa: E402

SCREENS = os.path.join(BUILD, "screens")
FOLDERS = ("mnt/mntuser/data/Measurements", "mnt/mntuser/data/Templates", "mnt/mntuser/data/Media")
MOUNT = "mount /dev/mmcblk0p3 /mnt/mntuser"

# The storage screen in the running program, as the file manager menu opens it.
QML = r"""
import QtQuick 2.15
import QtQuick.Window 2.15

Window {
    id: window
    visible: true
    width: 800
    height: 480
    color: "#e9eaec"
    Loader {
        id: loaderQOV
        width: 800
        height: 480
        source: "qrc:/qml_src/Menu/FileManager/MenuFileManagerInternalMemoryAndUSB.qml"
    }
    function find(item, name) {
        if (item.objectName === name)
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    Timer {
        interval: 500
        running: loaderQOV.status === Loader.Ready
        onTriggered: {
            testHook.trace("storage screenshots " + find(loaderQOV.item, "entryScreenshots").value)
            testHook.trace("grab " + testHook.grabWindow(window, "@SCREENS@/filemanager_storage_running.png"))
            testHook.trace("done")
        }
    }
}
"""


class StorageStartTest(unittest.TestCase):
    def start(self, prepare, extra=None):
        return Program(dict({"QOVII_TRACE_EXIT_CODE": "0"}, **(extra or {})), seed=False,
                       prepare=prepare)

    def test_mount_and_folders(self):
        cases = (("mount succeeds", None, []),
                 ("mount fails", {"mount": {"exit": 32}},
                  ["W-05-009 mount /dev/mmcblk0p3 /mnt/mntuser failed (exit code 32): "
                   "data on the root file system"]))
        for name, scripted, logged in cases:
            with self.subTest(name):
                def prepare(root, scripted=scripted):
                    if scripted:
                        write(root, "/run/command-results.json", json.dumps(scripted))
                p = self.start(prepare)
                try:
                    self.assertEqual(p.finish(), 0, p.error_lines())
                    self.assertEqual(p.commands()[:1], [MOUNT])
                    self.assertEqual(p.commands().count(MOUNT), 1)
                    for folder in FOLDERS:
                        self.assertTrue(os.path.isdir(os.path.join(p.root, folder)), folder)
                    self.assertEqual([c for c in p.message_log() if c.startswith("W-05-009")], logged)
                finally:
                    p.close()

    def test_storage_screen_counts_the_media_files(self):
        os.makedirs(SCREENS, exist_ok=True)

        def prepare(root):
            for name, size in (("Screenshot_1.png", 1500), ("Bild.PNG", 999), ("shot.a.png", 12345678)):
                write(root, "/mnt/mntuser/data/Media/" + name, "x" * size)
            write(root, "/mnt/mntuser/data/Media/notes.txt", "x")

        with tempfile.NamedTemporaryFile("w", suffix=".qml") as qml:
            qml.write(QML.replace("@SCREENS@", SCREENS))
            qml.flush()
            p = Program({"QOVII_TEST_QML": qml.name}, seed=True, prepare=prepare)
            try:
                self.assertIsNotNone(p.wait_for(lambda l: l == "trace: test-qml done", timeout=60),
                                     "\n".join(l for l in p.lines if "frame" not in l)
                                     + "\n".join(p.error_lines()))
                self.assertEqual(p.trace("test-qml storage screenshots "), ["3/10"])
                self.assertEqual(p.trace("test-qml grab "), ["true"])
                self.assertIn("mediaDataFileManager managers::MediaDataFileManager", p.trace("qml "))
            finally:
                p.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
