#!/usr/bin/env python3
"""Starts the whole program offscreen on a fresh device root and checks its languages: the first
start copies the shipped language list into the user's config folder and loads the default
language, switching the language re-translates the shown texts at once (a window grabbed before
and after, saved to build/screens/), and a translation file on the stick is found, installed,
appended to the list and announced."""
import hashlib
import json
import os
import signal
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import test_startup  # noqa: E402
from test_startup import Program, BUILD, SOURCE  # noqa: E402

SCREENS = os.path.join(BUILD, "screens")

# Texts of the language screens, in their contexts, each bound to emptyString as every
# translated text of the screens is.
QML = r"""
import QtQuick 2.15
import QtQuick.Window 2.15

Window {
    id: window
    visible: true
    width: 800
    height: 480
    color: "#e9eaec"

    Column {
        x: 20; y: 20; spacing: 10
        Text { id: title; font.pixelSize: 35; font.bold: true
               text: qsTranslate("MenuDeviceSettingsLanguageSelection", "Sprache") + languageUpdateList.emptyString }
        Text { id: search; font.pixelSize: 30
               text: qsTranslate("MenuDeviceSettingsLanguageSelection", "Nach einer neuen Sprache suchen") + languageUpdateList.emptyString }
        Text { id: update; font.pixelSize: 30
               text: qsTranslate("MenuDeviceSettingsLanguageInstallNewLanguage", "Sprachaktualisierung") + languageUpdateList.emptyString }
        Text { font.pixelSize: 25; text: "selected: " + languageUpdateList.languageSelectedNameQString }
    }

    function report(name) {
        testHook.trace("texts " + name + " " + languageUpdateList.languageSelectedNameQString + "|"
                       + title.text + "|" + search.text + "|" + update.text)
        testHook.trace("grab " + name + " " + testHook.grabWindow(window, "@SCREENS@/language_" + name + ".png"))
    }

    // Frames shown since the language changed: the grab after it waits for one drawn with the
    // new texts (a loaded machine may draw late).
    property int framesSince: -1
    property Connections frames: Connections {
        target: window
        function onFrameSwapped() { if (window.framesSince >= 0) window.framesSince += 1 }
    }

    property int step: 0
    property Timer steps: Timer {
        interval: 400
        repeat: true
        running: true
        onTriggered: {
            if (window.step === 1 && window.framesSince < 1)
                return
            window.step += 1
            if (window.step === 1) {
                report("before")
                window.framesSince = 0
                languageUpdateList.selectLanguage(0)
            } else if (window.step === 2) {
                report("after")
            } else if (window.step === 3) {
                languageUpdateList.findNewLanguage()
            } else {
                running = false
                testHook.trace("done")
            }
        }
    }

    property Connections list: Connections {
        target: languageUpdateList
        function onLoadUpdateNewLanguageScreen() {
            testHook.trace("new language offered")
            languageUpdateList.startInstalationOfNewLaguage()
        }
        function onSignalPopUpMessage(message) { testHook.trace("popup " + message) }
    }
}
"""


class LanguagesTest(unittest.TestCase):
    def test_first_start_switch_and_install(self):
        os.makedirs(SCREENS, exist_ok=True)
        qml_dir = tempfile.TemporaryDirectory(prefix="qovii-languages-")
        qml = os.path.join(qml_dir.name, "languages.qml")
        with open(qml, "w") as f:
            f.write(QML.replace("@SCREENS@", SCREENS))
        p = Program({"QOVII_TEST_QML": qml})
        try:
            # A translation brought on the stick (a built one under another language code).
            stick = os.path.join(p.root, "media", "usb0p0")
            os.makedirs(stick, exist_ok=True)
            with open(os.path.join(BUILD, "translations", "QOVII_en.qm"), "rb") as src, \
                    open(os.path.join(stick, "Language_QOV_fr.qm"), "wb") as dst:
                dst.write(src.read())

            done = p.wait_for(lambda l: l in ("trace: test-qml done",) or l.startswith("trace: test-qml error"), 40)
            self.assertEqual(done, "trace: test-qml done", "\n".join(p.lines[-40:]))

            with open(os.path.join(SOURCE, "data", "Language.json")) as f:
                factory = json.load(f)
            user_path = os.path.join(p.root, "mnt", "mntuser", "config", "Language.json")

            texts = dict(l.split(" ", 1) for l in p.trace("test-qml texts "))
            self.assertEqual(texts["before"], "English|Language|Search for a new language|Language update")
            self.assertEqual(texts["after"], "Deutsch|Sprache|Nach einer neuen Sprache suchen|Sprachaktualisierung")
            self.assertEqual(p.trace("test-qml grab "), ["before true", "after true"])
            digests = []
            for name in ("language_before.png", "language_after.png"):
                with open(os.path.join(SCREENS, name), "rb") as f:
                    digests.append(hashlib.sha256(f.read()).hexdigest())
            self.assertNotEqual(digests[0], digests[1], "the grabs before and after are the same")

            self.assertEqual(p.trace("test-qml new language offered"), [""])
            self.assertEqual(p.trace("test-qml popup "), ["Sprachdatei wurde erfolgreich installiert"])
            with open(user_path) as f:
                user = json.load(f)
            self.assertEqual(user["languageName"], factory["languageName"] + ["fr"])
            self.assertEqual(user["languageFileName"], factory["languageFileName"] + ["Language_QOV_fr.qm"])
            self.assertTrue(os.path.exists(os.path.join(p.root, "mnt", "mntuser", "config", "Language_QOV_fr.qm")))
            # The choice is kept in the settings.
            with open(os.path.join(p.root, "mnt", "mntuser", "config", "PersistentSettings.json")) as f:
                self.assertEqual(json.load(f)["DeviceInfo"]["LanguageOption"], "0")

            p.proc.send_signal(signal.SIGINT)
            self.assertEqual(p.finish(), 0)
        finally:
            p.close()
            qml_dir.cleanup()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
