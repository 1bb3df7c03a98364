// Drives the running program's calculated-channel screens as a person would: from the main
// menu into the CALC screens, Subtraction for CALC-1 with INA-4 and INA-1 chosen by taps, back
// with F2. Grabs go to run/screens under the device root; the state of CALC-1 is traced twice
// a second ("calc enable=... input1=... formula=...").
import QtQuick 2.15
import qov2.qmlcomponents 1.0

QtObject {
    id: driver
    readonly property string folder: "/run/screens"
    readonly property string calcFolder: "qrc:/qml_src/Menu/CalcChannels/"
    property int step: 0
    property var loader: null
    property var live: null

    function grab(name) {
        testHook.trace("grab " + name + " " + testHook.grab(folder + "/" + name + ".png"))
    }

    function tap(name) {
        var item = testHook.item(name)
        var done = item !== null && testHook.tap(item)
        testHook.trace("tap " + name + " " + done)
        return done
    }

    // Taps the row of the input list that shows this channel; false while it is not listed.
    function tapChannel(channel) {
        for (var i = 0; i < 12; ++i) {
            var row = testHook.item("channelRow" + i)
            if (row && row.title === channel)
                return tap("channelRow" + i)
        }
        return false
    }

    function at(page) {
        return loader.source.toString() === calcFolder + page
    }

    // Each step returns false to be tried again on the next tick.
    property var steps: [
        function() {
            loader = testHook.item("loaderQOV")
            return loader !== null && testHook.calcInput("INA-4").id !== undefined
                && testHook.calcInput("INA-1").id !== undefined
        },
        function() { loader.source = "qrc:/qml_src/Menu/MenuScreen.qml"; return true },
        function() { return tap("entryCalc") },
        function() { grab("program-calc-overview"); return at("MenuCALCChannels.qml") && tap("calcRow1") },
        function() { return at("MenuCALCChannelsCALC1Configuration.qml") && tap("formulaRow") },
        function() { return at("MenuCALCChannelsCALC1SelectFormula.qml") && tap("formula0") },
        function() { return at("MenuCALCChannelsCALC1Configuration.qml") && tap("inputRow1") },
        function() { return at("MenuCALCChannelsCALC1SelectChannel1.qml") && tapChannel("INA-4") },
        function() { keyPads.onF2Pressed(); return true },
        function() { return at("MenuCALCChannelsCALC1Configuration.qml") && tap("inputRow2") },
        function() { return at("MenuCALCChannelsCALC1SelectChannel2.qml") && tapChannel("INA-1") },
        function() { grab("program-calc-select-input"); keyPads.onF2Pressed(); return true },
        function() { grab("program-calc-configuration"); keyPads.onF2Pressed(); return true },
        function() {
            if (!at("MenuCALCChannels.qml"))
                return false
            grab("program-calc-overview-on")
            // CALC-1's live value as the channel views read it.
            live = Qt.createQmlObject(
                "import QtQuick 2.15; import qov2.qmlcomponents 1.0; Rectangle { x: 0; y: 89; width: 711; height: 391; color: '#e9eaec';"
                + " ListView { anchors.fill: parent; anchors.margins: 12; model: ChannelsDataModel { list: channelsManager }"
                + " delegate: Text { height: 35; font.pixelSize: 26; color: name === 'CALC-1' ? '#d12b43' : 'black';"
                + " text: name + '  ' + description + '  ' + instantValue + ' ' + unit } } }",
                loader.parent)
            return true
        },
        function() {
            grab("program-calc-live")
            live.destroy()
            // Where the channel views are built, F1 shows CALC-1 among them.
            keyPads.onF1Pressed()
            return true
        },
        function() {
            if (loader.source.toString().indexOf("ChannelsView") >= 0)
                grab("program-calc-tile-view")
            testHook.trace("screens done")
            return true
        }
    ]

    property Timer timer: Timer {
        interval: 300
        repeat: true
        running: true
        onTriggered: {
            if (driver.step < driver.steps.length && driver.steps[driver.step]())
                driver.step++
        }
    }

    property Timer state: Timer {
        interval: 500
        repeat: true
        running: true
        onTriggered: testHook.trace("calc enable=" + calculationChannels.calculationChannel1Enable
                                    + " input1=" + calculationChannels.calculationChannel1SelectedChannelInput1
                                    + " input2=" + calculationChannels.calculationChannel1SelectedChannelInput2
                                    + " formula=" + calculationChannels.calculationChannel1FormulaString)
    }
}
