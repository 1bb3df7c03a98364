import QtQuick 2.15
import qov2.qmlcomponents 1.0
import "../../../Components"
import "../../../Components/Shell.js" as Shell
import "../FileManager.js" as Files

// One image of a storage, fitted into the work area.
MenuPageFrame {
    id: page
    title: qsTr("Screenshots") + languageUpdateList.emptyString
    icon: "\u25a3"

    property string listScreen: ""
    property bool leaveWhenStickRemoved: false
    property color areaColour: "black"
    property real imageX: (711 - 660) / 2
    property alias image: imageLoader

    function discardChanges() {
    }

    function open(source) {
        Shell.navigate(loaderQOV, source)
    }

    onChannelViewsRequested: open(Shell.channelViews)
    onBackRequested: open(listScreen)

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF1Pressed() { page.open(Shell.channelViews) }
        function onOnF2Pressed() { page.open(page.listScreen) }
    }

    Connections {
        target: page.leaveWhenStickRemoved && typeof usbManager !== "undefined" ? usbManager : null
        ignoreUnknownSignals: true
        function onUsbRemoved() { page.open(Files.fileManager) }
    }

    Rectangle {
        objectName: "imageArea"
        width: 711
        height: 391
        color: page.areaColour
        ImageLoader {
            id: imageLoader
            objectName: "imageLoader"
            x: page.imageX
            y: 0
            width: 660
            height: 391
        }
    }
}
