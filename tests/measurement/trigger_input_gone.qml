// The data logger's trigger on AUX-1 at 45 bar, chosen as the trigger pages choose it; the input
// is then switched off as its page's switch writes it. Then the trigger on INA-4 at 20, for the
// script to unplug its sensor through the control socket. Each pop-up and step is traced.
import QtQuick 2.15
import qov2.enums 1.0
import qov2.qmlcomponents 1.0

QtObject {
    id: driver
    property int step: 0

    function has(name) { return testHook.calcInput(name).id !== undefined }
    function choose(name, level) {
        measurementHandling.activeMeasurement = MeasurementEnums.DATALOGGER_MEASUREMENT
        dataLogger.triggerEnable = true
        // Chosen on the trigger-input page: the row marked, then back.
        var inputs = Qt.createQmlObject("import qov2.qmlcomponents 1.0; MeasurementDataLoggerTriggerDataModel {}", driver)
        inputs.list = channelsManager
        inputs.dataLoggerSettings = dataLogger
        for (var i = 0; i < inputs.rowCount(); ++i) {
            if (inputs.data(inputs.index(i, 0), 257) === name)
                inputs.setData(inputs.index(i, 0), true, 261)
        }
        inputs.confirmChanges()
        dataLogger.triggerLevelText = level
        inputs.destroy()
        testHook.trace("armed " + measurementHandling.getTriggerChannelName() + " " + dataLogger.triggerLevelText)
    }

    property var steps: [
        function() {
            if (!testHook.item("swipeViewChannelsView") || !has("INA-4"))
                return false
            analogAuxManager.AUX1Unit = 2
            analogAuxManager.AUX1MinRange = "0"
            analogAuxManager.AUX1MaxRange = "100"
            analogAuxManager.AUX1Enable = true
            return true
        },
        function() {
            if (!has("AUX-1"))
                return false
            choose("AUX-1", "45")
            analogAuxManager.AUX1Enable = false
            return true
        },
        function() {
            if (has("AUX-1"))
                return false
            choose("INA-4", "20")
            return true
        }
    ]

    property Connections popUps: Connections {
        target: popUpManager
        function onMessageChanged() {
            if (popUpManager.message)
                testHook.trace("popup " + popUpManager.message)
        }
    }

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
