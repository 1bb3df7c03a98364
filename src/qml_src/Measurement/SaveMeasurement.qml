import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Components"
import "../Components/Shell.js" as Shell

// After a recording has stopped: its name and comment, edited here, then saved (confirm, F4) or
// thrown away (back, F2, F1, the return key). F4 saves also while a text is being edited (the
// text is taken first); the confirm key then takes the text. The measurement control refuses names it cannot
// store; the editor then stays open. F1 and F2 discard only when pressed once the screen has shown
// for a moment: the stop key pressed twice, or bouncing, lands here within a second of the stop.
// The text being edited goes to the control as it is typed: a power-off stores what the fields
// show.
MenuPageFrame {
    id: page
    objectName: "saveMeasurementPage"
    title: qsTr("Messung speichern") + languageUpdateList.emptyString
    icon: "\u21e9"
    showConfirm: true
    confirmEnabled: !editingMeasurementNameText || nameRefusal === ""
    backLabel: editing ? qsTr("Abbrechen") + languageUpdateList.emptyString : ""

    readonly property var measurement: typeof measurementHandling !== "undefined" ? measurementHandling : null
    readonly property var keyboard: typeof keyboardHandling !== "undefined" ? keyboardHandling : null
    property bool editingMeasurementNameText: false
    property bool editingMeasurementCommentText: false
    readonly property bool editing: editingMeasurementNameText || editingMeasurementCommentText
    property alias editor: editPanel
    readonly property string nameRefusal: editingMeasurementNameText ? Shell.nameRefusal(editPanel.text) : ""
    readonly property var keys: typeof keyPads !== "undefined" ? keyPads : null
    // When the screen showed, on the keys' clock (µs). A key pressed before it, or within the
    // guard after it, was meant for the screen before.
    property real shownAtUs: 0
    readonly property int discardKeyGuardMs: 1000
    // Set once the guard has passed: what a driver of the screen waits for.
    property bool discardKeysTaken: false

    // F1, and F2 outside an edit, discard only when pressed after the guard.
    function keyMayDiscard() {
        return !keys || keys.keyPressedSince(shownAtUs + discardKeyGuardMs * 1000)
    }
    // The control keeps the text as typed until it is taken or dropped.
    function typed() {
        var name = editingMeasurementNameText ? "setTypedName" : editingMeasurementCommentText ? "setTypedComment" : ""
        if (name !== "" && measurement && typeof measurement[name] === "function")
            measurement[name](editPanel.text)
    }

    function leave() {
        Shell.navigate(loaderQOV, Shell.channelViews)
    }
    function discard() {
        endEdit()
        Shell.call(measurement, "discardCurrentMeasurement")
        leave()
    }
    // The drawer leaves for the stored files or the menu: the recording keeps waiting (room
    // can be made for it there) and this screen comes back on the way home.
    function discardChanges() {
        endEdit()
    }
    function beginEdit(name) {
        editingMeasurementNameText = name
        editingMeasurementCommentText = !name
        Shell.write(keyboard, "disableCharactersPageEditName", name)
        editPanel.maximumLength = name ? 20 : 80
        editPanel.validator = name ? nameValidator : null
        editPanel.begin("" + Shell.read(measurement, name ? "measurementName" : "measurementComment", ""))
    }
    function endEdit() {
        Shell.call(measurement, "dropTyped")
        if (editingMeasurementNameText)
            Shell.write(keyboard, "disableCharactersPageEditName", false)
        editingMeasurementNameText = false
        editingMeasurementCommentText = false
        Shell.endTyping(editPanel.field)
    }
    function cancel() {
        if (editingMeasurementNameText) {
            Shell.call(measurement, "discardEditName")
            endEdit()
        } else if (editingMeasurementCommentText) {
            Shell.call(measurement, "discardEditComment")
            endEdit()
        } else {
            discard()
        }
    }
    // Takes the text being edited; false (the editor staying open) when it is refused.
    function takeEdit() {
        var text = editPanel.text
        if (nameRefusal !== "")
            return false
        var key = editingMeasurementNameText ? "measurementName" : "measurementComment"
        Shell.write(measurement, key, text)
        if (Shell.read(measurement, key, text) !== text) {
            // Refused by the control: the text stays for correction.
            editPanel.field.forceActiveFocus()
            editPanel.field.selectAll()
            return false
        }
        endEdit()
        return true
    }
    // The confirm key and the keyboard's return take the text being edited; without an edit
    // they save.
    function confirm() {
        if (editing)
            takeEdit()
        else
            save()
    }
    // F4 saves at once, also while the keyboard is open: the text being typed is taken first.
    function saveNow() {
        if (editing && !takeEdit())
            return
        save()
    }
    function save() {
        // A full internal storage is refused with its message; the recording waits here.
        if (Shell.call(measurement, "checkMeasurementPosbile") === false)
            return
        Shell.call(measurement, "confirmMeasurementSave")
        leave()
    }

    onChannelViewsRequested: discard()
    onBackRequested: cancel()
    onConfirmRequested: confirm()

    Component.onCompleted: {
        // Shown anew: the fields show what the control holds.
        Shell.call(measurement, "dropTyped")
        shownAtUs = keys ? Number(keys.clockUs()) : 0
    }
    Timer {
        interval: page.discardKeyGuardMs
        running: true
        onTriggered: page.discardKeysTaken = true
    }

    Connections {
        target: page.keys
        function onOnF1Pressed() {
            if (page.keyMayDiscard())
                page.discard()
        }
        function onOnF2Pressed() {
            if (page.editing || page.keyMayDiscard())
                page.cancel()
        }
        function onOnF4Pressed() { page.saveNow() }
    }

    RegularExpressionValidator {
        id: nameValidator
        regularExpression: Shell.measurementNamePattern
    }

    Column {
        x: 20
        y: 30
        spacing: 30
        visible: !page.editing
        Row {
            spacing: 30
            Text {
                width: 180
                text: qsTr("Name") + languageUpdateList.emptyString
                font.family: Shell.fontName
                font.bold: true
                font.pixelSize: 28
                anchors.verticalCenter: parent.verticalCenter
            }
            Rectangle {
                objectName: "nameBox"
                width: 450
                height: 90
                color: "white"
                border.color: Shell.border
                Text {
                    objectName: "nameText"
                    anchors.fill: parent
                    anchors.margins: 14
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    text: "" + Shell.read(page.measurement, "measurementName", "")
                    font.family: Shell.fontName
                    font.pixelSize: 30
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: page.beginEdit(true)
                }
            }
        }
        Row {
            spacing: 30
            Text {
                width: 180
                text: qsTr("Kommentar") + languageUpdateList.emptyString
                font.family: Shell.fontName
                font.bold: true
                font.pixelSize: 28
            }
            Rectangle {
                objectName: "commentBox"
                width: 450
                height: 200
                color: "white"
                border.color: Shell.border
                Flickable {
                    anchors.fill: parent
                    anchors.margins: 14
                    contentHeight: commentText.height
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    Text {
                        id: commentText
                        objectName: "commentText"
                        width: parent.width
                        wrapMode: Text.WrapAnywhere
                        text: "" + Shell.read(page.measurement, "measurementComment", "")
                        font.family: Shell.fontName
                        font.pixelSize: 26
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: page.beginEdit(false)
                }
            }
        }
    }

    // Why the confirm key is grey, in a bar above the edit row: the on-screen keyboard covers
    // everything below it.
    NameRefusalBar {
        parent: page
        reason: page.nameRefusal
    }

    TextEditPanel {
        id: editPanel
        objectName: "editPanel"
        parent: page
        visible: page.editing
        title: page.editingMeasurementNameText ? qsTr("Name") + languageUpdateList.emptyString
                                               : qsTr("Kommentar") + languageUpdateList.emptyString
        counter: true
        onAccepted: page.confirm()
        onTextChanged: page.typed()
    }
}
