import QtQuick 2.15
import QtQuick.Controls 2.15
import qov2.qmlcomponents 1.0
import "../../../Components"
import "../../../Components/Shell.js" as Shell

// A stored measurement as curves: the strip of its channels (a tap selects the curve, a flick
// chooses the first of the four curves) over the chart with its cursor, pinch zoom and pan.
// The information key shows what the preview showed in place of the chart.
Item {
    id: view
    objectName: "loadMeasurementCurveView"
    width: 800
    height: 480

    readonly property var viewer: typeof measurementLoadDataList !== "undefined" ? measurementLoadDataList : null
    readonly property var preview: typeof measurementLoadPreview !== "undefined" ? measurementLoadPreview : null
    readonly property bool information: Shell.read(preview, "LoadPreviewFromCurveView", false) === true
    readonly property string storageScreen: "qrc:/qml_src/Menu/FileManager/MenuFileManagerInternalMemoryAndUSB.qml"
    readonly property int widthForElement: 177
    // The strip's buttons wait while the strip moves, until the chart took its new first channel.
    property bool chEnabled: true
    property alias strip: strip
    property alias plot: plot

    function discardChanges() {
    }
    function setInformation(on) { Shell.write(preview, "LoadPreviewFromCurveView", on) }
    function toChannelViews() { Shell.navigate(loaderQOV, Shell.channelViews) }
    function back() {
        if (information)
            setInformation(false)
        else
            Shell.navigate(loaderQOV, storageScreen)
    }
    function snapStrip() {
        var offset = Shell.read(viewer, "chartViewOffsetStart", 0)
        var most = Math.max(0, strip.contentWidth - strip.width)
        strip.contentX = Math.min(offset * widthForElement, most)
    }

    Component.onCompleted: snapStrip()

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF1Pressed() { view.toChannelViews() }
        function onOnF2Pressed() { view.back() }
        function onOnF4Pressed() {
            if (!view.information)
                view.setInformation(true)
        }
    }
    Connections {
        target: view.viewer
        ignoreUnknownSignals: true
        function onChartViewOffsetStartChanged() {
            view.snapStrip()
            view.chEnabled = true
        }
    }

    Rectangle {
        objectName: "channelStrip"
        x: 0
        y: 0
        width: 711
        height: 114
        color: "#e9eaec"
        visible: !view.information

        ListView {
            id: strip
            objectName: "stripList"
            x: 3
            y: 0
            width: 708
            height: 109
            orientation: ListView.Horizontal
            spacing: 1
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: MeasurementLoadDataModel {
                list: view.viewer
            }
            onMovementStarted: view.chEnabled = false
            onMovementEnded: Shell.write(view.viewer, "chartViewOffsetStart", Math.round(contentX / view.widthForElement))
            ScrollBar.horizontal: ScrollBar {
                policy: strip.count > 0 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                height: 15
                contentItem: Rectangle { implicitHeight: 15; color: "#1f272e" }
                background: Rectangle { color: strip.count > 0 ? "#c4c7cb" : "transparent" }
            }
            delegate: Item {
                objectName: "stripElement" + index
                readonly property bool selected: Shell.read(view.viewer, "channelSelectedCurve", 0) === index
                // The other elements write black on white; the selected one, on the channel's
                // colour, whichever of black and white reads on it.
                readonly property color textColour: selected ? Shell.textOn(model.color) : "black"
                width: view.widthForElement - 1
                height: 109
                Rectangle {
                    id: button
                    objectName: "stripButton" + index
                    x: 5
                    y: 5
                    width: 167
                    height: 89
                    color: parent.selected ? model.color : "white"
                    opacity: model.opacity
                    Rectangle {
                        width: parent.width
                        height: 36
                        color: model.color
                        Text {
                            objectName: "stripName"
                            anchors.centerIn: parent
                            width: parent.width - 8
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            text: model.name
                            color: model.textColor
                            font.family: Shell.fontName
                            font.pixelSize: 24
                        }
                    }
                    Text {
                        objectName: "stripDescription"
                        x: 6
                        y: 36
                        width: parent.width - 12
                        elide: Text.ElideMiddle
                        text: model.description
                        color: button.parent.textColour
                        font.family: Shell.fontName
                        font.pixelSize: 24
                    }
                    Row {
                        anchors.right: parent.right
                        anchors.rightMargin: 6
                        y: 60
                        spacing: 4
                        Text {
                            objectName: "stripValue"
                            text: model.value
                            color: button.parent.textColour
                            font.family: Shell.fontName
                            font.bold: true
                            font.pixelSize: 25
                        }
                        Text {
                            objectName: "stripUnit"
                            anchors.baseline: parent.children[0].baseline
                            text: model.unit
                            color: button.parent.textColour
                            font.family: Shell.fontName
                            font.bold: true
                            font.pixelSize: 24
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: view.chEnabled
                        onClicked: Shell.write(view.viewer, "channelSelectedCurve", index)
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "chartArea"
        x: 0
        y: 114
        width: 711
        height: 366
        color: "#e9eaec"
        visible: !view.information

        Text {
            objectName: "selectedUnit"
            x: 30
            y: 0
            width: 60
            height: 35
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            text: "" + Shell.read(view.viewer, "unitOfCurrentSelectedChannel", "")
            color: "#0c4b83"
            font.family: Shell.fontName
            font.bold: true
            font.pixelSize: 25
        }

        // The time axis's grid lines, under the chart's transparent plot, and its labels, on whole
        // steps wherever a zoom or pan leaves the axis's ends.
        Repeater {
            model: Shell.read(view.viewer, "timeTicks", [])
            Rectangle {
                objectName: "timeGrid" + index
                x: plot.x + Math.round(modelData.x)
                y: plot.y + plot.plotArea.y
                width: 1
                height: plot.plotArea.height
                color: "white"
            }
        }

        MenuFileManagerLoadMeasurementChartPlot {
            id: plot
            x: 0
            y: 30
        }

        Repeater {
            model: Shell.read(view.viewer, "timeTicks", [])
            Text {
                objectName: "timeLabel" + index
                x: plot.x + modelData.labelX
                y: plot.y + plot.plotArea.y + plot.plotArea.height + 6
                visible: modelData.label !== ""
                text: modelData.label
                color: "#0c4b83"
                font.family: Shell.fontName
                font.pixelSize: 23
            }
        }

        // The plot, the time axis and the value axis: a pinch zooms in both directions, along
        // time or along values; a touch moves the cursor or pans, a double tap shows everything.
        Repeater {
            model: [
                { name: "plotTouch", zoomX: true, zoomY: true },
                { name: "timeAxisTouch", zoomX: true, zoomY: false },
                { name: "valueAxisTouch", zoomX: false, zoomY: true }
            ]
            PinchArea {
                id: pinchArea
                objectName: modelData.name
                readonly property rect area: plot.plotArea
                x: plot.x + (modelData.zoomY && !modelData.zoomX ? 0 : area.x)
                y: plot.y + (modelData.zoomX && !modelData.zoomY ? 305 : 11)
                width: modelData.zoomY && !modelData.zoomX ? Math.max(0, area.x - 5) : Math.max(0, 685 - area.x)
                height: modelData.zoomX && !modelData.zoomY ? 40 : 290
                enabled: view.viewer !== null
                function centre(point) { return pinchArea.mapToItem(plot, point.x, point.y) }
                onPinchUpdated: {
                    var c = centre(pinch.center)
                    view.viewer.zoomIn(c.x, c.y, pinch.scale, plot.plotArea, modelData.zoomX, modelData.zoomY)
                }
                onPinchFinished: view.viewer.zoomFinished(pinch.scale, plot.plotArea, modelData.zoomX, modelData.zoomY)
                MouseArea {
                    anchors.fill: parent
                    onPressed: view.viewer.mousePress(mouse.x, mouse.y)
                    onPositionChanged: {
                        if (modelData.zoomX && modelData.zoomY)
                            view.viewer.mouseChanged(mouse.x, mouse.y, plot.plotArea)
                        else if (modelData.zoomX)
                            view.viewer.mouseChangedX(mouse.x, plot.plotArea)
                        else
                            view.viewer.mouseChangedY(mouse.y, plot.plotArea)
                    }
                    onReleased: view.viewer.mouseReleased()
                }
            }
        }

        // The cursor's touch icon rides on the cursor line.
        Item {
            objectName: "cursorIcon"
            readonly property point at: Shell.read(view.viewer, "cursorImageCoordinates", Qt.point(0, 0))
            x: plot.x + at.x - 45
            y: plot.y + at.y
            width: 89
            height: 81
            visible: strip.count > 0
            Rectangle {
                anchors.centerIn: parent
                width: 46
                height: 46
                radius: 23
                color: "#8c9197"
                opacity: 0.85
                border.color: "white"
                border.width: 3
                Text {
                    anchors.centerIn: parent
                    text: "\u2194"
                    color: "white"
                    font.pixelSize: 28
                }
            }
        }
    }

    Rectangle {
        objectName: "channelViewsKey"
        x: 711
        y: 0
        width: 89
        height: 89
        color: Shell.accent
        visible: !view.information
        Grid {
            anchors.centerIn: parent
            columns: 2
            spacing: 5
            Repeater {
                model: 4
                Rectangle { width: 16; height: 16; color: "white" }
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: view.toChannelViews()
        }
    }

    Rectangle {
        objectName: "chartKeys"
        x: 711
        y: 89
        width: 89
        height: 391
        color: Shell.menuPanel
        visible: !view.information
        SoftKey {
            objectName: "backKey"
            y: 50
            symbol: "\u2190"
            onClicked: view.back()
        }
        SoftKey {
            objectName: "screenshotKey"
            y: 180
            symbol: "\u25a3"
            onClicked: {
                if (typeof screenShot !== "undefined" && screenShot)
                    screenShot.createScreenshot()
            }
        }
        SoftKey {
            objectName: "informationKey"
            y: 295
            symbol: "\u2139"
            onClicked: view.setInformation(true)
        }
    }

    // What the preview showed, in place of the strip and the chart.
    MenuPageFrame {
        objectName: "informationPane"
        visible: view.information
        title: "" + Shell.read(view.preview, "MeasurementName", "")
        icon: "\u223f"
        onChannelViewsRequested: view.toChannelViews()
        onBackRequested: view.setInformation(false)
        MeasurementPreviewRows {
            objectName: "informationRows"
        }
    }
}
