import QtQuick 2.15
import "Shell.js" as Shell

// A drawer entry: title, current choice, and one radio button per choice.
Item {
    id: row
    width: 711
    height: 110

    property string title: ""
    property string current: ""
    property var labels: []
    property var values: []
    property int selected: -1
    signal chosen(int value)

    Text {
        x: 20
        y: 10
        text: row.title
        color: "white"
        font.family: Shell.fontName
        font.bold: true
        font.pixelSize: 28
    }
    Text {
        objectName: "currentText"
        anchors.right: parent.right
        anchors.rightMargin: 20
        y: 10
        text: row.current
        color: Shell.accent
        font.family: Shell.fontName
        font.pixelSize: 28
    }
    Row {
        x: 20
        y: 56
        spacing: 12
        Repeater {
            model: row.labels.length
            Item {
                objectName: "choice" + index
                width: (671 - 12 * (row.labels.length - 1)) / row.labels.length
                height: 44
                Rectangle {
                    id: dot
                    width: 30
                    height: 30
                    radius: 15
                    anchors.verticalCenter: parent.verticalCenter
                    color: "transparent"
                    border.color: "white"
                    border.width: 2
                    Rectangle {
                        anchors.centerIn: parent
                        width: 16
                        height: 16
                        radius: 8
                        visible: row.values[index] === row.selected
                        color: Shell.accent
                    }
                }
                Text {
                    anchors.left: dot.right
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.labels[index]
                    color: "white"
                    font.family: Shell.fontName
                    font.pixelSize: 22
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: row.chosen(row.values[index])
                }
            }
        }
    }
}
