// Follows the start-up question around a PC's online measurement: each screen the main loader
// shows, the online mode, whether the question is open, the pop-ups, and AUX-1's name and switch
// (what the last configuration restores). Once the PC's online measurement has taken the screen,
// asks for the question as the end of a sensor detection does, and for the way home, and reports
// what the content loader did and the screen then shown.
import QtQuick 2.15
import "qrc:/qml_src/Components/Shell.js" as Shell

QtObject {
    property string aux: ""
    property bool asked: false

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
            var loader = testHook.item("loaderQOV")
            if (!asked && measurementHandling.onlineMode && loader && loader.item
                    && loader.item.objectName === "swipeViewChannelsView") {
                asked = true
                var question = Shell.navigate(loader, Shell.standardTemplate)
                var home = Shell.navigate(loader, Shell.channelViews)
                testHook.trace("asked question=" + question + " home=" + home + " page="
                               + (loader.item ? loader.item.objectName : ""))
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
