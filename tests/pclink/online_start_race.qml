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
    property string lastBusy: ""

    function page() {
        var loader = testHook.item("loaderQOV")
        return loader && loader.item ? loader.item : null
    }
    function pageName() {
        return page() ? page().objectName : ""
    }
    // What keeps the instrument from where a round starts ("" when nothing does).
    function busy() {
        var why = []
        if (pageName() !== "swipeViewChannelsView")
            why.push("page " + pageName())
        if (measurementHandling.measurementState !== 0)
            why.push("state " + measurementHandling.measurementState)
        if (measurementHandling.configurationHeld)
            why.push("held")
        if (measurementHandling.onlineMode)
            why.push("online")
        if (measurementHandling.recordingWaitsForSave)
            why.push("waits for its save")
        if (popUpManager.showMessage)
            why.push("pop-up " + popUpManager.message)
        return why.join(", ")
    }
    function idle() {
        return busy() === ""
    }

    // Looked at on every change the round waits for (a timer alone may be held back while
    // nothing is drawn), and by a timer besides.
    function check() {
        if (!driver.ready) {
            // The channel views with a channel to record, nothing shown over them.
            if (!testHook.calcInput("INA-4").id || !driver.idle())
                return
            driver.ready = true
            testHook.trace("ready")
        }
        if (popUpManager.showMessage && !popUpManager.confirmation)
            Qt.callLater(driver.tapPopUp)
        if (driver.pageName() === "saveMeasurementPage") {
            driver.page().discard()
            testHook.trace("discarded")
        }
        var recording = measurementHandling.measurementState === 2 && testHook.recordedPoints() >= 1
        if (recording && !driver.wasRecording)
            testHook.trace("recording")
        driver.wasRecording = recording
        var why = driver.busy()
        if (why === "" && !driver.wasIdle)
            testHook.trace("idle " + (++driver.idleCount))
        else if (why !== "" && why !== driver.lastBusy)
            testHook.trace("busy " + why)
        driver.wasIdle = why === ""
        driver.lastBusy = why
    }
    function tapPopUp() {
        if (popUpManager.showMessage && !popUpManager.confirmation)
            popUpManager.pressPopUp = true
        driver.check()
    }

    Connections {
        target: popUpManager
        function onMessageChanged() {
            if (driver.ready && popUpManager.message !== "")
                testHook.trace("popup " + popUpManager.message)
            Qt.callLater(driver.check)
        }
        function onShowMessageChanged() { Qt.callLater(driver.check) }
    }
    Connections {
        target: measurementHandling
        function onMeasurementStateChanged() {
            if (driver.ready)
                testHook.trace("state " + measurementHandling.measurementState)
            Qt.callLater(driver.check)
        }
        function onOnlineModeChanged() {
            if (driver.ready)
                testHook.trace("online " + measurementHandling.onlineMode)
            Qt.callLater(driver.check)
        }
        function onConfigurationHeldChanged() { Qt.callLater(driver.check) }
        function onRecordingWaitsForSaveChanged() { Qt.callLater(driver.check) }
        function onRecordingTimeChanged() { Qt.callLater(driver.check) }
    }
    Connections {
        target: testHook.item("loaderQOV")
        function onItemChanged() { Qt.callLater(driver.check) }
    }

    Timer {
        interval: 10
        repeat: true
        running: true
        onTriggered: driver.check()
    }
}
