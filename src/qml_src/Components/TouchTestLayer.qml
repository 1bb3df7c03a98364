import QtQuick 2.15
import "Shell.js" as Shell

// Touch test: five targets (corners and centre), orange until touched and green afterwards.
Rectangle {
    id: touchLayer
    anchors.fill: parent
    color: "white"
    property var testState: typeof touchDisplayTest !== "undefined" ? touchDisplayTest : null
    visible: Shell.read(testState, "touchTestEnabled", false) === true

    MouseArea {
        anchors.fill: parent
    }

    Repeater {
        model: [
            { x: 0, y: 0 },
            { x: 720, y: 0 },
            { x: 0, y: 400 },
            { x: 720, y: 400 },
            { x: 360, y: 200 }
        ]
        Rectangle {
            readonly property string targetName: "rectangle" + (index + 1)
            readonly property bool touched: Shell.read(touchLayer.testState, targetName, false) === true
            objectName: "touchTarget" + (index + 1)
            x: modelData.x
            y: modelData.y
            width: 80
            height: 80
            color: touched ? "#2dc674" : "#ff8c00"
            Text {
                anchors.centerIn: parent
                text: index + 1
                color: "white"
                font.pixelSize: 36
                font.bold: true
            }
            MouseArea {
                anchors.fill: parent
                onPressed: {
                    Shell.write(touchLayer.testState, parent.targetName, true)
                }
            }
        }
    }
}
