import QtQuick 2.15
import "Shell.js" as Shell

// Display test: a plain colour or a test picture over the whole screen.
Rectangle {
    id: layer
    anchors.fill: parent
    property var test: typeof touchDisplayTest !== "undefined" ? touchDisplayTest : null
    readonly property int pattern: Shell.read(test, "displayTestStatus", 0)
    visible: Shell.read(test, "displayTestEnable", false) === true
    color: Shell.displayTestColour(pattern)

    MouseArea {
        anchors.fill: parent
    }

    Image {
        objectName: "testPicture"
        anchors.fill: parent
        visible: layer.pattern === 5 || layer.pattern === 6
        source: visible ? Shell.read(layer.test, "displayTestPicture", "") : ""
        fillMode: Image.Stretch
        cache: false
    }
}
