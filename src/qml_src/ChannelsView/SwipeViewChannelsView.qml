import QtQuick 2.15
import qov2.enums 1.0
import "../Components/Shell.js" as Shell

// The home screen: the curve view, the nine-tile and the four-tile view side by side on a
// path, one of them on screen; a swipe moves to the next. channelsView keeps which one shows.
Item {
    id: swipeViewChannelsView
    objectName: "swipeViewChannelsView"
    width: 800
    height: 480

    readonly property var view: typeof channelsView !== "undefined" ? channelsView : null
    readonly property var chart: typeof chartViewHandling !== "undefined" ? chartViewHandling : null
    readonly property var measurement: typeof measurementHandling !== "undefined" ? measurementHandling : null
    readonly property string saveScreen: "qrc:/qml_src/Measurement/SaveMeasurement.qml"
    property bool completed: false
    property alias pathView: pathView

    function discardChanges() {
        Shell.call(chart, "stopChartView")
    }
    function curveShown() {
        return Shell.read(view, "channelsViewCurrentIndex", 1) === 2
    }
    // After a stop the recording is saved or discarded on the save screen.
    function openSaveScreen() {
        Shell.call(chart, "stopChartView")
        Shell.navigate(loaderQOV, saveScreen)
    }
    // The live chart runs while the curve view shows, also after a recording ended.
    function followChart() {
        if (curveShown())
            Shell.call(chart, "startChartView")
    }

    PathView {
        id: pathView
        objectName: "channelViewsPath"
        anchors.fill: parent
        model: ["CurveView.qml", "9ChannelTileView.qml", "4ChannelTileView.qml"]
        pathItemCount: 3
        snapMode: PathView.SnapOneItem
        highlightRangeMode: PathView.StrictlyEnforceRange
        preferredHighlightBegin: 0
        preferredHighlightEnd: 0
        dragMargin: 240
        path: Path {
            startX: -400
            startY: 240
            PathLine { x: 2000; y: 240 }
        }
        delegate: Loader {
            width: 800
            height: 480
            source: modelData
            // A view wholly off the screen is not drawn: its items leave the frames' work.
            visible: x + width > 0 && x < pathView.width
            onLoaded: item.container = swipeViewChannelsView
        }
        onCurrentIndexChanged: {
            Shell.write(swipeViewChannelsView.view, "channelsViewCurrentIndex", currentIndex)
            if (!swipeViewChannelsView.completed)
                return
            if (currentIndex === 2)
                Shell.call(swipeViewChannelsView.chart, "startChartView")
            else
                Shell.call(swipeViewChannelsView.chart, "stopChartView")
            for (var k of ["4Tile", "9Tile"]) {
                Shell.write(swipeViewChannelsView.view, "comboBox" + k + "ChannelView", false)
                Shell.write(swipeViewChannelsView.view, "optionListVertical" + k + "ChannelView", false)
                Shell.write(swipeViewChannelsView.view, "optionListVerticalReset" + k + "ChannelView", false)
            }
            Shell.write(swipeViewChannelsView.view, "optionListVerticalCurveView", false)
            Shell.write(swipeViewChannelsView.view, "optionListVerticalResetCurveView", false)
        }
    }

    Connections {
        target: swipeViewChannelsView.measurement
        ignoreUnknownSignals: true
        function onMeasurementStateChanged() { swipeViewChannelsView.followChart() }
    }

    Component.onCompleted: {
        var index = Shell.read(view, "channelsViewCurrentIndex", 1)
        pathView.positionViewAtIndex(index, PathView.Beginning)
        pathView.currentIndex = index
        completed = true
        if (index === 2) {
            Shell.call(chart, "startChartView")
        } else {
            Shell.write(view, "comboBox9TileChannelView", false)
            Shell.write(view, "comboBox4TileChannelView", false)
        }
    }
}
