import QtQuick 2.15
import qov2.qmlcomponents 1.0
import "../../../Components"
import "../../../Components/Shell.js" as Shell
import "../FileManager.js" as Files

// The template opened last, before its channels are assigned: creation date, method and comment,
// the data logger's settings for a data-logger template, and the template's channels.
// F4 and the confirm key match the channels with the connected sensors and go on to assigning
// them; F2 and the back key return to the template list; F1 and the yellow key go to the
// channel views.
MenuPageFrame {
    id: page
    objectName: "templatePreviewPage"
    title: templateName
    icon: "\u25a4"
    showConfirm: true

    // Stick or internal storage (where going back and on leads), and which method it shows.
    property bool usb: false
    property bool dataLogger: false

    readonly property var opener: typeof handleOpenTemplate !== "undefined" ? handleOpenTemplate : null
    readonly property var matcher: typeof templateChannelManager !== "undefined" ? templateChannelManager : null
    property string templateName: Shell.call(opener, "templateName") || ""
    // The channels of the opened template: the screen is loaded right after opening.
    property var channelModel: TemplateChannelPreviewDataModel { list: page.opener }

    readonly property string listScreen: usb ? Files.usbTemplates : Files.internalTemplates
    readonly property string assignScreen: usb
        ? "qrc:/qml_src/Menu/FileManager/Template/MenuFileManagerUSBLoadTemplateAssignChannels.qml"
        : "qrc:/qml_src/Menu/FileManager/Template/MenuFIleManagerLoadTemplateAssignChannels.qml"

    function onOff(on) {
        return on ? qsTr("Ein") + languageUpdateList.emptyString : qsTr("Aus") + languageUpdateList.emptyString
    }
    function levelText(level) {
        return Shell.number(String(Number(Number(level).toPrecision(6))), languageUpdateList.decimalMark)
    }
    function triggerLine() {
        var line = levelText(Shell.read(opener, "templateTriggerLevel", 0)) + " "
                   + Shell.read(opener, "templateTriggerUnitType", "")
        if (!usb)
            line += " / " + Shell.read(opener, "templateTriggerEdge", "")
        return line
    }
    function channelLine() {
        var line = Shell.read(opener, "templateTriggerChannel", "")
        if (!usb)
            line += ", " + Shell.read(opener, "templateTriggerChannelName", "")
        return line
    }

    function open(source) {
        Shell.navigate(loaderQOV, source)
    }
    function goOn() {
        Shell.call(matcher, "handleCompareTemplateChannels")
        open(assignScreen)
    }

    onChannelViewsRequested: open(Shell.channelViews)
    onBackRequested: open(listScreen)
    onConfirmRequested: goOn()

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF1Pressed() { page.open(Shell.channelViews) }
        function onOnF2Pressed() { page.open(page.listScreen) }
        function onOnF4Pressed() { page.goOn() }
    }
    Connections {
        target: page.opener
        ignoreUnknownSignals: true
        function onSignalTemplateNameInfoLine(name) { page.templateName = name }
    }
    Connections {
        target: page.usb && typeof usbManager !== "undefined" ? usbManager : null
        ignoreUnknownSignals: true
        function onUsbRemoved() { page.open(Files.fileManager) }
    }

    Grid {
        id: info
        objectName: "templateInfo"
        x: 7
        y: 6
        columns: 2
        columnSpacing: 8
        PreviewInfoCell {
            objectName: "created"
            label: qsTr("Erstellt") + languageUpdateList.emptyString
            value: Shell.read(page.opener, "templateCreationDate", "")
        }
        PreviewInfoCell {
            objectName: "method"
            label: qsTr("Messmethode") + languageUpdateList.emptyString
            value: page.dataLogger ? qsTr("Datenlogger") + languageUpdateList.emptyString : qsTr("Start/Stopp") + languageUpdateList.emptyString
        }
        PreviewInfoCell {
            objectName: "storageRate"
            visible: page.dataLogger
            label: qsTr("Speicherintervall") + languageUpdateList.emptyString
            value: Shell.read(page.opener, "templateStorageRate", "")
        }
        PreviewInfoCell {
            objectName: "storageTime"
            visible: page.dataLogger
            label: qsTr("Speicherzeit") + languageUpdateList.emptyString
            value: Shell.read(page.opener, "templateStorageTime", "")
        }
        PreviewInfoCell {
            objectName: "ringBuffer"
            visible: page.dataLogger
            label: qsTr("Ringspeicher") + languageUpdateList.emptyString
            value: page.onOff(Shell.read(page.opener, "templateRingBuffer", false))
        }
        PreviewInfoCell {
            objectName: "autoRepeat"
            visible: page.dataLogger
            label: qsTr("Wiederholung") + languageUpdateList.emptyString
            value: page.onOff(Shell.read(page.opener, "templateAutoRepeat", false))
        }
        PreviewInfoCell {
            objectName: "trigger"
            visible: page.dataLogger
            label: qsTr("Trigger") + languageUpdateList.emptyString
            value: page.onOff(Shell.read(page.opener, "templateTrigger", false))
        }
        PreviewInfoCell {
            objectName: "triggerLevel"
            visible: page.dataLogger
            label: qsTr("Trigger-Level") + languageUpdateList.emptyString
            value: page.triggerLine()
        }
        PreviewInfoCell {
            objectName: "triggerChannel"
            visible: page.dataLogger
            label: qsTr("Triggereingang") + languageUpdateList.emptyString
            value: page.channelLine()
        }
    }
    PreviewInfoCell {
        id: commentCell
        objectName: "comment"
        x: 7
        anchors.top: info.bottom
        width: 696
        label: qsTr("Kommentar") + languageUpdateList.emptyString
        value: Shell.read(page.opener, "templateComment", "")
    }

    TemplatePreviewChannelList {
        objectName: "channelList"
        x: 7
        anchors.top: commentCell.bottom
        anchors.topMargin: 6
        width: 696
        height: 391 - y - 7
        model: page.channelModel
    }
}
