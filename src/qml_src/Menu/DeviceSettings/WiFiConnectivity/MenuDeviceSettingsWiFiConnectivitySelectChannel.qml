import QtQuick 2.15
import "../../../Components"
import "../../../Components/Shell.js" as Shell
import ".."

// The access point's channel, 1 to 10: the choice goes to the access point and to the channel
// the Wi-Fi page shows alike.
SettingsPage {
    id: page
    objectName: "wifiChannelPage"
    title: qsTr("Kanal") + languageUpdateList.emptyString
    backTarget: "qrc:/qml_src/Menu/DeviceSettings/WiFiConnectivity/MenuDeviceSettingsWiFiConnectivityConfiguration.qml"
    readonly property var wifi: typeof wifiConnectivityHandling !== "undefined" ? wifiConnectivityHandling : null
    readonly property int selected: Shell.read(wifi, "channelSelected", -1)

    rows: Repeater {
        model: 10
        MenuListRow {
            objectName: "channelRow" + (index + 1)
            width: 704
            title: qsTr("Kanal") + languageUpdateList.emptyString + " " + (index + 1)
            highlighted: page.selected === index
            onClicked: {
                Shell.write(page.wifi, "wifiChannel", "" + (index + 1))
                Shell.write(page.wifi, "channelSelected", index)
            }
        }
    }
}
