// Opens the settings editors of the running program with taps, one after another on the same
// page, and reports each time the keyboard came up ("up NAME") and went down again; a step that
// waits in vain reports "failed NAME".
import QtQuick 2.15

QtObject {
    id: driver
    readonly property string dir: "qrc:/qml_src/Menu/DeviceSettings/"
    property var loader: null
    property var panel: null
    property int step: 0
    property var until: null
    property string name: ""
    property double started: 0

    function up() { return panel.active && panel.height > 0 }
    function row(objectName) {
        var found = testHook.item(objectName)
        return found !== null && found.visible ? found : null
    }
    function open(page, first) {
        return ["page " + first, function() { loader.source = dir + page }, function() { return row(first) !== null }]
    }
    function edit(objectName, end) {
        return [["up " + objectName, function() { testHook.tap(row(objectName)) }, up],
                ["down " + objectName, end, function() { return !panel.active }]]
    }
    function confirm() { keyPads.onF4Pressed() }
    function cancel() { keyPads.onF2Pressed() }

    property var steps: []

    function next() {
        if (step >= steps.length) {
            timer.running = false
            testHook.trace("done")
            return
        }
        var s = steps[step++]
        name = s[0]
        until = s[2]
        started = Date.now()
        s[1]()
    }

    property Timer timer: Timer {
        interval: 20
        repeat: true
        running: true
        onTriggered: {
            if (driver.loader === null) {
                driver.loader = testHook.item("loaderQOV")
                driver.panel = testHook.item("inputPanel")
                wifiConnectivityHandling.wifiStickConnected = true
                driver.steps = [driver.open("WiFiConnectivity/MenuDeviceSettingsWiFiConnectivityConfiguration.qml", "ssidRow")]
                    .concat(driver.edit("ssidRow", driver.confirm), driver.edit("passwordRow", driver.cancel),
                            [driver.open("RemoteControl/MenuDeviceSettingsRemoteControlVNCConfiguration.qml", "passwordRow")],
                            driver.edit("passwordRow", driver.confirm), driver.edit("passwordRow", driver.cancel))
                driver.next()
                return
            }
            if (driver.until()) {
                testHook.trace(driver.name)
                driver.next()
            } else if (Date.now() - driver.started > 30000) {
                running = false
                testHook.trace("failed " + driver.name)
            }
        }
    }
}
