import QtQuick 2.15
import QtQuick.Controls 2.15
import qov2.qmlcomponents 1.0
import qov2.enums 1.0
import "../Components/Shell.js" as Shell

// Nine small tiles of the active channels: short name, description, value and unit.
ChannelViewFrame {
    id: view9
    objectName: "nineTileView"
    kind: "9Tile"

    property alias grid: grid

    TileTitleBar {
        frame: view9
        barWidth: 540
        methodEnabled: !view9.held
        methodFlag: view9.methodFlag
    }

    GridView {
        id: grid
        objectName: "nineTileGrid"
        x: 5
        y: 94
        width: 706
        height: 386
        cellWidth: 232
        cellHeight: 130
        clip: true
        snapMode: GridView.SnapToRow
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        model: ChannelsDataModel {
            list: typeof channelsManager !== "undefined" ? channelsManager : null
            refreshing: view9.shown
        }
        delegate: Rectangle {
            objectName: "tile" + index
            width: 227
            height: 125
            color: "white"
            Rectangle {
                width: parent.width
                height: 40
                color: model.color
                Text {
                    objectName: "tileName"
                    x: 8
                    height: 40
                    verticalAlignment: Text.AlignVCenter
                    text: model.shortName
                    color: model.textColor
                    font.family: Shell.fontName
                    font.bold: true
                    font.pixelSize: 24
                }
                Text {
                    x: 60
                    width: parent.width - 68
                    height: 40
                    horizontalAlignment: Text.AlignRight
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideMiddle
                    text: model.description
                    color: model.textColor
                    font.family: Shell.fontName
                    font.pixelSize: 20
                }
            }
            Text {
                id: unit9
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.baseline: value9.baseline
                width: 50
                text: model.unit
                font.family: Shell.fontName
                font.pixelSize: 20
            }
            Text {
                id: value9
                objectName: "tileValue"
                anchors.right: unit9.left
                anchors.rightMargin: 4
                y: 52
                horizontalAlignment: Text.AlignRight
                text: model.instantValue
                font.family: Shell.fontName
                font.bold: true
                font.pixelSize: 45
            }
            MouseArea {
                anchors.fill: parent
                onClicked: view9.editChannels()
            }
        }
    }
}
