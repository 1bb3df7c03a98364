// Two starts on one device root. The first (no default template yet) sets AUX1 to 4 ... 20 mA
// temperature and CALC-1 to INA-4 - INA-3 as their screens do and reports both; the power key
// then powers off. The second waits for the start-up question, reports it, and after F4 reports
// AUX1 and CALC-1 again. Each step is traced.
import QtQuick 2.15
import qov2.qmlcomponents 1.0

QtObject {
    id: driver
    property int step: 0
    // Set by the test for the second start.
    property bool restart: @RESTART@
    property var inputs: null

    function has(name) { return testHook.calcInput(name).id !== undefined }
    function describe(name) {
        var c = testHook.calcInput(name)
        return [c.description, c.quantity, c.rangeMin, c.rangeMax, c.unit].join("|")
    }
    function report() {
        testHook.trace("aux " + [analogAuxManager.AUX1Name, analogAuxManager.AUX1Unit,
                                 analogAuxManager.AUX1InputSignal, analogAuxManager.AUX1MinRange,
                                 analogAuxManager.AUX1MaxRange, describe("AUX-1")].join(";"))
        testHook.trace("calc " + [calculationChannels.calculationChannel1Formula,
                                  calculationChannels.calculationChannel1SelectedChannelInput1,
                                  calculationChannels.calculationChannel1SelectedChannelInput2,
                                  describe("CALC-1")].join(";"))
        testHook.trace("channels " + testHook.channelList().join(";"))
    }
    // Binds the channel of that name to an input of CALC-1 as the input list does.
    function bind(slot, name) {
        calculationChannels.setSelectedCalculationChannel(0)
        calculationChannels.setSelectedChannelInCalculationChannel(slot)
        inputs.calculationChannelsGui = calculationChannels
        inputs.list = channelsManager
        for (var i = 0; i < inputs.rowCount(); ++i) {
            if (inputs.data(inputs.index(i, 0), 0) === name)
                return inputs.setData(inputs.index(i, 0), true, 4)
        }
        return false
    }

    property var first: [
        function() {
            if (!testHook.item("swipeViewChannelsView") || !has("INA-3") || !has("INA-4"))
                return false
            analogAuxManager.AUX1Name = "Oel"
            analogAuxManager.AUX1Unit = 3
            analogAuxManager.AUX1InputSignal = 1
            analogAuxManager.AUX1MinRange = "-20"
            analogAuxManager.AUX1MaxRange = "150"
            analogAuxManager.AUX1Enable = true
            return true
        },
        function() {
            if (!has("AUX-1"))
                return false
            inputs = Qt.createQmlObject("import qov2.qmlcomponents 1.0; CalculationChannelsChannelInputDataModel {}", driver)
            calculationChannels.calculationChannel1Formula = 0
            testHook.trace("bound " + bind(0, "INA-4") + " " + bind(1, "INA-3"))
            calculationChannels.calculationChannel1Enable = true
            return true
        },
        function() {
            if (!has("CALC-1"))
                return false
            report()
            testHook.trace("ready for power-off")
            return true
        }
    ]

    property var second: [
        function() {
            if (!testHook.item("loadedStandardTemplatePage"))
                return false
            testHook.trace("grab program-startup-question " + testHook.grab("/run/screens/program-startup-question.png"))
            testHook.trace("question " + testHook.item("questionText").text)
            testHook.trace("ready for F4")
            return true
        },
        function() {
            // The sensors the calculation reads may come after it on a busy machine.
            if (testHook.item("loadedStandardTemplatePage") || !has("AUX-1") || !has("CALC-1")
                    || !has("INA-3") || !has("INA-4"))
                return false
            report()
            return true
        }
    ]

    property Timer poll: Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: {
            var steps = driver.restart ? driver.second : driver.first
            if (driver.step < steps.length && steps[driver.step]())
                driver.step++
        }
    }
}
