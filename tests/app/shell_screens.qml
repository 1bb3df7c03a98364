// Drives the running program's shell as a person would and saves a grab of each screen into
// run/screens under the device root. Each step runs after the previous one has had time to show.
import QtQuick 2.15
import QtQuick.VirtualKeyboard 2.15

QtObject {
    id: driver
    readonly property string folder: "/run/screens"
    property int step: 0
    property var loader: null
    property var input: null

    function grab(name) {
        testHook.trace("grab " + name + " " + testHook.grab(folder + "/" + name + ".png"))
    }

    property var steps: [
        function() {
            loader = testHook.item("loaderQOV")
            testHook.trace("loader " + (loader !== null))
            grab("program-main-screen")
        },
        function() {
            // F3 twice in a row: the second falls into the lock-out.
            keyPads.onF3Pressed()
            keyPads.onF3Pressed()
            testHook.trace("f3 twice")
        },
        function() { grab("program-popup-information") },
        function() { loader.source = "qrc:/qml_src/Menu/MenuScreen.qml" },
        function() { grab("program-main-menu") },
        function() { loader.source = "qrc:/qml_src/Menu/DeviceInformation/MenuDeviceInformation.qml" },
        function() { grab("program-device-information") },
        function() { testHook.item("statusBar").parent.drawer.open() },
        function() { grab("program-drawer") },
        function() { testHook.item("statusBar").parent.drawer.close() },
        function() { touchDisplayTest.touchTestEnabled = true },
        function() { grab("program-touch-test") },
        function() {
            touchDisplayTest.touchTestEnabled = false
            touchDisplayTest.displayTestEnable = true
            touchDisplayTest.displayTestStatus = 5
        },
        function() { grab("program-display-test") },
        function() { touchDisplayTest.displayTestEnable = false },
        function() {
            // A text field takes the focus: the keyboard comes up and types into it.
            input = Qt.createQmlObject("import QtQuick 2.15; Rectangle { x: 20; y: 100; width: 600; height: 50; property alias text: field.text; function forceActiveFocus() { field.forceActiveFocus() } TextInput { id: field; anchors.fill: parent; anchors.margins: 8; font.pixelSize: 30 } }",
                                       loader.parent)
            input.forceActiveFocus()
        },
        function() {
            InputContext.inputEngine.virtualKeyClick(Qt.Key_O, "o", 0)
            InputContext.inputEngine.virtualKeyClick(Qt.Key_K, "k", 0)
        },
        function() {
            var panel = testHook.item("inputPanel")
            testHook.trace("keyboard " + panel.active + " " + input.text + " " + panel.width + "x" + Math.round(panel.height))
            grab("program-keyboard")
            input.focus = false
            input.destroy()
        },
        function() { loader.source = "qrc:/qml_src/StartUpAndShutDown/ShutDownScreen.qml" },
        function() { grab("program-shutdown-screen") },
        function() { testHook.item("screenLoader").source = "qrc:/qml_src/StartUpAndShutDown/StartUpScreen.qml" },
        function() { grab("program-startup-screen"); testHook.trace("done") }
    ]

    property Timer timer: Timer {
        interval: 400
        repeat: true
        running: true
        onTriggered: {
            if (driver.step >= driver.steps.length) {
                running = false
                return
            }
            driver.steps[driver.step++]()
        }
    }
}
