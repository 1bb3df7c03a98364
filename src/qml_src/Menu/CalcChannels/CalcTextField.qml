import QtQuick 2.15
import "../../Components/Shell.js" as Shell

// A text entry of at most 16 characters at the right of a list row; the keyboard's enter key
// confirms it.
Rectangle {
    id: field
    anchors.right: parent.right
    anchors.rightMargin: 20
    anchors.verticalCenter: parent.verticalCenter
    width: 300
    height: 56
    radius: 4
    color: "white"
    border.color: editing ? Shell.accent : Shell.border
    border.width: 2

    property alias text: input.text
    readonly property bool editing: input.activeFocus
    property alias inputMethodHints: input.inputMethodHints
    property alias validator: input.validator
    signal accepted()

    function forceActiveFocus() { input.forceActiveFocus() }
    // Ends the entry: the keyboard goes.
    function release() { input.focus = false }

    TextInput {
        id: input
        anchors.fill: parent
        anchors.margins: 10
        verticalAlignment: TextInput.AlignVCenter
        maximumLength: 16
        clip: true
        font.family: Shell.fontName
        font.pixelSize: 26
        onAccepted: field.accepted()
    }
}
