import QtQuick 2.15
import "../../../Components"
import "../../../Components/Shell.js" as Shell
import ".."

// The access point on the Wi-Fi stick: network name, security, pass phrase and channel.
SettingsPage {
    id: page
    objectName: "wifiPage"
    title: qsTr("WiFi-Konnektivität") + languageUpdateList.emptyString
    hideListWhileEditing: false
    readonly property var wifi: typeof wifiConnectivityHandling !== "undefined" ? wifiConnectivityHandling : null
    readonly property string dir: "qrc:/qml_src/Menu/DeviceSettings/WiFiConnectivity/"
    readonly property int channel: Shell.read(wifi, "channelSelected", -1)

    function editText(what, title, property, masked) {
        editor.inputMask = ""
        editor.check = ""
        editor.masked = masked
        // What hostapd takes at most: 32 bytes of network name, 63 of pass phrase.
        editor.field.maximumLength = masked ? 63 : 32
        if (masked)
            editor.placeholder = Qt.binding(function() { return qsTr("< Kennwort eingeben >") + languageUpdateList.emptyString })
        else
            editor.placeholder = ""
        edit(what, title, "" + Shell.read(wifi, property, ""), function(text) { Shell.write(page.wifi, property, text) })
    }

    rows: [
        MenuListRow {
            objectName: "ssidRow"
            visible: page.editing === ""
            height: visible ? 97 : 0
            title: "SSID"
            value: "" + Shell.read(page.wifi, "wifiSSID", "")
            onClicked: page.editText("ssid", function() { return "SSID" }, "wifiSSID", false)
        },
        MenuListRow {
            objectName: "securityRow"
            title: qsTr("Sicherheit") + languageUpdateList.emptyString
            value: "" + Shell.read(page.wifi, "securityTypeString", "")
            onClicked: page.open(page.dir + "MenuDeviceSettingsWiFiConnectivitySecurityType.qml")
        },
        PasswordRow {
            secret: "" + Shell.read(page.wifi, "wifiPassword", "")
            onClicked: page.editText("password", function() { return qsTr("Passwort") + languageUpdateList.emptyString }, "wifiPassword", true)
        },
        MenuListRow {
            objectName: "channelRow"
            title: qsTr("Kanal") + languageUpdateList.emptyString
            value: page.channel >= 0 ? "" + (page.channel + 1) : "-"
            onClicked: page.open(page.dir + "MenuDeviceSettingsWiFiConnectivitySelectChannel.qml")
        }
    ]
}
