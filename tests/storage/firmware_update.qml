// Follows the firmware update in the running program, in German: searches the update folder as a screen
// would, reports what the firmware screen shows (grabbed), the pop-ups, the progress view, the
// failure path and the power-key menu. After a failure it confirms the message and searches
// again, so that the next attempt is offered. Around a recording: the screen shown, the
// measurement's state with the points it holds, the save screen's wait and the saved recording
// read back; what the screen shows when an update is found.
import QtQuick 2.15

QtObject {
    property bool searched: false
    property bool offered: false
    property int attempt: 0
    property string recording: ""
    property int points: 0 // held by the running recording when last looked
    property bool saving: false // until the saved recording can be read back

    Component.onCompleted: languageUpdateList.selectLanguage(0) // Deutsch: the screen's own texts

    function search() {
        updateManager.findNewestFirmwareFile("/mnt/mntuser/config/firmwareUpdate/")
        testHook.trace("searched " + updateManager.updateFound + " " + updateManager.getNewSoftWareName())
    }

    property Timer poll: Timer {
        interval: 200
        repeat: true
        running: true
        onTriggered: {
            if (!pages.target)
                pages.target = testHook.item("loaderQOV")
            if (measurementHandling.measurementState === 2)
                points = testHook.recordedPoints()
            if (saving) {
                var saved = testHook.describeMeasurement("/mnt/mntuser/data/Measurements/" + recording + ".dwco")
                if (saved !== "unreadable") {
                    saving = false
                    testHook.trace("saved " + recording + " " + saved)
                }
            }
            if (!searched) {
                if (!testHook.item("loaderQOV"))
                    return
                searched = true
                search()
                return
            }
            var question = testHook.item("questionView")
            if (!offered && question && question.visible) {
                offered = true
                testHook.trace("question " + testHook.item("questionText").text)
                testHook.trace("version " + testHook.item("versionText").text)
                testHook.trace("grab firmware_update_question " + testHook.grab("/run/screens/firmware_update_question.png"))
                testHook.trace("offered " + attempt)
            }
        }
    }

    // The user confirms the message, and the folder is searched again.
    property Timer searchAgain: Timer {
        interval: 500
        onTriggered: {
            popUpManager.pressPopUp = true
            search()
        }
    }

    // What the update's battery check reads: the voltage as the screens show it and the charger.
    property Connections batteryReports: Connections {
        target: battery
        function onBatteryVoltageChanged() { testHook.trace("battery " + battery.batteryVoltage + " " + battery.vbusPresence) }
        function onVbusPresenceChanged() { testHook.trace("battery " + battery.batteryVoltage + " " + battery.vbusPresence) }
    }

    property Connections update: Connections {
        target: updateManager
        function onShowProgressBarChanged() {
            testHook.trace("progress view " + updateManager.showProgressBar)
        }
        function onUpdateFailedExitScreen() {
            attempt += 1
            offered = false
            testHook.trace("failed")
            searchAgain.start()
        }
        function onEmitRestartApp() { testHook.trace("restart") }
        function onUpdateFoundChanged() {
            if (!updateManager.updateFound)
                offered = false
            // What the screen shows once the change has been taken.
            var found = updateManager.updateFound
            Qt.callLater(function() {
                var item = testHook.item("loaderQOV").item
                testHook.trace("update found " + found + " over " + (item ? item.objectName : ""))
            })
        }
    }
    // Which key presses reached the program, and whether the offer was on the screen then.
    property Connections keys: Connections {
        target: keyPads
        function onOnF4Pressed() {
            var question = testHook.item("questionView")
            testHook.trace("key F4 offer " + (question ? question.visible : "none")
                           + " installing " + updateManager.showProgressBar)
        }
    }
    // Each screen the main loader shows.
    property Connections pages: Connections {
        target: null
        ignoreUnknownSignals: true
        function onItemChanged() {
            var item = testHook.item("loaderQOV").item
            testHook.trace("page " + (item ? item.objectName : ""))
        }
    }
    property Connections measurement: Connections {
        target: measurementHandling
        function onMeasurementStateChanged() {
            testHook.trace("measurement state " + measurementHandling.measurementState
                           + " points " + points)
        }
        function onRecordingWaitsForSaveChanged() {
            if (measurementHandling.recordingWaitsForSave)
                recording = measurementHandling.measurementName
            testHook.trace("waits for save " + measurementHandling.recordingWaitsForSave)
            saving = !measurementHandling.recordingWaitsForSave
        }
    }
    property Connections popUps: Connections {
        target: popUpManager
        function onMessageChanged() {
            testHook.trace("popup " + popUpManager.type + "|" + popUpManager.confirmation + "|" + popUpManager.message)
        }
    }
    property Connections power: Connections {
        target: systemStateManager
        function onPowerButtonOptionsEnabledChanged() {
            testHook.trace("menu " + systemStateManager.powerButtonOptionsEnabled)
        }
    }
}
