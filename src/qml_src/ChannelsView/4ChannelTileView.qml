import QtQuick 2.15
import QtQuick.Controls 2.15
import qov2.qmlcomponents 1.0
import qov2.enums 1.0
import "../Components/Shell.js" as Shell

// Four large tiles of the active channels: value with unit, minimum, maximum and full scale.
ChannelViewFrame {
    id: view4
    objectName: "fourTileView"
    kind: "4Tile"
    keyLeader: true

    readonly property bool online: Shell.read(measurement, "onlineMode", false) === true
    property alias grid: grid

    TileTitleBar {
        frame: view4
        barWidth: 561
        online: view4.online
        methodEnabled: !view4.held
        methodFlag: view4.methodFlag
    }

    GridView {
        id: grid
        objectName: "fourTileGrid"
        x: 5
        y: 94
        width: 706
        height: 386
        cellWidth: 350
        cellHeight: 194
        clip: true
        snapMode: GridView.SnapToRow
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        model: ChannelsDataModel {
            list: typeof channelsManager !== "undefined" ? channelsManager : null
            refreshing: view4.shown
        }
        delegate: Rectangle {
            objectName: "tile" + index
            width: 345
            height: 189
            color: "white"
            Rectangle {
                width: parent.width
                height: 30
                color: model.color
                Text {
                    objectName: "tileName"
                    width: 100
                    height: 30
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: model.name
                    color: model.textColor
                    font.family: Shell.fontName
                    font.bold: true
                    font.pixelSize: 22
                }
                Text {
                    x: 105
                    width: parent.width - 115
                    height: 30
                    horizontalAlignment: Text.AlignRight
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    text: model.description
                    color: model.textColor
                    font.family: Shell.fontName
                    font.pixelSize: 20
                }
            }
            Text {
                id: unitText
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.baseline: valueText.baseline
                width: 70
                text: model.unit
                font.family: Shell.fontName
                font.bold: true
                font.pixelSize: 25
            }
            Text {
                id: valueText
                objectName: "tileValue"
                anchors.right: unitText.left
                anchors.rightMargin: 6
                y: 36
                horizontalAlignment: Text.AlignRight
                text: model.instantValue
                font.family: Shell.fontName
                font.bold: true
                font.pixelSize: 60
            }
            Text {
                objectName: "tileMin"
                x: 8
                y: 116
                text: "Min: " + model.minValue
                color: model.isUFL ? "#d12b43" : "#8c9197"
                font.family: Shell.fontName
                font.bold: true
                font.pixelSize: 25
            }
            Text {
                objectName: "tileMax"
                anchors.right: parent.right
                anchors.rightMargin: 8
                y: 116
                text: "Max: " + model.maxValue
                color: model.isOFL ? "#d12b43" : "#8c9197"
                font.family: Shell.fontName
                font.bold: true
                font.pixelSize: 25
            }
            Text {
                objectName: "tileFullScale"
                x: 8
                y: 152
                text: "FS: " + model.fullScale + " " + model.unit
                color: "#8c9197"
                font.family: Shell.fontName
                font.pixelSize: 22
            }
            MouseArea {
                anchors.fill: parent
                onClicked: view4.editChannels()
            }
        }
    }
}
