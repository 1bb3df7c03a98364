import QtQuick 2.15
import "../../../Components/Shell.js" as Shell

// The channels of a template preview: identifier, name and upper range with its unit, as the
// template stores them, from a list model with the preview roles.
Rectangle {
    id: box
    color: "white"
    border.color: Shell.border
    property alias model: listView.model
    property alias list: listView

    function rangeText(value, unit) {
        if (value === undefined || value === null || isNaN(value))
            return ""
        // At most four decimals, without trailing zeros.
        return Shell.number(String(Number(Number(value).toFixed(4))), languageUpdateList.decimalMark)
               + (unit ? " " + unit : "")
    }

    Row {
        id: header
        x: 12
        height: 30
        Repeater {
            model: [[qsTr("Kanal") + languageUpdateList.emptyString, 140], [qsTr("Name") + languageUpdateList.emptyString, 330], [qsTr("Messbereich") + languageUpdateList.emptyString, 200]]
            Text {
                width: modelData[1]
                height: header.height
                verticalAlignment: Text.AlignVCenter
                text: modelData[0]
                color: "#5d666f"
                font.family: Shell.fontName
                font.pixelSize: 18
            }
        }
    }
    Rectangle { y: header.height; width: parent.width; height: 1; color: Shell.border }

    ListView {
        id: listView
        objectName: "previewChannels"
        y: header.height + 1
        width: parent.width
        height: parent.height - y
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        delegate: Item {
            id: rowItem
            objectName: "previewChannel" + index
            width: listView.width
            height: 42
            readonly property var row: model
            Row {
                x: 12
                height: parent.height
                Text {
                    objectName: "descriptor"
                    width: 140
                    height: parent.height
                    verticalAlignment: Text.AlignVCenter
                    text: Shell.read(rowItem.row, "templateDescriptor", "")
                    font.family: Shell.fontName
                    font.bold: true
                    font.pixelSize: 21
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "name"
                    width: 330
                    height: parent.height
                    verticalAlignment: Text.AlignVCenter
                    text: Shell.read(rowItem.row, "templateChannelNme", "")
                    font.family: Shell.fontName
                    font.pixelSize: 21
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "range"
                    width: 200
                    height: parent.height
                    verticalAlignment: Text.AlignVCenter
                    text: box.rangeText(Shell.read(rowItem.row, "templateMaxRange", NaN),
                                        Shell.read(rowItem.row, "templateUnitQString", ""))
                    font.family: Shell.fontName
                    font.pixelSize: 21
                    elide: Text.ElideRight
                }
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Shell.border }
        }
        Text {
            objectName: "noChannels"
            anchors.centerIn: parent
            visible: listView.count === 0
            text: qsTr("Keine Kanäle") + languageUpdateList.emptyString
            color: "#5d666f"
            font.family: Shell.fontName
            font.pixelSize: 21
        }
    }
}
