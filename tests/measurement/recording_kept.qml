// Drives the running program as a user would around a recording that internal storage has no
// room for; the test sends the keys (F1 start and stop, F4 save, the power key) and this file
// taps the screens and traces what they show. Scenarios: "menu" (power menu's "Off" during the
// recording), "held" (power key held while the refused recording waits on its save screen),
// "detour" (the drawer to the stored list, a delete, and back to save).
import QtQuick 2.15

QtObject {
    id: driver
    property string scenario: "@SCENARIO@"
    property int step: 0
    property string deleted: ""

    function page() {
        var loader = testHook.item("loaderQOV")
        return loader && loader.item ? loader.item.objectName : ""
    }
    function find(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        var children = item.children || []
        for (var i = 0; i < children.length; ++i) {
            var found = find(children[i], name)
            if (found)
                return found
        }
        return null
    }
    function grab(name) {
        return testHook.grab("/run/screens/recording_kept_" + scenario + "_" + name + ".png")
    }
    function refused() {
        return /max\. Anzahl Messung|Max\. number of measurements/.test(popUpManager.message)
    }

    property var common: [
        function() {
            if (!testHook.calcInput("INA-4").id || page() !== "swipeViewChannelsView" || popUpManager.showMessage)
                return false
            testHook.trace("ready")
            return true
        },
        function() {
            if (measurementHandling.measurementState !== 2 || testHook.recordedPoints() < 2)
                return false
            if (scenario === "menu")
                measurementHandling.measurementName = "K02" // a name stored before
            testHook.trace("recorded")
            return true
        }
    ]

    property var running: [
        function() {
            if (!systemStateManager.powerButtonOptionsEnabled)
                return false
            testHook.trace("menu grab " + grab("menu"))
            return testHook.tap(testHook.item("powerOffButton"))
        }
    ]

    property var waiting: [
        function() {
            if (page() !== "saveMeasurementPage")
                return false
            // The name typed on the save screen, taken by one stored.
            measurementHandling.measurementName = "K01"
            measurementHandling.measurementComment = "typed before the power-off"
            testHook.trace("save screen " + measurementHandling.measurementName)
            return true
        },
        function() {
            if (!refused() || page() !== "saveMeasurementPage")
                return false
            testHook.trace("refused grab " + grab("refused"))
            return true
        }
    ]

    property var detour: [
        function() {
            if (popUpManager.showMessage)
                return false
            testHook.item("mainScreenLoader").item.drawer.open()
            return true
        },
        function() { return testHook.tap(testHook.item("storageButton")) },
        function() { return testHook.tap(testHook.item("entryStorage")) },
        function() { return testHook.tap(testHook.item("entryMeasurements")) },
        function() {
            var row = testHook.item("measurementRow0")
            if (!row || measurementFileManager.numberOfMeasurements !== 10)
                return false
            driver.deleted = find(row, "nameText").text
            // Held until the list selects it.
            return testHook.press(row)
        },
        function() {
            if (!testHook.item("optionsKey") || !testHook.item("optionsKey").visible)
                return false
            testHook.release(testHook.item("measurementRow0"))
            return testHook.tap(testHook.item("optionsKey"))
        },
        function() { return testHook.tap(testHook.item("deleteOption")) },
        function() {
            if (measurementFileManager.numberOfMeasurements !== 9)
                return false
            testHook.trace("deleted " + driver.deleted + " grab " + grab("deleted"))
            return true
        },
        function() {
            // The test's F1 leaves the list for home: the save screen comes back.
            if (page() !== "saveMeasurementPage")
                return false
            testHook.trace("back on the save screen " + find(testHook.item("nameBox"), "nameText").text
                           + " grab " + grab("back"))
            return true
        },
        function() {
            if (measurementFileManager.numberOfMeasurements !== 10 || page() !== "swipeViewChannelsView")
                return false
            testHook.trace("saved " + measurementFileManager.numberOfMeasurements)
            return true
        }
    ]

    property var steps: common.concat(scenario === "menu" ? running : scenario === "held" ? waiting
                                      : waiting.concat(detour))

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
