import QtQuick 2.15
import QtQuick.Controls 2.15
import qov2.qmlcomponents 1.0
import qov2.enums 1.0
import "../Components/Shell.js" as Shell

// The live curves: a strip of the active channels (a touch highlights one; the first channel of
// the strip is the first curve) over the chart of four curves.
ChannelViewFrame {
    id: curveView
    objectName: "curveView"
    kind: "Curve"
    showTimeInColumn: true

    readonly property int buttonPitch: 177
    readonly property bool hasChannels: activeChannels > 0
    property bool stripMoving: false
    property alias strip: strip
    property alias plot: plot

    Rectangle {
        objectName: "channelStrip"
        x: 0
        y: 45
        width: 711
        height: 114
        color: curveView.hasChannels ? Shell.background : "transparent"

        ListView {
            id: strip
            objectName: "stripList"
            x: 5
            y: 10
            width: 706
            height: 100
            orientation: ListView.Horizontal
            spacing: curveView.buttonPitch - 167
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }
            model: ChannelsDataModel {
                list: typeof channelsManager !== "undefined" ? channelsManager : null
                refreshing: curveView.shown
            }
            onMovementStarted: curveView.stripMoving = true
            onMovementEnded: Shell.write(curveView.chart, "chartViewOffsetStart", Math.round(contentX / curveView.buttonPitch))
            delegate: Rectangle {
                id: button
                objectName: "stripButton" + index
                readonly property bool selected: Shell.read(curveView.chart, "channelSelected", 0) === index
                width: 167
                height: 89
                color: selected ? model.color : "white"
                enabled: !curveView.stripMoving
                Rectangle {
                    width: parent.width
                    height: 36
                    color: model.color
                    Text {
                        anchors.centerIn: parent
                        text: model.name
                        color: model.textColor
                        font.family: Shell.fontName
                        font.bold: true
                        font.pixelSize: 22
                    }
                }
                Text {
                    x: 6
                    y: 38
                    width: parent.width - 12
                    elide: Text.ElideRight
                    text: model.description
                    color: button.selected ? "white" : "black"
                    font.family: Shell.fontName
                    font.pixelSize: 18
                }
                Text {
                    objectName: "stripValue"
                    x: 6
                    y: 58
                    width: parent.width - 12
                    horizontalAlignment: Text.AlignRight
                    text: model.instantValue.trim() + " " + model.unit
                    color: button.selected ? "white" : "black"
                    font.family: Shell.fontName
                    font.bold: true
                    font.pixelSize: 24
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: Shell.write(curveView.chart, "channelSelected", index)
                }
            }
        }
    }

    Rectangle {
        objectName: "chartArea"
        x: 0
        y: 159
        width: 711
        height: 321
        color: Shell.background

        ChartPlot {
            id: plot
            x: 10
            width: 691
            height: 321
            visible: curveView.hasChannels
        }
        PinchArea {
            anchors.fill: plot
            enabled: curveView.hasChannels
            onPinchStarted: Shell.call(curveView.chart, "zoomStarted")
            onPinchUpdated: {
                if (curveView.chart)
                    curveView.chart.zoomIn(pinch.center.x, pinch.center.y, pinch.scale, plot.plotArea)
            }
            onPinchFinished: {
                if (curveView.chart)
                    curveView.chart.zoomFinish(pinch.scale, plot.plotArea)
            }
            MouseArea {
                anchors.fill: parent
                onDoubleClicked: {
                    if (curveView.chart)
                        curveView.chart.zoomReset(plot.plotArea)
                }
                onPressed: {
                    if (curveView.chart)
                        curveView.chart.mousePress(mouse.x, mouse.y)
                }
                onPositionChanged: {
                    if (curveView.chart)
                        curveView.chart.mouseChanged(mouse.x, mouse.y, plot.plotArea)
                }
                onReleased: Shell.call(curveView.chart, "mouseReleased")
            }
        }
        Text {
            objectName: "selectedUnit"
            x: plot.x + plot.plotArea.x + 6
            y: plot.plotArea.y + 2
            visible: curveView.hasChannels
            text: "" + Shell.read(curveView.chart, "unitOfSelectedChannel", "")
            color: "#0c4b83"
            font.family: Shell.fontName
            font.bold: true
            font.pixelSize: 25
        }
    }

    Connections {
        target: curveView.chart
        ignoreUnknownSignals: true
        function onChartViewOffsetStartChanged() {
            var offset = Shell.read(curveView.chart, "chartViewOffsetStart", 0)
            var most = Math.max(0, strip.contentWidth - strip.width)
            strip.contentX = Math.min(offset * curveView.buttonPitch, most)
            curveView.stripMoving = false
        }
    }
}
