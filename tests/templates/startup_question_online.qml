// Follows the start-up question around a PC's online measurement: each screen the main loader
// shows, the online mode, whether the question is open, the pop-ups, and AUX-1's name and switch
// (what the last configuration restores).
import QtQuick 2.15

QtObject {
    property string aux: ""

    function page() {
        var item = testHook.item("loaderQOV").item
        testHook.trace("page " + (item ? item.objectName : ""))
    }

    property Timer poll: Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: {
            if (!pages.target && testHook.item("loaderQOV")) {
                pages.target = testHook.item("loaderQOV")
                page()
            }
            var now = analogAuxManager.AUX1Name + " " + analogAuxManager.AUX1Enable
            if (now !== aux) {
                aux = now
                testHook.trace("aux " + now)
            }
        }
    }
    property Connections pages: Connections {
        target: null
        ignoreUnknownSignals: true
        function onItemChanged() { page() }
    }
    property Connections measurement: Connections {
        target: measurementHandling
        function onOnlineModeChanged() { testHook.trace("online " + measurementHandling.onlineMode) }
    }
    property Connections question: Connections {
        target: defaultTemplate
        function onQuestionOpenChanged() { testHook.trace("question open " + defaultTemplate.questionOpen) }
    }
    property Connections popUps: Connections {
        target: popUpManager
        function onMessageChanged() { testHook.trace("popup " + popUpManager.type + "|" + popUpManager.message) }
    }
}
