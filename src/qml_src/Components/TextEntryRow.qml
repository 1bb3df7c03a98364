import QtQuick 2.15
import "Shell.js" as Shell

// One 696 x 97 row with a title and an entry field, typed through the on-screen keyboard. The
// field shows `value`; a finished entry that differs from it is handed on by `committed`. Text
// the validator does not accept is framed red and never handed on, and so is text the page
// refuses (`refusal` says why): Enter then keeps the field open for a correction, and leaving
// the field drops what was typed. A tap that starts an entry selects the whole text, so typing
// replaces it; with `counter` the field shows its length beside its limit. The field sits in the upper
// part of the row: a page that moves the row being edited to the top of its work area keeps the
// field above the keyboard.
Rectangle {
    id: row
    width: 696
    height: 97
    color: "white"

    property string title: ""
    property string value: ""
    property alias validator: field.validator
    property alias inputMethodHints: field.inputMethodHints
    property alias maximumLength: field.maximumLength
    property alias field: field
    // Why the typed text cannot be taken; "" when it can.
    property string refusal: ""
    // Shows the length beside the limit ("12/20") at the lower right of the field.
    property bool counter: false
    readonly property bool acceptable: field.acceptableInput && refusal === ""
    readonly property bool editing: field.activeFocus
    signal committed(string text)

    // Shows the value again, dropping what was typed.
    function revert() {
        field.text = value
    }

    onValueChanged: field.text = value
    Component.onCompleted: field.text = value

    Text {
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: box.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: row.title
        color: "black"
        elide: Text.ElideRight
        font.family: Shell.fontName
        font.bold: true
        font.pixelSize: 28
    }
    Rectangle {
        id: box
        objectName: "entryBox"
        anchors.right: parent.right
        anchors.rightMargin: 20
        y: 14
        width: 330
        height: 56
        color: "white"
        border.width: field.activeFocus ? 3 : 2
        border.color: !row.acceptable ? "#d12b43" : (field.activeFocus ? Shell.accent : Shell.border)
        clip: true
        TextInput {
            id: field
            objectName: "entryField"
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: row.counter ? 50 : 12
            verticalAlignment: TextInput.AlignVCenter
            font.family: Shell.fontName
            font.pixelSize: 26
            color: "black"
            selectByMouse: true
            onEditingFinished: {
                if (row.refusal !== "") {
                    // Still focused: Enter, which waits for a correction.
                    if (!activeFocus)
                        row.revert()
                    return
                }
                if (text !== row.value)
                    row.committed(text)
                focus = false
            }
        }
        Text {
            objectName: "entryCounter"
            anchors.right: parent.right
            anchors.rightMargin: 5
            anchors.bottom: parent.bottom
            visible: row.counter
            text: field.length + "/" + field.maximumLength
            color: "#8c9197"
            font.family: Shell.fontName
            font.pixelSize: 14
        }
        MouseArea {
            anchors.fill: parent
            enabled: !field.activeFocus
            onClicked: {
                field.forceActiveFocus()
                field.selectAll()
            }
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Shell.border
    }
}
