import QtQuick 2.15
import "../../Components"
import "../../Components/Shell.js" as Shell

// What the AUX pages share: the input they configure (1 or 2) and its properties on
// analogAuxManager, the scrolling list of rows, the way back, and the editing of one text value
// (cancel and confirm keys, F2 ends the editing without saving, F4 confirms).
MenuPageFrame {
    id: page
    icon: "\u2699"
    property int input: 1
    property string backTarget: Shell.mainMenu
    readonly property string prefix: "AUX" + input
    readonly property var aux: typeof analogAuxManager !== "undefined" ? analogAuxManager : null
    readonly property var library: typeof analogAuxLibraryDataList !== "undefined" ? analogAuxLibraryDataList : null
    readonly property bool editing: editPanel.visible
    property var onEdited: null
    // Called by the confirm key and F4 while nothing is edited.
    property var confirmAction: null
    property alias rows: column.children
    property alias list: rowList
    property alias editor: editPanel

    backLabel: editing ? qsTr("Abbrechen") + languageUpdateList.emptyString : ""
    showConfirm: editing || confirmAction !== null
    confirmSymbol: editing || confirmAction === null ? "\u2713" : "\u21e9"

    function value(name) { return Shell.read(aux, prefix + name, "") }
    function setValue(name, v) { Shell.write(aux, prefix + name, v) }
    function callAux(name) { return Shell.call(aux, name) }
    function open(url) { Shell.navigate(loaderQOV, url) }
    function screen(name) { return "qrc:/qml_src/Menu/AuxChannels/MenuAuxChannels" + prefix + name + ".qml" }

    // title() gives the editor's title; it stays bound, so an open editor follows a language change.
    function edit(title, text, maximumLength, numeric, done) {
        editPanel.title = Qt.binding(title)
        editPanel.maximumLength = maximumLength
        editPanel.numeric = numeric
        editPanel.validator = numeric ? numberFormat : null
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
        if (editing) {
            // A number that is not complete yet stays in the editor.
            if (!editPanel.field.acceptableInput)
                return
            var done = onEdited
            var text = editPanel.text
            endEdit()
            if (done)
                done(text)
        } else if (confirmAction) {
            confirmAction()
        }
    }
    function back() {
        if (editing)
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
        visible: !page.editing
        width: 711
        height: 391
        contentWidth: 711
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: column
            x: 7
        }
    }

    // Numbers are typed with the language's decimal mark.
    RegularExpressionValidator {
        id: numberFormat
        // The display values take plain numbers: no exponent.
        regularExpression: Shell.numberPattern(languageUpdateList.decimalMark, false)
    }

    TextEditPanel {
        id: editPanel
        objectName: "editPanel"
        parent: page
        visible: false
        onAccepted: page.confirm()
    }
}
