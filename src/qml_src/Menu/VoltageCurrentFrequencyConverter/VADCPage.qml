import QtQuick 2.15
import "../../Components"
import "../../Components/Shell.js" as Shell

// The frame of every converter page: the yellow key and F1 lead to the channel views, the back
// key and F2 to the page before (`backPage`).
MenuPageFrame {
    id: page

    property string backPage: Shell.mainMenu
    readonly property var vadc: typeof vadcManager !== "undefined" ? vadcManager : null

    function discardChanges() {
    }

    function open(source) {
        page.discardChanges()
        Shell.navigate(loaderQOV, source)
    }

    onChannelViewsRequested: open(Shell.channelViews)
    onBackRequested: open(backPage)

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF1Pressed() { page.open(Shell.channelViews) }
        function onOnF2Pressed() { page.open(page.backPage) }
    }
}
