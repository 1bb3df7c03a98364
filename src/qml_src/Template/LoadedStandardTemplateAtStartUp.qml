import QtQuick 2.15
import "../Components"
import "../Components/Shell.js" as Shell

// The start-up question whether to go on with the setup of the last power-off. F4 or the confirm
// key restores it; F1, F2, the back key, the yellow key and leaving through the top drawer keep
// the setup the instrument started with. A restore that a held recording refuses (the control
// says why) is no answer: the question stays.
MenuPageFrame {
    id: page
    objectName: "loadedStandardTemplatePage"
    title: qsTr("Geladene Vorlage") + languageUpdateList.emptyString
    icon: "\u2691"
    showConfirm: true

    readonly property var template: typeof defaultTemplate !== "undefined" ? defaultTemplate : null
    property bool answered: false

    // True when the answer is taken.
    function answer(restore) {
        if (answered)
            return true
        if (template && template.loadPreviousConfiguration(restore) === false)
            return false
        answered = true
        return true
    }
    // Called by the top drawer before it shows another screen.
    function discardChanges() {
        answer(false)
    }
    function decline() {
        answer(false)
        Shell.navigate(loaderQOV, Shell.channelViews)
    }
    function restore() {
        if (answer(true))
            Shell.navigate(loaderQOV, Shell.channelViews)
    }

    onChannelViewsRequested: decline()
    onBackRequested: decline()
    onConfirmRequested: restore()

    Row {
        x: 40
        y: 110
        spacing: 30
        Text {
            objectName: "warningSymbol"
            text: "\u26a0"
            color: Shell.accent
            font.pixelSize: 96
        }
        Text {
            objectName: "questionText"
            width: 500
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.WordWrap
            text: qsTr("Möchten Sie mit Ihrer letzten Konfiguration fortfahren?") + languageUpdateList.emptyString
            color: "#1f272e"
            font.family: Shell.fontName
            font.pixelSize: 30
        }
    }

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF1Pressed() { page.decline() }
        function onOnF2Pressed() { page.decline() }
        function onOnF4Pressed() { page.restore() }
    }
}
