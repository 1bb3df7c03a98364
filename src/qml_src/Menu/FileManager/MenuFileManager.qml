import QtQuick 2.15
import "../../Components"
import "../../Components/Shell.js" as Shell
import "FileManager.js" as Files

// "Dateimanager": the one storage in use, the stick while one is connected, else internal
// storage.
MenuPageFrame {
    id: page
    title: qsTr("Dateimanager") + languageUpdateList.emptyString
    icon: "\u2630"

    readonly property bool usbConnected: Shell.read(typeof usbManager !== "undefined" ? usbManager : null, "usbConnected", false) === true

    function discardChanges() {
    }

    function open(source) {
        Shell.navigate(loaderQOV, source)
    }

    onChannelViewsRequested: open(Shell.channelViews)
    onBackRequested: open(Shell.mainMenu)

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF1Pressed() { page.open(Shell.channelViews) }
        function onOnF2Pressed() { page.open(Shell.mainMenu) }
    }

    Column {
        x: 7
        MenuListRow {
            objectName: "entryStorage"
            title: page.usbConnected ? qsTr("USB") + languageUpdateList.emptyString
                                     : qsTr("Interner Speicher") + languageUpdateList.emptyString
            onClicked: page.open(Files.storageScreen)
        }
    }
}
