import QtQuick 2.15
import "../../Components/Shell.js" as Shell

// A section of the display/energy page: a header row with title and current value, and a radio
// row of up to five markers 162 pixels apart on a grey line; a tap writes the option's value.
Column {
    id: section
    width: 696
    property string title: ""
    property var labels: []
    property var values: []
    property var current: -1
    signal chosen(var value)
    readonly property int chosenIndex: values.indexOf(current)

    Rectangle {
        width: 696
        height: 97
        color: "white"
        Text {
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            text: section.title
            font.family: Shell.fontName
            font.bold: true
            font.pixelSize: 35
        }
        Text {
            objectName: "currentValue"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            text: section.chosenIndex < 0 ? "-" : section.labels[section.chosenIndex]
            color: "#5d666f"
            font.family: Shell.fontName
            font.pixelSize: 30
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "white" }
    }
    Rectangle {
        width: 696
        height: 97
        color: "white"
        Rectangle {
            x: 30
            y: 27
            width: 162 * (section.labels.length - 1)
            height: 3
            color: "#cfd4d9"
        }
        Repeater {
            model: section.labels.length
            Item {
                objectName: "option" + index
                x: 30 + 162 * index - 50
                width: 100
                height: 97
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 11
                    width: 35
                    height: 35
                    radius: 17.5
                    color: index === section.chosenIndex ? Shell.accent : "white"
                    border.color: "#8c9197"
                    border.width: 2
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 55
                    text: section.labels[index]
                    font.family: Shell.fontName
                    font.pixelSize: 25
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: section.chosen(section.values[index])
                }
            }
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#e9eaec" }
    }
}
