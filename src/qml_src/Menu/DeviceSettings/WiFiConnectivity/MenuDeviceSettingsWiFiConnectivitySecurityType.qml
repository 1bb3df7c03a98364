import QtQuick 2.15
import ".."

OptionPage {
    objectName: "securityTypePage"
    title: qsTr("Sicherheit") + languageUpdateList.emptyString
    backTarget: "qrc:/qml_src/Menu/DeviceSettings/WiFiConnectivity/MenuDeviceSettingsWiFiConnectivityConfiguration.qml"
    target: typeof wifiConnectivityHandling !== "undefined" ? wifiConnectivityHandling : null
    propertyName: "securityType"
    options: [[qsTr("Offen") + languageUpdateList.emptyString, 0], ["WPA/WPA2 PSK", 2]]
}
