// Arms data-logger recordings with trigger and pre-trigger on the simulated sensors, the way the
// configuration screens and the start/stop key do: on the pressure channel of INA-4 for the
// rising and the falling slope in bar and the rising slope in psi, on the temperature channel of
// INA-3 in degrees Fahrenheit and Celsius; last once more on INA-3 in degrees Fahrenheit without
// pre-trigger, storing every millisecond. The level is typed in the unit the channel shows. Each
// recording ends by itself and is saved from the save screen's request; the next is armed once
// the configuration is let go. Reports what the test reads back.
import QtQuick 2.15
import qov2.enums 1.0
import qov2.qmlcomponents 1.0

QtObject {
    id: root
    property int phase: 0 // 0 wait for the channel, 1 armed, 2 running, 3 saving
    property int run: 0
    property var slopes: [MeasurementEnums.RISING_EDGE, MeasurementEnums.FALLING_EDGE,
        MeasurementEnums.RISING_EDGE, MeasurementEnums.RISING_EDGE, MeasurementEnums.FALLING_EDGE,
        MeasurementEnums.RISING_EDGE]
    property var names: ["TRIG_RISE", "TRIG_FALL", "TRIG_PSI", "TRIG_DEGF", "TRIG_DEGC", "TRIG_NOPRE"]
    property var channels: ["INA-4", "INA-4", "INA-4", "INA-3T", "INA-3T", "INA-3T"]
    // Global unit per run: pressure (0 bar, 3 psi) or temperature (0 degC, 1 degF).
    property var units: [["pressure", 0], ["pressure", 0], ["pressure", 3], ["temperature", 1],
        ["temperature", 0], ["temperature", 1]]
    property var pretriggers: [MeasurementEnums.PRETRIGGER_5s, MeasurementEnums.PRETRIGGER_5s,
        MeasurementEnums.PRETRIGGER_5s, MeasurementEnums.PRETRIGGER_5s, MeasurementEnums.PRETRIGGER_5s,
        MeasurementEnums.PRETRIGGER_OFF]
    property var rates: [MeasurementEnums.STORAGE_RATE_100ms, MeasurementEnums.STORAGE_RATE_100ms,
        MeasurementEnums.STORAGE_RATE_100ms, MeasurementEnums.STORAGE_RATE_100ms,
        MeasurementEnums.STORAGE_RATE_100ms, MeasurementEnums.STORAGE_RATE_1ms]
    property string channel: ""
    property real confirmedAt: 0
    property int heldTraced: -1
    property bool saveEnded: false

    // Given the channel list once the sensors are there, as the trigger-input screen is when it
    // opens.
    property MeasurementDataLoggerTriggerDataModel triggers: MeasurementDataLoggerTriggerDataModel {
        dataLoggerSettings: dataLogger
    }

    function chooseChannel(wanted) {
        // The list as the trigger-input screen shows it when it opens.
        triggers.list = null;
        triggers.list = channelsManager;
        for (var i = 0; i < triggers.rowCount(); ++i) {
            var name = triggers.data(triggers.index(i, 0), Qt.UserRole + 1);
            if (String(name) === wanted) {
                triggers.setData(triggers.index(i, 0), true, Qt.UserRole + 5);
                triggers.confirmChanges();
                return name;
            }
        }
        return "";
    }

    // A value in the sensor's unit as the channel shows it.
    function shown(value) {
        var unit = units[run];
        if (unit[0] === "pressure" && unit[1] === 3)
            return value * 14.503773773020923;
        if (unit[0] === "temperature" && unit[1] === 1)
            return value * 1.8 + 32;
        return value;
    }

    function arm() {
        unitsHandling[units[run][0]] = units[run][1];
        // The level of the run before, on the same channel, now in the unit switched to.
        testHook.trace("trigger switched name=" + names[run] + " level=" + dataLogger.triggerLevelText
                       + " unit=" + dataLogger.triggerUnit);
        channel = chooseChannel(channels[run]);
        var input = testHook.calcInput(channel);
        // Inside the slow wave the simulated sensors draw on this input: both slopes cross it.
        var level = input.rangeMin + 0.425 * (input.rangeMax - input.rangeMin);
        var text = shown(level).toFixed(4);
        dataLogger.storageRate = rates[run];
        dataLogger.storageTime = MeasurementEnums.STORAGE_TIME_10s;
        dataLogger.preTriggerTime = pretriggers[run];
        dataLogger.triggerLevelText = text;
        dataLogger.triggerSlope = slopes[run];
        measurementHandling.measurementButtonPressed();
        testHook.trace("trigger armed name=" + names[run] + " slope=" + slopes[run] + " channel=" + channel
                       + " level=" + text + " unit=" + dataLogger.triggerUnit
                       + " state=" + measurementHandling.measurementState
                       + " min=" + input.rangeMin + " max=" + input.rangeMax);
        phase = 1;
    }

    property Connections control: Connections {
        target: measurementHandling
        function onMeasurementStateChanged() {
            if (root.phase === 1 && measurementHandling.measurementState === MeasurementEnums.RUNNING) {
                testHook.trace("trigger running name=" + root.names[root.run]
                               + " time=" + measurementHandling.recordingTime);
                root.phase = 2;
            }
        }
        function onLoadMeasurementSaveScreen() {
            if (root.phase !== 2)
                return;
            measurementHandling.measurementName = root.names[root.run];
            root.confirmedAt = Date.now();
            root.saveEnded = false;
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
                if (!testHook.calcInput("INA-4").id || !testHook.calcInput("INA-3T").id)
                    return;
                measurementHandling.activeMeasurement = MeasurementEnums.DATALOGGER_MEASUREMENT;
                dataLogger.triggerEnable = true;
                dataLogger.ringBuffer = false;
                dataLogger.autoRepeat = false;
                root.arm();
            } else if (root.phase === 3) {
                root.armNext();
            }
        }
    }

    // The next run once the saved recording is readable and the configuration is no longer held
    // (the engine lets go of the recording after its files are written): a setting changed
    // before then is refused, as the user's would be. And once the control has ended the save
    // (its name gone from the info line), as the user sees it: a start between the engine's
    // release and the control's end of the save would meet that end.
    function armNext() {
        if (phase !== 3 || measurementHandling.measurementState !== MeasurementEnums.NOT_RUNNING)
            return;
        var d = testHook.describeMeasurement("/mnt/mntuser/data/Measurements/" + names[run] + ".dwco");
        if (d === "unreadable")
            return;
        if (measurementHandling.configurationHeld) {
            if (heldTraced !== run) {
                heldTraced = run;
                testHook.trace("trigger held name=" + names[run]);
            }
            return;
        }
        if (!saveEnded)
            return;
        testHook.trace("trigger saved name=" + names[run] + " " + d);
        if (++run < slopes.length) {
            arm();
        } else {
            phase = 4;
            poll.running = false;
        }
    }

    property Connections held: Connections {
        target: measurementHandling
        function onConfigurationHeldChanged() {
            // How long the configuration stayed held after the save screen's confirmation.
            if (root.phase === 3 && !measurementHandling.configurationHeld)
                testHook.trace("trigger let go name=" + root.names[root.run] + " afterMs="
                               + (Date.now() - root.confirmedAt));
            root.armNext();
        }
        function onSignalInfoLineremoveMeasurementNameRecomandation() {
            root.saveEnded = true;
            root.armNext();
        }
    }
}
