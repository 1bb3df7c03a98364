import QtQuick 2.15
import "../../Components"
import "../../Components/Shell.js" as Shell
import "FileManager.js" as Files

// One storage's contents: measurements, templates and screenshots with their counts (internal
// storage shows its limit of ten).
MenuPageFrame {
    id: page
    title: usb ? qsTr("USB") + languageUpdateList.emptyString : qsTr("Interner Speicher") + languageUpdateList.emptyString
    icon: "\u2630"

    readonly property var stick: typeof usbManager !== "undefined" ? usbManager : null
    readonly property bool usb: Shell.read(stick, "usbConnected", false) === true
    readonly property var measurements: usb ? (typeof usbMeasurementFileManager !== "undefined" ? usbMeasurementFileManager : null)
                                                 : (typeof measurementFileManager !== "undefined" ? measurementFileManager : null)
    readonly property var templates: usb ? (typeof usbTemplateFileManager !== "undefined" ? usbTemplateFileManager : null)
                                              : (typeof templateFileManager !== "undefined" ? templateFileManager : null)
    readonly property var media: usb ? (typeof usbMediaDataFileManager !== "undefined" ? usbMediaDataFileManager : null)
                                          : (typeof mediaDataFileManager !== "undefined" ? mediaDataFileManager : null)
    readonly property string limit: usb ? "" : "/10"

    function discardChanges() {
    }

    function open(source) {
        Shell.navigate(loaderQOV, source)
    }

    function count(list, name) {
        return "" + Shell.read(list, name, 0) + limit
    }

    onChannelViewsRequested: open(Shell.channelViews)
    onBackRequested: open(Files.fileManager)

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF1Pressed() { page.open(Shell.channelViews) }
        function onOnF2Pressed() { page.open(Files.fileManager) }
    }

    Connections {
        target: page.stick
        ignoreUnknownSignals: true
        function onUsbRemoved() { page.open(Files.fileManager) }
    }

    Column {
        x: 7
        MenuListRow {
            objectName: "entryMeasurements"
            title: qsTr("Messungen") + languageUpdateList.emptyString
            value: page.count(page.measurements, "numberOfMeasurements")
            onClicked: page.open(page.usb ? Files.usbMeasurements : Files.internalMeasurements)
        }
        MenuListRow {
            objectName: "entryTemplates"
            title: qsTr("Vorlagen") + languageUpdateList.emptyString
            value: page.count(page.templates, "numberOfTemplates")
            onClicked: page.open(page.usb ? Files.usbTemplates : Files.internalTemplates)
        }
        MenuListRow {
            objectName: "entryScreenshots"
            title: qsTr("Screenshots") + languageUpdateList.emptyString
            value: "" + Shell.read(page.media, "numberOfMediaDataQString", "0") + page.limit
            onClicked: page.open(page.usb ? Files.usbScreenshots : Files.internalScreenshots)
        }
    }
}
