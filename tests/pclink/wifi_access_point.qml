// Follows the Wi-Fi stick as the settings screens see it; once the stick is in, opens the
// device settings, grabs them and configures and switches the access point as a person would.
import QtQuick 2.15

QtObject {
    id: driver
    property var wifi: wifiConnectivityHandling
    property bool configured: false

    function configure() {
        var loader = testHook.item("loaderQOV")
        loader.source = "qrc:/qml_src/Menu/DeviceSettings/MenuDeviceSettings.qml"
        settle.start()
    }

    property Timer settle: Timer {
        interval: 500
        onTriggered: {
            var row = testHook.item("wifiRow")
            testHook.trace("wifi row " + (row !== null && row.visible))
            testHook.trace("grab program-wifi-settings " + testHook.grab("/run/screens/program-wifi-settings.png"))
            wifi.wifiSSID = "Lab"
            wifi.securityType = 2
            wifi.wifiPassword = "secret123"
            wifi.wifiEnable = true
            wifi.wifiEnable = true  // again: a restart
            wifi.wifiEnable = false
            wifi.wifiEnable = true
            // A line feed would start a setting of its own in hostapd's file.
            wifi.wifiSSID = "Lab\nwpa=0"
            testHook.trace("wifi configured " + wifi.wifiEnable + " " + JSON.stringify(wifi.wifiSSID))
        }
    }

    property Connections watch: Connections {
        target: wifiConnectivityHandling
        function onWifiStickConnectedChanged() {
            testHook.trace("wifi stick " + wifiConnectivityHandling.wifiStickConnected)
            if (wifiConnectivityHandling.wifiStickConnected && !driver.configured) {
                driver.configured = true
                driver.configure()
            }
        }
        function onWifiEnableChanged() {
            testHook.trace("wifi enable " + wifiConnectivityHandling.wifiEnable)
        }
    }
}
