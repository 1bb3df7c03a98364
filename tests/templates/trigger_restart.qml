// Two starts on one device root. The first sets AUX1 to 0 ... 100 bar, chooses the data logger
// with its trigger on @TRIGGER@ at 45 as the trigger pages do and reports the trigger; the program
// is then ended. The second waits for the start-up question and, after F4, for the channel,
// then reports the trigger again. Each step is traced.
import QtQuick 2.15
import qov2.enums 1.0
import qov2.qmlcomponents 1.0

QtObject {
    id: driver
    property int step: 0
    property bool restart: @RESTART@
    readonly property string trigger: "@TRIGGER@"

    function has(name) { return testHook.calcInput(name).id !== undefined }
    function report() {
        testHook.trace("trigger " + [measurementHandling.getTriggerChannelName(), dataLogger.triggerInformation,
                                     dataLogger.triggerLevelText, dataLogger.triggerUnit,
                                     dataLogger.triggerLevelSet].join("|"))
    }

    property var first: [
        function() {
            if (!testHook.item("swipeViewChannelsView") || !has("INA-4"))
                return false
            analogAuxManager.AUX1Name = "Tank"
            analogAuxManager.AUX1Unit = 2
            analogAuxManager.AUX1InputSignal = 1
            analogAuxManager.AUX1MinRange = "0"
            analogAuxManager.AUX1MaxRange = "100"
            analogAuxManager.AUX1Enable = true
            return true
        },
        function() {
            if (!has("AUX-1"))
                return false
            measurementHandling.activeMeasurement = MeasurementEnums.DATALOGGER_MEASUREMENT
            dataLogger.triggerEnable = true
            // Chosen on the trigger-input page: the row marked, then back.
            var inputs = Qt.createQmlObject("import qov2.qmlcomponents 1.0; MeasurementDataLoggerTriggerDataModel {}", driver)
            inputs.list = channelsManager
            inputs.dataLoggerSettings = dataLogger
            for (var i = 0; i < inputs.rowCount(); ++i) {
                if (inputs.data(inputs.index(i, 0), 257) === driver.trigger)
                    inputs.setData(inputs.index(i, 0), true, 261)
            }
            inputs.confirmChanges()
            dataLogger.triggerLevelText = "45"
            inputs.destroy()
            report()
            testHook.trace("ready for the end")
            return true
        }
    ]

    property var second: [
        function() {
            if (!testHook.item("loadedStandardTemplatePage"))
                return false
            testHook.trace("ready for F4")
            return true
        },
        function() {
            // The AUX channel comes once the co-processor has set its input up again.
            if (testHook.item("loadedStandardTemplatePage") || !has(driver.trigger))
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
