import QtQuick 2.15
import "Shell.js" as Shell

// Display test: a plain colour or a test picture over the whole screen.
Rectangle {
    id: displayLayer
    anchors.fill: parent
    property var testState: typeof touchDisplayTest !== "undefined" ? touchDisplayTest : null
    readonly property int pattern: Shell.read(testState, "displayTestStatus", 0)
    visible: Shell.read(testState, "displayTestEnable", false) === true
    color: Shell.displayTestColour(pattern)

    MouseArea {
        anchors.fill: parent
    }

    Image {
        objectName: "testPicture"
        anchors.fill: parent
        visible: displayLayer.pattern === 5 || displayLayer.pattern === 6
        source: visible ? Shell.read(displayLayer.testState, "displayTestPicture", "") : ""
        fillMode: Image.Stretch
        cache: false
    }
}
