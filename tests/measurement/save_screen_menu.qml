// Two start/stop recordings of the running program, each stopped with F1 onto the save screen and
// saved with F4 (the keys come from the simulated panel). On the second save screen the drawer is
// pulled down from the top edge and its gear tapped, as a person would to reach the menu; what
// the screen shows then and the message are traced. Should the menu open, the change it offers
// (pressure in psi) is made there and Home taken back to the save screen, so that the saved
// recording shows it.
import QtQuick 2.15

QtObject {
    id: driver
    property int recording: 1
    property int phase: 0
    readonly property string saveScreen: "qrc:/qml_src/Measurement/SaveMeasurement.qml"
    readonly property string mainMenu: "qrc:/qml_src/Menu/MenuScreen.qml"
    property string lastMessage: ""

    function shown(name) {
        var item = testHook.item(name)
        return item !== null && item.visible
    }
    function source() {
        var loader = testHook.item("loaderQOV")
        return loader ? loader.source.toString() : ""
    }

    property Connections popUps: Connections {
        target: popUpManager
        function onMessageChanged() { driver.lastMessage = popUpManager.message }
    }

    property Timer timer: Timer {
        interval: 250
        repeat: true
        running: true
        onTriggered: {
            try {
                driver.step()
            } catch (e) {
                testHook.trace("error " + e)
                running = false
            }
        }
    }

    function step() {
        var saved = measurementFileManager.numberOfMeasurements
        switch (phase) {
        case 0: // idle on the channel views, the last recording listed
            if (!shown("swipeViewChannelsView") || channelsManager.numberOfActiveChannels === 0
                    || measurementHandling.configurationHeld || saved !== recording - 1)
                return
            measurementHandling.measurementStopEnable = false
            testHook.trace("ready to record " + recording)
            phase = 1
            return
        case 1:
            if (measurementHandling.measurementState !== 2)
                return
            testHook.trace("running " + recording)
            phase = 2
            return
        case 2:
            if (source() !== saveScreen || !shown("saveMeasurementPage"))
                return
            if (recording === 1) {
                phase = 6
                return
            }
            lastMessage = ""
            testHook.drag(400, 1, 400, 420)
            phase = 3
            return
        case 3: {
            var drawer = testHook.item("drawerPanel")
            if (!drawer || !drawer.visible)
                return
            testHook.trace("drawer open")
            testHook.tap(testHook.item("settingsButton"))
            phase = 4
            return
        }
        case 4:
            testHook.trace("after gear source=" + source() + " message=" + lastMessage)
            if (source() === mainMenu) {
                unitsHandling.pressure = 3
                keyPads.onF1Pressed()
            }
            phase = 5
            return
        case 5:
            if (source() !== saveScreen || shown("drawerPanel"))
                return
            phase = 6
            return
        case 6:
            testHook.trace("ready to save " + recording + " name=" + measurementHandling.measurementName)
            phase = 7
            return
        case 7:
            if (saved !== recording)
                return
            testHook.trace("saved " + recording)
            recording += 1
            phase = 0
            return
        }
    }
}
