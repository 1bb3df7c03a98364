import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../Components/Shell.js" as Shell
import "TimeDate/TimeDate.js" as TimeDate

// The edit row of a settings page with text input: title and a white field; the field can be
// masked (pass phrases) with an eye key that shows the text while held.
Rectangle {
    id: row
    width: 711
    height: 97
    color: Shell.background
    property string title: ""
    property alias field: field
    property bool masked: false
    property string placeholder: ""
    // "time", "time12" (the 12-hour clock) or "date": the text as typed (blanks of the input
    // mask as " ") is checked, and a keystroke that makes it fail is taken back.
    property string check: ""
    property int dateFormat: 0
    property string inputMask: ""
    signal accepted()

    property string lastGood: ""
    property int lastCursor: 0

    function allowed(text) {
        if (check === "time" || check === "time12")
            return TimeDate.timeAllowed(text, check === "time12")
        if (check === "date")
            return TimeDate.dateAllowed(text, dateFormat)
        return true
    }
    function review() {
        if (!allowed(field.displayText)) {
            var cursor = lastCursor
            field.text = lastGood
            field.cursorPosition = cursor
            return
        }
        lastGood = field.text
        lastCursor = field.cursorPosition
    }

    function begin(value) {
        field.inputMask = inputMask
        field.text = value
        lastGood = field.text
        lastCursor = 0
        field.forceActiveFocus()
        field.selectAll()
    }

    Text {
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        width: 200
        text: row.title
        color: "black"
        elide: Text.ElideRight
        font.family: Shell.fontName
        font.bold: true
        font.pixelSize: 35
    }
    Rectangle {
        x: 300
        y: 8
        width: 300
        height: 80
        color: "white"
        border.color: field.acceptableInput ? Shell.border : "#d12b43"
        border.width: 2
        TextField {
            id: field
            objectName: "editField"
            anchors.fill: parent
            anchors.margins: 4
            font.family: Shell.fontName
            font.pixelSize: 30
            background: null
            echoMode: row.masked && !eye.pressed ? TextInput.Password : TextInput.Normal
            passwordCharacter: "\u2022"
            placeholderText: row.placeholder
            inputMethodHints: Qt.ImhNoPredictiveText
            onAccepted: row.accepted()
            // The shown text follows the edit later: it is looked at once it has.
            onTextEdited: Qt.callLater(row.review)
            onCursorPositionChanged: if (text === row.lastGood) row.lastCursor = cursorPosition
        }
    }
    Rectangle {
        objectName: "editEye"
        x: 615
        y: 18
        width: 60
        height: 60
        radius: 30
        visible: row.masked
        color: eye.pressed ? Shell.accent : "white"
        Text {
            anchors.centerIn: parent
            text: "\u25c9"
            font.pixelSize: 30
        }
        MouseArea {
            id: eye
            anchors.fill: parent
        }
    }
}
