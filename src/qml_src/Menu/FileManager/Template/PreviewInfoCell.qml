import QtQuick 2.15
import "../../../Components/Shell.js" as Shell

// One "label: value" line of a template preview.
Item {
    id: cell
    width: 348
    height: 30
    property string label: ""
    property string value: ""

    Text {
        id: labelText
        width: 150
        anchors.verticalCenter: parent.verticalCenter
        text: cell.label
        color: "#5d666f"
        elide: Text.ElideRight
        font.family: Shell.fontName
        font.pixelSize: 20
    }
    Text {
        objectName: "value"
        anchors.left: labelText.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: cell.value
        color: "black"
        elide: Text.ElideRight
        font.family: Shell.fontName
        font.bold: true
        font.pixelSize: 20
    }
}
