import QtQuick 2.15
import "Shell.js" as Shell

// One 696 x 97 row of a menu list: title, optional subtitle or value, and an arrow when it leads
// somewhere.
Rectangle {
    id: row
    width: 696
    height: 97
    color: highlighted ? highlightColor : area.pressed ? "#d6d8dc" : "white"
    opacity: enabled ? 1.0 : 0.4

    property string title: ""
    property string subtitle: ""
    property string value: ""
    property bool leads: true
    // The current choice of an option page.
    property bool highlighted: false
    property color highlightColor: Shell.accent
    property color valueColor: "black"
    property color titleColor: "black"
    property color subtitleColor: "#5d666f"
    signal clicked()

    Column {
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: valueText.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Text {
            width: parent.width
            text: row.title
            color: row.titleColor
            elide: Text.ElideRight
            font.family: Shell.fontName
            font.bold: true
            font.pixelSize: 28
        }
        Text {
            width: parent.width
            visible: text !== ""
            text: row.subtitle
            color: row.subtitleColor
            elide: Text.ElideRight
            font.family: Shell.fontName
            font.pixelSize: 21
        }
    }
    Text {
        id: valueText
        anchors.right: arrow.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: row.value
        color: row.valueColor
        font.family: Shell.fontName
        font.pixelSize: 24
    }
    Text {
        id: arrow
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        width: row.leads ? implicitWidth : 0
        visible: row.leads
        text: "\u203a"
        color: "#5d666f"
        font.pixelSize: 40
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
        enabled: row.leads
        onClicked: row.clicked()
    }
}
