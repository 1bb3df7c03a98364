import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../Components"
import "../../Components/Shell.js" as Shell

// What the device-settings pages share: the frame, the scrolling list of rows, the way back, and
// the editing of one text value (cancel and confirm keys; F2 ends the editing without saving, F4
// confirms; the list, or on the Wi-Fi page the edited row, hides meanwhile).
MenuPageFrame {
    id: page
    icon: "\u2699"
    property string backTarget: "qrc:/qml_src/Menu/DeviceSettings/MenuDeviceSettings.qml"
    // What is being edited ("" for nothing), and what a confirmed text goes to.
    property string editing: ""
    property var onEdited: null
    property bool hideListWhileEditing: true
    property alias rows: column.children
    property alias list: rowList
    property alias editor: editRow

    backLabel: editing !== "" ? qsTr("Abbrechen") + languageUpdateList.emptyString : ""
    showConfirm: editing !== ""

    function open(url) { Shell.navigate(loaderQOV, url) }

    // Starts editing: the row with its title and a white field holding the text, fully selected.
    // title() gives the title; it stays bound, so an open row follows a language change.
    function edit(what, title, text, done) {
        editing = what
        onEdited = done
        editRow.title = Qt.binding(title)
        editRow.begin(text)
    }
    function endEdit() {
        editing = ""
        onEdited = null
        Shell.endTyping(editRow.field)
    }
    // Hands on what the field holds and ends the editing; the value's owner says when it
    // refuses the text (an unfinished time, say).
    function confirm() {
        if (editing === "")
            return
        var text = editRow.field.text
        var done = onEdited
        endEdit()
        if (done)
            done(text)
    }
    function back() {
        if (editing !== "")
            endEdit()
        else
            open(backTarget)
    }
    function discardChanges() {
        endEdit()
    }

    onChannelViewsRequested: { endEdit(); open(Shell.channelViews) }
    onBackRequested: back()
    onConfirmRequested: confirm()

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF1Pressed() { page.endEdit(); page.open(Shell.channelViews) }
        function onOnF2Pressed() { page.back() }
        function onOnF4Pressed() { page.confirm() }
    }

    Flickable {
        id: rowList
        objectName: "rowList"
        visible: page.editing === "" || !page.hideListWhileEditing
        width: 711
        height: 391
        contentWidth: 711
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
            x: 698
            policy: ScrollBar.AlwaysOn
            visible: rowList.contentHeight > rowList.height
            contentItem: Rectangle { implicitWidth: 8; radius: 4; color: "#434d58" }
        }
        Column {
            id: column
            x: 0
        }
    }

    SettingsEditRow {
        id: editRow
        objectName: "editRow"
        parent: page
        y: 45
        visible: page.editing !== ""
        onAccepted: page.confirm()
    }
}
