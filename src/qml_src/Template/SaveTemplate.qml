import QtQuick 2.15
import "../Components"
import "../Components/Shell.js" as Shell

// Saves the current setup as a template under the proposed or typed name, with a comment.
// F4 and the confirm key save; F1, F2, the back key and the yellow key return to the channel
// views without saving.
MenuPageFrame {
    id: page
    objectName: "saveTemplatePage"
    title: qsTr("Vorlage speichern") + languageUpdateList.emptyString
    showConfirm: true

    readonly property var saver: typeof handleSaveTemplate !== "undefined" ? handleSaveTemplate : null

    // Names the handler refuses as file names.
    readonly property var nameFormat: RegularExpressionValidator { regularExpression: /[^\/\\><|:&*?"\x00-\x1f\x7f]{1,20}/ }

    function leave() {
        // An unconfirmed name edit is dropped.
        Shell.write(saver, "saveTemplateName", Shell.read(saver, "recomandationTemplateName", ""))
        Shell.navigate(loaderQOV, Shell.channelViews)
    }
    function save() {
        if (nameRow.editing || commentRow.editing)
            return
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

    Column {
        x: 7
        TextEntryRow {
            id: nameRow
            objectName: "nameRow"
            title: qsTr("Name") + languageUpdateList.emptyString
            value: Shell.read(page.saver, "recomandationTemplateName", "")
            maximumLength: 20
            validator: page.nameFormat
            onCommitted: {
                if (text === "" || text === "." || text === "..") {
                    revert()
                    return
                }
                Shell.write(page.saver, "saveTemplateName", text)
                Shell.write(page.saver, "recomandationTemplateName", text)
            }
        }
        TextEntryRow {
            id: commentRow
            objectName: "commentRow"
            title: qsTr("Kommentar") + languageUpdateList.emptyString
            value: Shell.read(page.saver, "templateComment", "")
            maximumLength: 80
            onCommitted: Shell.write(page.saver, "templateComment", text)
        }
    }

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF1Pressed() { page.leave() }
        function onOnF2Pressed() { page.leave() }
        function onOnF4Pressed() { page.save() }
    }
}
