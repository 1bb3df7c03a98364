// Reports what the screens show of the values the maintenance client writes: the pressure unit
// text, the trigger level text and input row, the on-screen keyboard's layout, and whether the
// AUX-1 and CALC-1 channels exist.
import QtQuick 2.15
import QtQuick.VirtualKeyboard.Settings 2.15

Item {
    property string pressureText: unitsHandling.pressureString
    property string triggerText: dataLogger.triggerLevelText
    property string triggerInput: dataLogger.triggerInformation
    property string keyboardLocale: VirtualKeyboardSettings.locale
    onPressureTextChanged: testHook.trace("pressure " + pressureText)
    onTriggerTextChanged: testHook.trace("trigger level " + triggerText)
    onTriggerInputChanged: testHook.trace("trigger input " + triggerInput)
    onKeyboardLocaleChanged: testHook.trace("keyboard " + keyboardLocale)

    Timer {
        property string last: ""
        interval: 100
        repeat: true
        running: true
        onTriggered: {
            var state = "aux1 " + (testHook.calcInput("AUX-1").name === "AUX-1")
                        + " calc1 " + (testHook.calcInput("CALC-1").name === "CALC-1")
            if (state !== last) {
                last = state
                testHook.trace("channels " + state)
            }
        }
    }
}
