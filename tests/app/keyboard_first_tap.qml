// The first tap into a window that is not active, as on a desktop after a start (or back from
// another window): the tap's press and release reach the screen, then the platform activates the
// window. The save screen's name field and a settings editor: each time the keyboard comes up
// with the language's letters and the field's text selected ("up NAME SELECTED"). The test sends
// F1 to start and stop the recording; a step that waits in vain reports "failed STEP".
import QtQuick 2.15

QtObject {
    id: driver
    property var other: null
    property var panel: null
    property int step: 0
    property string name: ""
    property double started: 0

    function page() {
        var loader = testHook.item("loaderQOV")
        return loader && loader.item ? loader.item.objectName : ""
    }
    function main() { return testHook.mainWindow() }
    // Another window takes the activation from the program's.
    function leave() {
        if (other === null)
            other = Qt.createQmlObject("import QtQuick 2.15; import QtQuick.Window 2.15; Window { width: 20; height: 20; visible: true }",
                                       driver)
        other.requestActivate()
        return true
    }
    function tapInto(objectName) {
        var item = testHook.item(objectName)
        if (!item || !item.visible || main().active)
            return false
        testHook.tap(item)
        main().requestActivate()
        return true
    }
    // German letters on the keyboard, up, and the field holding the focus with all its text
    // selected.
    function upWithSelection() {
        var keys = testHook.item("letterKeyboard")
        var field = main().activeFocusItem
        if (!panel.active || panel.height <= 0 || !keys || !keys.visible || !field || field.selectedText === undefined)
            return false
        var text = keys.rows[0].join("") + keys.rows[1].join("")
        return text.indexOf("\u00fc") >= 0 && field.selectedText === field.text
    }
    function report(what) {
        testHook.trace("up " + what + " " + main().activeFocusItem.selectedText)
        return true
    }

    property var steps: [
        ["ready", function() {
            // The question after a start whether to take the last configuration: declined.
            if (page() === "loadedStandardTemplatePage" && !popUpManager.showMessage)
                testHook.item("loadedStandardTemplatePage").decline()
            if (page() !== "swipeViewChannelsView" || popUpManager.showMessage)
                return false
            panel = testHook.item("inputPanel")
            testHook.trace("ready")
            return true
        }],
        ["recorded", function() {
            if (measurementHandling.measurementState !== 2 || testHook.recordedPoints() < 2)
                return false
            testHook.trace("recorded")
            return true
        }],
        ["save screen", function() { return page() === "saveMeasurementPage" && !popUpManager.showMessage && leave() }],
        ["name tap", function() { return tapInto("nameBox") }],
        ["name", function() { return upWithSelection() && report("name") }],
        ["name cancelled", function() {
            if (panel.active)
                return keyPads.onF2Pressed() || false
            wifiConnectivityHandling.wifiStickConnected = true
            testHook.item("loaderQOV").source =
                "qrc:/qml_src/Menu/DeviceSettings/WiFiConnectivity/MenuDeviceSettingsWiFiConnectivityConfiguration.qml"
            return true
        }],
        ["settings page", function() { return testHook.item("ssidRow") !== null && testHook.item("ssidRow").visible && leave() }],
        ["ssid tap", function() { return tapInto("ssidRow") }],
        ["ssid", function() { return upWithSelection() && report("ssid") }]
    ]

    property Timer timer: Timer {
        interval: 20
        repeat: true
        running: true
        onTriggered: {
            if (driver.step >= driver.steps.length) {
                running = false
                testHook.trace("done")
                return
            }
            if (driver.started === 0)
                driver.started = Date.now()
            var s = driver.steps[driver.step]
            if (s[1]()) {
                driver.step++
                driver.started = Date.now()
            } else if (Date.now() - driver.started > 120000) {
                running = false
                testHook.trace("failed " + s[0] + " on " + driver.page() + (popUpManager.showMessage ? ", pop-up " + popUpManager.message : ""))
            }
        }
    }
}
