// Reports to tests/pclink/test_online_start_race.py what the screens do while F1 races the PC's
// online start: each pop-up, each measurement state and online mode, "recording" once the
// screens' recording holds points, and "idle N" each time the instrument is back where a round
// starts. It takes each reported pop-up away as the user's tap would (so that the next round's
// pop-up shows, and is logged, anew) and discards a stopped recording of the screens from its
// save screen.
import QtQuick 2.15

Item {
    id: driver
    property bool ready: false
    property bool wasIdle: false
    property bool wasRecording: false
    property int idleCount: 0

    function page() {
        var loader = testHook.item("loaderQOV")
        return loader && loader.item ? loader.item : null
    }
    function pageName() {
        return page() ? page().objectName : ""
    }
    function idle() {
        return pageName() === "swipeViewChannelsView" && measurementHandling.measurementState === 0
               && !measurementHandling.configurationHeld && !measurementHandling.onlineMode
               && !measurementHandling.recordingWaitsForSave && !popUpManager.showMessage
    }

    Connections {
        target: popUpManager
        function onMessageChanged() {
            if (driver.ready && popUpManager.message !== "")
                testHook.trace("popup " + popUpManager.message)
        }
    }
    Connections {
        target: measurementHandling
        function onMeasurementStateChanged() {
            if (driver.ready)
                testHook.trace("state " + measurementHandling.measurementState)
        }
        function onOnlineModeChanged() {
            if (driver.ready)
                testHook.trace("online " + measurementHandling.onlineMode)
        }
    }

    Timer {
        interval: 10
        repeat: true
        running: true
        onTriggered: {
            if (!driver.ready) {
                // The channel views with a channel to record, nothing shown over them.
                if (!testHook.calcInput("INA-4").id || !driver.idle())
                    return
                driver.ready = true
                testHook.trace("ready")
            }
            if (popUpManager.showMessage && !popUpManager.confirmation)
                popUpManager.pressPopUp = true
            if (driver.pageName() === "saveMeasurementPage") {
                driver.page().discard()
                testHook.trace("discarded")
            }
            var recording = measurementHandling.measurementState === 2 && testHook.recordedPoints() >= 1
            if (recording && !driver.wasRecording)
                testHook.trace("recording")
            driver.wasRecording = recording
            var idle = driver.idle()
            if (idle && !driver.wasIdle)
                testHook.trace("idle " + (++driver.idleCount))
            driver.wasIdle = idle
        }
    }
}
