import QtQuick 2.15
import "../../../Components"
import "../../../Components/Shell.js" as Shell
import ".."

// The access point's channel, 1 to 10: the row of the channel it runs on is highlighted, and a
// choice goes to the access point (which the Wi-Fi page then shows).
SettingsPage {
    id: page
    objectName: "wifiChannelPage"
    title: qsTr("Kanal") + languageUpdateList.emptyString
    backTarget: "qrc:/qml_src/Menu/DeviceSettings/WiFiConnectivity/MenuDeviceSettingsWiFiConnectivityConfiguration.qml"
    readonly property var wifi: typeof wifiConnectivityHandling !== "undefined" ? wifiConnectivityHandling : null
    readonly property int selected: Shell.read(wifi, "channelSelected", -1)

    // The highlighted row in view, once the rows are laid out.
    Component.onCompleted: Qt.callLater(function() {
        if (page.selected >= 0 && page.selected <= 9)
            page.list.contentY = Math.max(0, Math.min(page.selected * 97, page.list.contentHeight - page.list.height))
    })

    rows: Repeater {
        model: 10
        MenuListRow {
            objectName: "channelRow" + (index + 1)
            width: 704
            title: qsTr("Kanal") + languageUpdateList.emptyString + " " + (index + 1)
            highlighted: page.selected === index
            onClicked: Shell.write(page.wifi, "channelSelected", index)
        }
    }
}
