import QtQuick 2.15
import "Shell.js" as Shell

// One 89 x 81 soft key of the column at the right of a page.
Rectangle {
    id: key
    width: 89
    height: 81
    color: area.pressed ? "#38434d" : Shell.menuPanel
    property string symbol: ""
    property string label: ""
    signal clicked()

    Column {
        anchors.centerIn: parent
        spacing: 2
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: key.symbol
            color: "white"
            font.family: Shell.fontName
            font.pixelSize: 30
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: key.label
            visible: text !== ""
            color: "white"
            font.family: Shell.fontName
            font.pixelSize: 15
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: key.clicked()
    }
}
