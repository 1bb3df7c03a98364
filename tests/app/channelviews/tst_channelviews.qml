import QtQuick 2.15
import QtTest 1.2
import qov2.enums 1.0
import "../qml/find.js" as Find

Item {
    id: root
    width: 800
    height: 480

    Loader {
        id: loaderQOV
        anchors.fill: parent
        source: "qrc:/qml_src/ChannelsView/SwipeViewChannelsView.qml"
    }

    // The chart's refresh that puts points into a series.
    SignalSpy {
        id: drawn
        signalName: "pointsReplaced"
    }

    TestCase {
        id: test
        name: "ChannelViews"
        when: windowShown

        // Only a bound against a hung program: a wait ends as soon as its event comes.
        readonly property int hung: 180000
        readonly property string views: "qrc:/qml_src/ChannelsView/SwipeViewChannelsView.qml"
        readonly property string saveScreen: "qrc:/qml_src/Measurement/SaveMeasurement.qml"
        property var container: loaderQOV.item

        function view(name) {
            var found = Find.named(container, name)
            verify(found !== null, "no view " + name)
            return found
        }
        function within(item, name) {
            var found = Find.named(item, name)
            verify(found !== null, "no item " + name)
            return found
        }
        // The view on screen, by its left edge.
        function onScreen(name) {
            return Math.round(view(name).mapToItem(root, 0, 0).x) === 0
        }
        function showIndex(index) {
            container.pathView.currentIndex = index
            tryVerify(function() { return onScreen(index === 0 ? "nineTileView" : index === 1 ? "fourTileView" : "curveView") })
        }
        function series(k) {
            return within(view("curveView"), "chartViewQOV2").series(k)
        }

        function init() {
            if (loaderQOV.source != views) {
                loaderQOV.source = views
                tryVerify(function() { return loaderQOV.item !== null && loaderQOV.status === Loader.Ready })
            }
            measurementHandling.measurementState = MeasurementEnums.NOT_RUNNING
            measurementHandling.measurementStopEnable = false
            measurementHandling.measurementStopEnableFlag = false
            measurementHandling.presses = 0
            measurementHandling.saves = 0
            measurementHandling.discards = 0
            measurementHandling.storageFree = true
            channelsManager.numberOfActiveChannels = 6
            showIndex(1)
        }

        function test_01_startsOnTheFourTileView() {
            compare(channelsView.channelsViewCurrentIndex, 1)
            verify(onScreen("fourTileView"))
            // The views off the screen are not drawn.
            verify(view("fourTileView").visible)
            verify(!view("nineTileView").visible)
            verify(!view("curveView").visible)
            var tile = within(view("fourTileView"), "tile0")
            compare(within(tile, "tileName").text, "CAN-1")
            compare(view("fourTileView").grid.count, 6)
            verify(viewsTest.grab(root, "channel-views-4-tile"))
        }

        function test_02_swipeStartsAndStopsTheChart() {
            // A swipe to the left brings the next view: the curves.
            mouseDrag(root, 600, 300, -450, 0)
            tryCompare(channelsView, "channelsViewCurrentIndex", 2)
            tryVerify(function() { return onScreen("curveView") })
            compare(chartViewHandling.channelSelected, 0)
            compare(chartViewHandling.chartViewOffsetStart, 0)
            compare(view("curveView").strip.contentX, 0)
            compare(String(series(0).color), "#2f5597")
            compare(series(0).width, 9)
            drawn.target = series(0)
            drawn.clear()
            viewsTest.feed()
            // The ramp drawn by the chart's next refresh, two points per pixel column at most.
            drawn.wait(test.hung)
            verify(series(0).count > 20, series(0).count)
            verify(series(0).count <= 2 * Math.ceil(view("curveView").plot.plotArea.width))
            verify(within(view("curveView"), "stripButton0").selected)
            verify(viewsTest.grab(root, "channel-views-curve"))
            // A touch on a channel highlights its curve.
            mouseClick(within(view("curveView"), "stripButton2"), 80, 60)
            compare(chartViewHandling.channelSelected, 2)
            compare(series(2).width, 9)
            compare(series(0).width, 3)
            // Swiping on stops the chart: its curves are emptied.
            showIndex(0)
            compare(series(0).count, 0)
            verify(viewsTest.grab(root, "channel-views-9-tile"))
        }

        function test_03_nothingStartsWithoutActiveChannels() {
            channelsManager.numberOfActiveChannels = 0
            mouseClick(view("fourTileView"), 750, 40)
            keyPads.onF1Pressed()
            compare(measurementHandling.presses, 0)
            showIndex(2)
            verify(!view("curveView").plot.visible)
            compare(String(within(view("curveView"), "channelStrip").color), "#00000000")
            channelsManager.numberOfActiveChannels = 6
            verify(view("curveView").plot.visible)
        }

        function test_04_startStopByState_data() {
            return [
                { tag: "idle starts", state: MeasurementEnums.NOT_RUNNING, confirm: false, presses: 1, flag: false, toSave: false },
                { tag: "waiting cancels", state: MeasurementEnums.WAITING_FOR_TRIGGER, confirm: false, presses: 1, flag: false, toSave: false },
                { tag: "running stops", state: MeasurementEnums.RUNNING, confirm: false, presses: 1, flag: false, toSave: true },
                { tag: "running asks first", state: MeasurementEnums.RUNNING, confirm: true, presses: 0, flag: true, toSave: false }
            ]
        }
        function test_04_startStopByState(data) {
            for (var how of ["button", "F1"]) {
                init()
                measurementHandling.measurementState = data.state
                measurementHandling.measurementStopEnable = data.confirm
                if (how === "button")
                    mouseClick(within(view("fourTileView"), "startStopButton"), 40, 40)
                else
                    keyPads.onF1Pressed()
                compare(measurementHandling.presses, data.presses, how)
                compare(measurementHandling.measurementStopEnableFlag, data.flag, how)
                compare(loaderQOV.source, data.toSave ? saveScreen : views, how)
            }
        }

        function test_05_stopConfirmation_data() {
            return [
                { tag: "F2 returns", key: "onF2Pressed", presses: 0, toSave: false },
                { tag: "F4 stops", key: "onF4Pressed", presses: 1, toSave: true },
                { tag: "back key returns", button: "backKey", presses: 0, toSave: false },
                { tag: "confirm key stops", button: "confirmKey", presses: 1, toSave: true }
            ]
        }
        function test_05_stopConfirmation(data) {
            measurementHandling.measurementState = MeasurementEnums.RUNNING
            measurementHandling.measurementStopEnable = true
            keyPads.onF1Pressed()
            var shown = within(view("fourTileView"), "stopConfirmation")
            verify(shown.visible)
            verify(viewsTest.grab(root, "channel-views-stop-confirmation"))
            if (data.key)
                keyPads[data.key]()
            else
                mouseClick(within(view("fourTileView"), data.button), 40, 40)
            compare(measurementHandling.presses, data.presses)
            if (!data.toSave)
                verify(!shown.visible)
            compare(loaderQOV.source, data.toSave ? saveScreen : views)
        }

        function test_06_optionsAndResetLists_data() {
            return [
                { tag: "volume", entry: "resetVolume", volume: 1, delta: 0 },
                { tag: "delta", entry: "resetDelta", volume: 0, delta: 1 },
                { tag: "min/max", entry: "resetMinMax", volume: 0, delta: 0 },
                { tag: "channels", entry: "resetChannels", volume: 0, delta: 0 }
            ]
        }
        function test_06_optionsAndResetLists(data) {
            var four = view("fourTileView")
            calculationChannels.volume = 0
            calculationChannels.delta = 0
            keyPads.onF4Pressed()
            verify(channelsView.optionListVertical4TileChannelView)
            var options = within(four, "optionsList")
            verify(options.visible)
            mouseClick(within(options, "optionReset"), 60, 40)
            var reset = within(four, "resetList")
            verify(reset.visible)
            compare(within(options, "optionEdit").opacity, 0.5)
            verify(viewsTest.grab(root, "channel-views-reset-list"))
            mouseClick(within(reset, data.entry), 60, 40)
            compare(calculationChannels.volume, data.volume)
            compare(calculationChannels.delta, data.delta)
            verify(!reset.visible)
            verify(options.visible)
            // A touch anywhere else closes the options.
            mouseClick(root, 100, 300)
            verify(!options.visible)
            compare(channelsView.optionListVertical4TileChannelView, false)
        }

        function test_08_endOfRecordingOpensTheSaveScreen() {
            measurementHandling.measurementStopEnableFlag = true
            measurementHandling.loadMeasurementSaveScreen()
            compare(loaderQOV.source, saveScreen)
            verify(!measurementHandling.measurementStopEnableFlag)
        }

        function test_09_methodList() {
            var nine = view("nineTileView")
            showIndex(0)
            mouseClick(within(nine, "methodField"), 70, 20)
            verify(channelsView.comboBox9TileChannelView)
            verify(within(nine, "methodList").visible)
            mouseClick(within(nine, "methodStartStop"), 70, 30)
            compare(measurementHandling.activeMeasurement, MeasurementEnums.STARTSTOP_MEASUREMENT)
            compare(within(nine, "methodText").text, "Start/Stopp")
            verify(!channelsView.comboBox9TileChannelView)
        }

        function test_10_recordingTimeInTitleAndColumn() {
            var title = within(view("fourTileView"), "recordingTime")
            verify(!title.visible)
            measurementHandling.measurementState = MeasurementEnums.WAITING_FOR_TRIGGER
            verify(title.visible)
            compare(String(title.color), "#ffb81c")
            measurementHandling.measurementState = MeasurementEnums.RUNNING
            compare(title.text, "000:00:07")
            compare(String(title.color), "#f1697d")
            showIndex(2)
            verify(within(view("curveView"), "columnRecordingTime").visible)
            // During a measurement the menu key opens nothing (the control says the lock).
            mouseClick(within(view("curveView"), "menuKey"), 40, 40)
            compare(loaderQOV.source, views)
        }

        function test_11_f2OpensTheMainMenu() {
            keyPads.onF2Pressed()
            compare(loaderQOV.source, "qrc:/qml_src/Menu/MenuScreen.qml")
        }
    }
}
