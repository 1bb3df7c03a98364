import QtQuick 2.15
import "../Components"
import "../Components/Shell.js" as Shell

// Saves the current setup as a template under the proposed or typed name, with a comment.
// F4 and the confirm key save, also while the on-screen keyboard is open (the text being typed
// is taken first); a name that cannot be taken keeps the editor open, with the reason above the
// keyboard. F1, F2, the back key and the yellow key return to the channel views without saving.
MenuPageFrame {
    id: page
    objectName: "saveTemplatePage"
    title: qsTr("Vorlage speichern") + languageUpdateList.emptyString
    showConfirm: true

    readonly property var saver: typeof handleSaveTemplate !== "undefined" ? handleSaveTemplate : null

    // Names the handler refuses as file names.
    readonly property var nameFormat: RegularExpressionValidator { regularExpression: /[^\/\\><|:&*?"\x00-\x1f\x7f]{1,20}/ }
    // Why the name in the field cannot be taken ("" when it can); shown while it is edited.
    readonly property string nameRefusal: Shell.nameRefusal(nameRow.field.text)

    function leave() {
        // An unconfirmed name edit is dropped.
        Shell.write(saver, "saveTemplateName", Shell.read(saver, "recomandationTemplateName", ""))
        Shell.navigate(loaderQOV, Shell.channelViews)
    }
    function takeName(text) {
        Shell.write(saver, "saveTemplateName", text)
        Shell.write(saver, "recomandationTemplateName", text)
    }
    function save() {
        if (nameRow.editing) {
            if (!nameRow.acceptable)
                return
            takeName(nameRow.field.text)
        }
        if (commentRow.editing)
            Shell.write(saver, "templateComment", commentRow.field.text)
        Qt.inputMethod.hide()
        var name = Shell.read(saver, "recomandationTemplateName", "")
        Shell.write(saver, "saveTemplateName", name)
        // The handler refuses what must not become a file name; the old name is then kept and
        // nothing is saved under it.
        if (Shell.read(saver, "saveTemplateName", "") === name)
            Shell.call(saver, "handleSaveTemplate")
        Shell.navigate(loaderQOV, Shell.channelViews)
    }

    onChannelViewsRequested: leave()
    onBackRequested: leave()
    onConfirmRequested: save()

    // The row being edited stands at the top of the work area, above the keyboard.
    Column {
        x: 7
        y: commentRow.editing ? -commentRow.y : 0
        TextEntryRow {
            id: nameRow
            objectName: "nameRow"
            title: qsTr("Name") + languageUpdateList.emptyString
            value: Shell.read(page.saver, "recomandationTemplateName", "")
            maximumLength: 20
            counter: true
            validator: page.nameFormat
            refusal: page.nameRefusal
            onCommitted: page.takeName(text)
        }
        TextEntryRow {
            id: commentRow
            objectName: "commentRow"
            title: qsTr("Kommentar") + languageUpdateList.emptyString
            value: Shell.read(page.saver, "templateComment", "")
            maximumLength: 80
            counter: true
            onCommitted: Shell.write(page.saver, "templateComment", text)
        }
    }

    // Why the name is refused, over the title bar: the keyboard covers the lower part of the
    // screen.
    NameRefusalBar {
        parent: page
        y: 45
        height: 44
        reason: nameRow.editing ? page.nameRefusal : ""
    }

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF1Pressed() { page.leave() }
        function onOnF2Pressed() { page.leave() }
        function onOnF4Pressed() { page.save() }
    }
}
