import QtQuick 2.15
import ".."

OptionPage {
    objectName: "securityTypePage"
    title: qsTr("Sicherheit") + emptyString
    backTarget: "qrc:/qml_src/Menu/DeviceSettings/WiFiConnectivity/MenuDeviceSettingsWiFiConnectivityConfiguration.qml"
    target: typeof wifiConnectivityHandling !== "undefined" ? wifiConnectivityHandling : null
    propertyName: "securityType"
    options: [[qsTr("Offen") + emptyString, 0], ["WPA/WPA2 PSK", 2]]
}
