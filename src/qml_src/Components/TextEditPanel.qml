import QtQuick 2.15
import QtQuick.Controls 2.15
import "Shell.js" as Shell

// The edit row of a page with text input: it covers the title bar with the value's title and a
// white field; the page's cancel and confirm keys (and F2, F4) end the editing.
Rectangle {
    id: panel
    x: 0
    y: 45
    width: 711
    height: 97
    color: Shell.background
    property string title: ""
    property alias text: field.text
    property alias maximumLength: field.maximumLength
    property alias validator: field.validator
    property bool numeric: false
    // Shows the length beside the limit ("12/20") at the lower right of the field.
    property bool counter: false
    readonly property alias field: field
    signal accepted(string text)

    function begin(value) {
        field.text = value
        Shell.beginTyping(field)
    }

    Text {
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        width: 230
        text: panel.title
        color: "black"
        elide: Text.ElideRight
        font.family: Shell.fontName
        font.bold: true
        font.pixelSize: 28
    }
    Rectangle {
        x: 260
        y: 12
        width: 430
        height: 73
        color: "white"
        border.color: Shell.border
        TextField {
            id: field
            objectName: "editField"
            anchors.fill: parent
            anchors.margins: 4
            font.family: Shell.fontName
            font.pixelSize: 28
            background: null
            inputMethodHints: panel.numeric ? Qt.ImhFormattedNumbersOnly | Qt.ImhNoPredictiveText : Qt.ImhNoPredictiveText
            onAccepted: panel.accepted(text)
        }
        Text {
            objectName: "editCounter"
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.bottom: parent.bottom
            visible: panel.counter
            text: field.length + "/" + field.maximumLength
            color: "#8c9197"
            font.family: Shell.fontName
            font.pixelSize: 16
        }
    }
}
