// The data logger armed on INA-1 at a level its simulated signal never reaches, chosen as the
// trigger pages choose it, then started with the start/stop key's slot: it waits. Each pop-up
// and each state of the recording is traced, for the script to unplug the trigger's sensor and
// plug it again.
import QtQuick 2.15
import qov2.enums 1.0
import qov2.qmlcomponents 1.0

QtObject {
    id: driver
    property bool started: false

    property Connections popUps: Connections {
        target: popUpManager
        function onMessageChanged() {
            if (popUpManager.message)
                testHook.trace("popup " + popUpManager.message)
        }
    }
    property Connections measurement: Connections {
        target: measurementHandling
        function onMeasurementStateChanged() {
            testHook.trace("measurement state " + measurementHandling.measurementState)
        }
    }

    property Timer poll: Timer {
        interval: 100
        repeat: true
        running: !driver.started
        onTriggered: {
            if (!testHook.item("swipeViewChannelsView") || testHook.calcInput("INA-1").id === undefined)
                return
            driver.started = true
            measurementHandling.activeMeasurement = MeasurementEnums.DATALOGGER_MEASUREMENT
            dataLogger.triggerEnable = true
            var inputs = Qt.createQmlObject("import qov2.qmlcomponents 1.0; MeasurementDataLoggerTriggerDataModel {}", driver)
            inputs.list = channelsManager
            inputs.dataLoggerSettings = dataLogger
            for (var i = 0; i < inputs.rowCount(); ++i) {
                if (inputs.data(inputs.index(i, 0), 257) === "INA-1")
                    inputs.setData(inputs.index(i, 0), true, 261)
            }
            inputs.confirmChanges()
            dataLogger.triggerLevelText = "590"
            inputs.destroy()
            testHook.trace("armed " + measurementHandling.getTriggerChannelName() + " " + dataLogger.triggerLevelText)
            measurementHandling.measurementButtonPressed()
        }
    }
}
