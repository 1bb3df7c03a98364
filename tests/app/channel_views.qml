// Drives the running program's channel views as a person would: grabs each view twice with the
// live values between, then waits for F1 from the simulated key, leaves and re-enters the curve
// view during the recording, waits for the second F1 and saves on the save screen. Grabs go to
// run/screens under the device root; each step is traced.
import QtQuick 2.15

QtObject {
    id: driver
    readonly property string folder: "/run/screens"
    property int step: 0
    property string runningTitle: ""
    property var views: null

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
        testHook.trace("grab " + name + " " + testHook.grab(folder + "/" + name + ".png"))
    }
    function tileValue(view) {
        var tile = find(find(views, view), "tile0")
        var value = find(tile, "tileValue")
        return value ? value.text.trim() : ""
    }
    function show(index) { views.pathView.currentIndex = index }
    function series0() {
        var chart = find(views, "chartViewQOV2")
        return chart ? chart.series(0) : null
    }
    function seriesCount() {
        var s = series0()
        return s ? s.count : -1
    }
    function state() { return measurementHandling.measurementState }
    function skip() { return true }

    // Each step returns false to be asked again on the next tick.
    property var steps: [
        function() {
            views = testHook.item("swipeViewChannelsView")
            // A channel shows "nan" until its first sample block: on a busy machine that comes late.
            var first = tileValue("fourTileView")
            if (!views || channelsManager.numberOfActiveChannels === 0 || first === "" || first === "nan")
                return false
            testHook.trace("views ready index=" + channelsView.channelsViewCurrentIndex
                           + " active=" + channelsManager.numberOfActiveChannels)
            return true
        },
        function() { grab("program-4-tile-a"); testHook.trace("value 4-tile a " + tileValue("fourTileView")); return true },
        skip, skip,
        function() { grab("program-4-tile-b"); testHook.trace("value 4-tile b " + tileValue("fourTileView")); return true },
        function() { show(0); return true },
        skip,
        function() { grab("program-9-tile-a"); testHook.trace("value 9-tile a " + tileValue("nineTileView")); return true },
        skip, skip,
        function() { grab("program-9-tile-b"); testHook.trace("value 9-tile b " + tileValue("nineTileView")); return true },
        function() { show(2); return true },
        skip, skip, skip,
        function() { grab("program-curve-a"); testHook.trace("curve a " + seriesCount()); return true },
        skip, skip,
        function() { grab("program-curve-b"); testHook.trace("curve b " + seriesCount()); return true },
        function() { show(1); testHook.trace("ready for F1"); return true },
        function() {
            if (state() !== 2)
                return false
            // The title bar follows the state through its own bindings: wait for it to show.
            var title = find(find(views, "fourTileView"), "recordingTime")
            if (!title || !title.visible || title.text === "")
                return false
            runningTitle = title.text
            testHook.trace("running title=" + runningTitle)
            return true
        },
        skip, skip, skip,
        function() {
            // The recording's own time moves on, however late the machine runs.
            var title = find(find(views, "fourTileView"), "recordingTime")
            if (title.visible && title.text === runningTitle)
                return false
            grab("program-4-tile-recording")
            testHook.trace("recording title=" + (title.visible ? title.text : "hidden"))
            show(2)
            return true
        },
        skip, skip,
        function() { testHook.trace("curve recording " + seriesCount()); show(1); return true },
        skip, skip, skip, skip,
        function() { show(2); return true },
        skip,
        function() {
            var s = series0()
            var axis = find(views, "chartViewQOV2").axisX(s)
            testHook.trace("reentered count=" + s.count + " first=" + Math.round(s.at(0).x)
                           + " axis=" + axis.min.getTime())
            grab("program-curve-recording")
            show(1)
            testHook.trace("ready for second F1")
            return true
        },
        function() {
            var save = testHook.item("saveMeasurementPage")
            if (state() !== 0 || !save)
                return false
            testHook.trace("stopped save=true name=" + measurementHandling.measurementName)
            grab("program-save-screen")
            return true
        },
        function() {
            testHook.item("saveMeasurementPage").confirm()
            testHook.trace("saved views=" + (testHook.item("swipeViewChannelsView") !== null))
            return true
        },
        function() { testHook.trace("done"); return true }
    ]

    property Timer timer: Timer {
        interval: 350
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
