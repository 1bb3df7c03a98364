// Reports what the keys, the front panel, the battery and the pop-ups show to the screens, and
// confirms over-current pop-ups as a touch on their confirm key would.
import QtQuick 2.15

QtObject {
    function panelState(why) {
        testHook.trace("panel " + why + " app=" + frontPanel.fpAPPSWVersion + " boot="
                       + frontPanel.fpBTLDSWVersion + " can=" + frontPanel.isCANAvailable
                       + " aux=" + frontPanel.isAUXAvailable)
    }

    property Connections keys: Connections {
        target: keyPads
        function onOnPWRPressed() {
            testHook.trace("key PWR")
            testHook.trace("key at down " + Date.now())
        }
        function onOnF1Pressed() { testHook.trace("key F1") }
        function onOnF2Pressed() { testHook.trace("key F2") }
        function onOnF3Pressed() { testHook.trace("key F3") }
        function onOnF4Pressed() { testHook.trace("key F4") }
        function onPwrButtonOption(option) {
            testHook.trace("key option " + option)
            testHook.trace("key at option " + option + " " + Date.now())
        }
    }

    property Connections panel: Connections {
        target: frontPanel
        function onFrontPanelVariant(variant) { panelState("variant=" + variant) }
    }

    property Connections charge: Connections {
        target: battery
        function onValueTextChanged() {
            testHook.trace("battery value=" + battery.valueText + " status=" + battery.status
                           + " voltage=" + battery.batteryVoltage)
        }
        function onSignalShutDownDevice() { testHook.trace("battery shutdown requested") }
    }

    property Connections popUps: Connections {
        target: popUpManager
        function onMessageChanged() {
            if (!popUpManager.message)
                return
            testHook.trace("popup " + popUpManager.type + " confirm=" + popUpManager.confirmation
                           + " " + popUpManager.message)
            if (popUpManager.confirmation && popUpManager.message.indexOf("Overcurrent") === 0)
                Qt.callLater(confirm)
        }
    }

    // From the event loop once the pop-up is up: a confirmation inside the change signal would
    // close the pop-up before its own handlers ran.
    function confirm() {
        testHook.trace("popup confirmed " + popUpManager.message)
        popUpManager.pressPopUp = true
    }

    Component.onCompleted: panelState("loaded")
}
