import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../Components"
import "../../Components/Shell.js" as Shell

// What the measurement-method pages share: the data-logger configuration, the scrolling list of
// rows, the way back, and the editing of one text value in the panel over the title bar (cancel
// and F2 end it unchanged; confirm and F4 hand the text on, and the editing stays open while the
// receiver refuses it).
MenuPageFrame {
    id: page
    icon: "\u2699"
    property string backTarget: "qrc:/qml_src/Menu/MeasurementMethod/MenuMeasurementMethodDataloggerConfiguration.qml"
    // Runs before the page goes back (by the back key or F2) when nothing is edited.
    property var beforeBack: null
    readonly property var logger: typeof dataLogger !== "undefined" ? dataLogger : null
    readonly property bool editing: editPanel.visible
    property var onEdited: null
    property alias rows: column.children
    property alias list: rowList
    property alias editor: editPanel
    property alias scrollBar: bar

    backLabel: editing ? qsTr("Abbrechen") + languageUpdateList.emptyString : ""
    showConfirm: editing
    confirmEnabled: editPanel.text !== ""

    function open(url) { Shell.navigate(loaderQOV, url) }
    function screen(name) { return "qrc:/qml_src/Menu/MeasurementMethod/MenuMeasurementMethod" + name + ".qml" }
    function logged(name, fallback) { return Shell.read(logger, name, fallback) }

    // title() gives the editor's title; it stays bound, so an open editor follows a language change.
    // done(text) returns false to keep the editing open (the text is then selected again).
    function edit(title, text, maximumLength, numeric, validator, done) {
        editPanel.title = Qt.binding(title)
        editPanel.maximumLength = maximumLength
        editPanel.numeric = numeric
        editPanel.validator = validator
        onEdited = done
        editPanel.visible = true
        editPanel.begin(text)
    }
    function endEdit() {
        editPanel.visible = false
        onEdited = null
        Qt.inputMethod.hide()
    }
    function confirm() {
        if (!editing || editPanel.text === "")
            return
        var text = editPanel.text
        if (onEdited && onEdited(text) === false) {
            editPanel.field.forceActiveFocus()
            editPanel.field.selectAll()
            return
        }
        endEdit()
    }
    function back() {
        if (editing) {
            endEdit()
            return
        }
        if (beforeBack)
            beforeBack()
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
        visible: !page.editing
        width: 711
        height: 391
        contentWidth: 711
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
            id: bar
            policy: ScrollBar.AlwaysOn
            width: 12
            contentItem: Rectangle { implicitWidth: 8; radius: 4; color: Shell.menuPanel }
            background: Rectangle { color: "#d6d8dc" }
        }
        Column {
            id: column
            x: 2
        }
    }

    TextEditPanel {
        id: editPanel
        objectName: "editPanel"
        parent: page
        visible: false
        counter: true
        onAccepted: page.confirm()
    }
}
