// Drives the save screen of the running program as a user would; the test sends the keys (F1
// start and stop, F4 save, the power key) and the battery state, this file taps and types and
// traces what the screens show. Scenarios: "twice" (the stop key pressed twice in quick
// succession, then F4 once the screen has shown a while), "name" (a name typed without the
// return key), "comment" (a comment typed so), "refused" (a comment taken with the confirm key,
// then a name typed that the rules refuse).
import QtQuick 2.15

QtObject {
    id: driver
    property string scenario: "@SCENARIO@"
    property int step: 0
    property int discards: 0
    property int f1: 0
    property string name: ""

    function page() {
        var loader = testHook.item("loaderQOV")
        return loader && loader.item ? loader.item : null
    }
    function pageName() {
        return page() ? page().objectName : ""
    }
    function field() {
        return testHook.item("editField")
    }
    function editing() {
        var panel = testHook.item("editPanel")
        return panel && panel.visible && field() && field().activeFocus
    }
    function stored(name) {
        return testHook.describeMeasurement("/mnt/mntuser/data/Measurements/" + name + ".dwco")
    }

    property var common: [
        function() {
            if (!testHook.calcInput("INA-4").id || pageName() !== "swipeViewChannelsView" || popUpManager.showMessage)
                return false
            testHook.trace("ready")
            return true
        },
        function() {
            if (measurementHandling.measurementState !== 2 || testHook.recordedPoints() < 2)
                return false
            driver.name = measurementHandling.measurementName
            testHook.trace("recorded " + driver.name)
            return true
        }
    ]
    property var onSaveScreen: [
        function() {
            if (pageName() !== "saveMeasurementPage")
                return false
            testHook.trace("save screen " + measurementHandling.measurementName)
            return true
        }
    ]

    property var twice: [
        function() {
            // The three presses (start, stop, the second) handled, and the guard's end passed
            // when the save screen is still there.
            if (driver.f1 < 3 || (pageName() === "saveMeasurementPage" && page().discardKeysTaken !== true))
                return false
            testHook.trace("guard passed page=" + pageName() + " waits=" + measurementHandling.recordingWaitsForSave
                           + " discards=" + driver.discards + " f1=" + driver.f1)
            return true
        },
        function() {
            if (measurementFileManager.numberOfMeasurements !== 1 || pageName() !== "swipeViewChannelsView")
                return false
            testHook.trace("saved " + stored(driver.name))
            return true
        }
    ]

    function typing(box, text) {
        return [
            function() { return testHook.tap(testHook.item(box)) },
            function() {
                if (!editing())
                    return false
                return testHook.type(text)
            },
            function() {
                if (field().text !== text)
                    return false
                testHook.trace("typed " + box + " " + field().text)
                return true
            }
        ]
    }

    property var refused: typing("commentBox", "taken with the confirm key").concat([
        function() { return testHook.tap(testHook.item("confirmKey")) },
        function() {
            if (editing() || measurementHandling.measurementComment !== "taken with the confirm key")
                return false
            testHook.trace("comment taken")
            return true
        }
    ]).concat(typing("nameBox", ".."))

    property var steps: common.concat(scenario === "twice" ? twice
                                      : onSaveScreen.concat(scenario === "name" ? typing("nameBox", "NameTyped")
                                      : scenario === "comment" ? typing("commentBox", "typed without the return key")
                                      : refused))

    property Connections control: Connections {
        target: measurementHandling
        function onDiscardMeasurement() { driver.discards++ }
    }
    property Connections keys: Connections {
        target: keyPads
        function onOnF1Pressed() { driver.f1++ }
    }
    property Connections popUps: Connections {
        target: popUpManager
        function onMessageChanged() {
            if (popUpManager.message)
                testHook.trace("popup " + popUpManager.message)
        }
    }

    property Timer poll: Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: {
            try {
                if (driver.step < driver.steps.length && driver.steps[driver.step]())
                    driver.step++
            } catch (e) {
                testHook.trace("error " + e)
                running = false
            }
        }
    }
}
