// Sets up AUX-1 and CALC-1 = INA-4 + INA-3 as their configuration screens do, then waits for F4
// to open the four-tile view's options, touches "Vorlage speichern", waits for F4 on the save
// screen, reports the view it returned to and powers off. Each step is traced.
import QtQuick 2.15
import qov2.enums 1.0

QtObject {
    id: driver
    property int step: 0

    function find(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        var children = item.children || []
        for (var i = 0; i < children.length; ++i) {
            var found = find(children[i], name)
            if (found)
                return found
        }
        return null
    }
    function fourTile() { return find(testHook.item("swipeViewChannelsView"), "fourTileView") }

    property var steps: [
        function() {
            if (!fourTile() || !testHook.calcInput("INA-4").id || !testHook.calcInput("INA-3").id)
                return false
            analogAuxManager.AUX1Enable = true
            return true
        },
        function() {
            if (!testHook.calcInput("AUX-1").id)
                return false
            var a = testHook.calcInput("INA-4")
            var b = testHook.calcInput("INA-3")
            calculationChannels.addCalculationChannel(testHook.calcChannelRecord({
                sensorType: 7, sensorHandle: 512, name: "CALC-1",
                formulaType: CalculationChannelEnums.Addition, formula: "CH1+CH2",
                formulaString: "Ch1 + Ch2", formulaDescription: "Addition",
                usedInputs: [true, true, false], inputs: [a, b], inputAssigned: [true, true],
                minRange: a.rangeMin + b.rangeMin, maxRange: a.rangeMax + b.rangeMax,
                minSamplingPeriod: Math.min(a.samplingPeriod, b.samplingPeriod),
                quantity: a.quantity, enable: true, IOEnable: true, multiplicityFactor: NaN
            }), false)
            return true
        },
        function() {
            if (!testHook.calcInput("CALC-1").id)
                return false
            testHook.trace("setup aux1signal=" + analogAuxManager.AUX1InputSignal
                           + " channels=" + channelsManager.getAllChannelsListSize())
            testHook.trace("ready for F4")
            return true
        },
        function() {
            var options = find(fourTile(), "optionsList")
            if (!options || !options.visible)
                return false
            testHook.trace("grab options " + testHook.grab("/run/screens/program-save-template-option.png"))
            testHook.trace("save entry tapped " + testHook.tap(find(options, "optionSaveTemplate")))
            return true
        },
        function() {
            var page = testHook.item("saveTemplatePage")
            if (!page)
                return false
            testHook.trace("grab screen " + testHook.grab("/run/screens/program-save-template.png"))
            testHook.trace("save screen name=" + handleSaveTemplate.recomandationTemplateName)
            return true
        },
        function() {
            if (testHook.item("saveTemplatePage") || !fourTile())
                return false
            testHook.trace("back in views comment=[" + handleSaveTemplate.templateComment + "]")
            return true
        },
        function() {
            // Power-off with the charger: the default template is saved and the program ends.
            systemStateManager.shutDownDevice(true)
            return true
        }
    ]

    property Timer poll: Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: {
            if (driver.step < driver.steps.length && driver.steps[driver.step]())
                driver.step++
        }
    }
}
