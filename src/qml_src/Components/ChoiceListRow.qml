import QtQuick 2.15
import "Shell.js" as Shell

// One 696 x 97 row of a choice list: a radio mark, title and optional subtitle; the mark shows
// the current choice.
Rectangle {
    id: row
    width: 696
    height: 97
    color: area.pressed ? "#d6d8dc" : "white"

    property string title: ""
    property string subtitle: ""
    property bool selected: false
    signal clicked()

    Rectangle {
        id: mark
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        width: 34
        height: 34
        radius: 17
        color: "white"
        border.color: row.selected ? Shell.accent : "#5d666f"
        border.width: 3
        Rectangle {
            objectName: "selectedMark"
            anchors.centerIn: parent
            width: 18
            height: 18
            radius: 9
            visible: row.selected
            color: Shell.accent
        }
    }
    Column {
        anchors.left: mark.right
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Text {
            width: parent.width
            text: row.title
            color: "black"
            elide: Text.ElideRight
            font.family: Shell.fontName
            font.bold: true
            font.pixelSize: 28
        }
        Text {
            width: parent.width
            visible: text !== ""
            text: row.subtitle
            color: "#5d666f"
            elide: Text.ElideRight
            font.family: Shell.fontName
            font.pixelSize: 21
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Shell.border
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: row.clicked()
    }
}
