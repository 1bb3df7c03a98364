// Drives the converter screens of the running program once a converter is plugged: the main
// menu's summary, the list of converter channels, and edits of the channel's name and range
// made on the channel's pages. Saves a grab of each screen into run/screens.
import QtQuick 2.15

QtObject {
    id: driver
    readonly property string folder: "qrc:/qml_src/Menu/VoltageCurrentFrequencyConverter/"
    property int step: 0
    property var loader: null

    function grab(name) {
        testHook.trace("grab " + name + " " + testHook.grab("/run/screens/" + name + ".png"))
    }

    function channel() {
        var c = testHook.calcInput("INA-3")
        return "channel " + c.description + "|" + c.rangeMin + "|" + c.rangeMax + "|" + c.unit
    }

    property var steps: [
        function() {
            // Just plugged: the channel measures as the converter's entry shows it.
            testHook.trace("plugged " + channel())
            loader = testHook.item("loaderQOV")
            loader.source = "qrc:/qml_src/Menu/MenuScreen.qml"
        },
        function() {
            testHook.trace("menu " + testHook.item("entryVadc").subtitle)
            grab("program-vadc-menu")
            testHook.item("entryVadc").clicked()
        },
        function() {
            var list = testHook.item("vadcChannelList")
            testHook.trace("list " + loader.source + " " + list.count + " " + testHook.item("vadcRow0").title)
            grab("program-vadc-channels")
            testHook.item("vadcRow0").clicked()
        },
        function() {
            testHook.trace("page " + loader.source + " " + vadcManager.selectedVADCChannel)
            testHook.item("nameRow").committed("Kessel")
        },
        function() {
            grab("program-vadc-channel")
            testHook.item("rangeRow").clicked()
        },
        function() {
            testHook.item("maxRow").committed("10")
            // Typed with the decimal mark of the program's language.
            testHook.item("minRow").committed("-2" + languageUpdateList.decimalMark + "5")
        },
        function() {
            grab("program-vadc-range")
            testHook.trace(channel())
            testHook.trace("done")
        }
    ]

    property Timer timer: Timer {
        interval: 300
        repeat: true
        running: true
        onTriggered: {
            // Starts once the converter's channel is present.
            if (driver.step === 0 && vadcManager.vadcChannelsAvailable === "")
                return
            if (driver.step >= driver.steps.length) {
                running = false
                return
            }
            driver.steps[driver.step++]()
        }
    }
}
