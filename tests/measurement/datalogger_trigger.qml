// Arms a data-logger recording with trigger and pre-trigger on the first INA channel of the
// simulated sensors, once for the rising and once for the falling slope, the way the
// configuration screens and the start/stop key do; each recording ends by itself and is saved
// from the save screen's request. Reports what the test reads back.
import QtQuick 2.15
import qov2.enums 1.0
import qov2.qmlcomponents 1.0

QtObject {
    id: root
    property int phase: 0 // 0 wait for the channel, 1 armed, 2 running, 3 saving
    property int run: 0
    property var slopes: [MeasurementEnums.RISING_EDGE, MeasurementEnums.FALLING_EDGE]
    property var names: ["TRIG_RISE", "TRIG_FALL"]
    property string channel: ""

    // Given the channel list once the sensors are there, as the trigger-input screen is when it
    // opens.
    property MeasurementDataLoggerTriggerDataModel triggers: MeasurementDataLoggerTriggerDataModel {
        dataLoggerSettings: dataLogger
    }

    function chooseChannel() {
        for (var i = 0; i < triggers.rowCount(); ++i) {
            var name = triggers.data(triggers.index(i, 0), Qt.UserRole + 1);
            if (String(name).indexOf("INA-") === 0) {
                triggers.setData(triggers.index(i, 0), true, Qt.UserRole + 5);
                triggers.confirmChanges();
                return name;
            }
        }
        return "";
    }

    function arm() {
        var input = testHook.calcInput(channel);
        // Inside the slow wave the simulated sensors draw on this input: both slopes cross it.
        var level = input.rangeMin + 0.425 * (input.rangeMax - input.rangeMin);
        var text = level.toFixed(4);
        dataLogger.triggerLevelText = text;
        dataLogger.triggerSlope = slopes[run];
        measurementHandling.measurementButtonPressed();
        testHook.trace("trigger armed slope=" + slopes[run] + " channel=" + channel
                       + " level=" + text + " state=" + measurementHandling.measurementState
                       + " min=" + input.rangeMin + " max=" + input.rangeMax);
        phase = 1;
    }

    property Connections control: Connections {
        target: measurementHandling
        function onMeasurementStateChanged() {
            if (root.phase === 1 && measurementHandling.measurementState === MeasurementEnums.RUNNING) {
                testHook.trace("trigger running slope=" + root.slopes[root.run]
                               + " time=" + measurementHandling.recordingTime);
                root.phase = 2;
            }
        }
        function onLoadMeasurementSaveScreen() {
            if (root.phase !== 2)
                return;
            measurementHandling.measurementName = root.names[root.run];
            measurementHandling.confirmMeasurementSave();
            root.phase = 3;
        }
    }

    property Timer poll: Timer {
        interval: 200
        repeat: true
        running: true
        onTriggered: {
            if (root.phase === 0) {
                if (!testHook.calcInput("INA-4").id)
                    return;
                root.triggers.list = channelsManager;
                measurementHandling.activeMeasurement = MeasurementEnums.DATALOGGER_MEASUREMENT;
                dataLogger.storageRate = MeasurementEnums.STORAGE_RATE_100ms;
                dataLogger.storageTime = MeasurementEnums.STORAGE_TIME_10s;
                dataLogger.triggerEnable = true;
                dataLogger.ringBuffer = false;
                dataLogger.autoRepeat = false;
                dataLogger.preTriggerTime = MeasurementEnums.PRETRIGGER_5s;
                root.channel = root.chooseChannel();
                root.arm();
            } else if (root.phase === 3) {
                var d = testHook.describeMeasurement("/mnt/mntuser/data/Measurements/" + root.names[root.run] + ".dwco");
                if (d === "unreadable" || measurementHandling.measurementState !== MeasurementEnums.NOT_RUNNING)
                    return;
                testHook.trace("trigger saved slope=" + root.slopes[root.run] + " name=" + root.names[root.run] + " " + d);
                if (++root.run < root.slopes.length) {
                    root.arm();
                } else {
                    root.phase = 4;
                    running = false;
                }
            }
        }
    }
}
