// Drives the running program through the menu pages as a person would: from the main menu to
// the method selection and the data-logger configuration, a storage interval of 1 s and a
// storage time of 10 s chosen on their pages by touch; then waits for F1 (to the channel views)
// and F1 again (the start), for the recording to end by itself on the save screen, types a name
// there and waits for F4. Grabs go to run/screens under the device root; each step is traced.
import QtQuick 2.15

QtObject {
    id: driver
    readonly property string folder: "/run/screens"
    property int step: 0

    function grab(name) {
        testHook.trace("grab " + name + " " + testHook.grab(folder + "/" + name + ".png"))
    }
    function shown(name) { return testHook.item(name) !== null }
    function tap(name) {
        var item = testHook.item(name)
        if (!item)
            return false
        return testHook.tap(item)
    }
    // Scrolls the page's list until the row is in view, then taps it.
    function tapRow(name) {
        var item = testHook.item(name)
        var list = testHook.item("rowList")
        if (!item || !list)
            return false
        list.contentY = Math.min(Math.max(0, item.y - 97), Math.max(0, list.contentHeight - list.height))
        return testHook.tap(item)
    }

    property var steps: [
        function() {
            if (!shown("swipeViewChannelsView") || channelsManager.numberOfActiveChannels === 0)
                return false
            testHook.trace("ready for F2")
            return true
        },
        function() { return shown("entryMeasurementMethod") && tap("entryMeasurementMethod") },
        function() {
            if (!shown("methodSelectionPage"))
                return false
            grab("program-method-selection")
            return tap("dataloggerRow")
        },
        function() { return shown("dataloggerConfigurationPage") && tap("storageRateRow") },
        function() {
            if (!shown("storageRatePage"))
                return false
            grab("program-datalogger-storage-rate")
            return tapRow("option6") // 1 s
        },
        function() { return shown("dataloggerConfigurationPage") && tap("storageTimeRow") },
        function() {
            if (!shown("storageTimePage"))
                return false
            grab("program-datalogger-storage-time")
            return tapRow("option0") // 10 s
        },
        function() {
            if (!shown("dataloggerConfigurationPage"))
                return false
            grab("program-datalogger-configuration")
            testHook.trace("configured rate=" + dataLogger.storageRateText + " time=" + dataLogger.storageTimeText
                           + " trigger=" + dataLogger.triggerEnable + " method=" + measurementHandling.activeMeasurement)
            testHook.trace("ready for F1 to the views")
            return true
        },
        function() {
            if (!shown("swipeViewChannelsView"))
                return false
            testHook.trace("ready for F1 to start")
            return true
        },
        function() {
            if (measurementHandling.measurementState !== 2)
                return false
            testHook.trace("running name=" + measurementHandling.measurementName)
            return true
        },
        function() {
            if (!shown("saveMeasurementPage"))
                return false
            testHook.trace("save screen state=" + measurementHandling.measurementState
                           + " time=" + measurementHandling.recordingTime)
            return tap("nameBox")
        },
        function() {
            if (!shown("editPanel") || !testHook.item("editPanel").visible)
                return false
            // Over the selected recommendation; the slash is refused by the field.
            testHook.type("Pumpe/Test_01")
            grab("program-save-measurement-name")
            return true
        },
        function() { return tap("confirmKey") },
        function() {
            grab("program-save-measurement")
            testHook.trace("ready for F4 name=" + measurementHandling.measurementName)
            return true
        },
        function() {
            if (!shown("swipeViewChannelsView"))
                return false
            testHook.trace("saved")
            return true
        }
    ]

    property Timer timer: Timer {
        interval: 250
        repeat: true
        running: true
        onTriggered: {
            if (driver.step >= driver.steps.length) {
                running = false
                return
            }
            if (driver.steps[driver.step]())
                driver.step++
        }
    }
}
