// Sets up CALC-1 = INA-4 + INA-3, records onto the stick a start/stop recording (every channel
// past 1,000 points) and a data logger of 10 ms with ring memory of 10 s that went round, then
// exports both as CSV with a decimal point through the stick's selection. Each step is traced;
// "reader done" names both recordings.
import QtQuick 2.15
import qov2.enums 1.0

QtObject {
    id: driver
    property int step: 0
    property var saved: []
    property int lastSeconds: 0
    property int laps: 0

    property Connections csv: Connections {
        target: measurementToCsvHandler
        function onExportFinished(written, failed) {
            testHook.trace("reader exported written=" + written + " failed=" + failed);
            testHook.trace("reader done " + driver.saved.join(" "));
        }
    }

    function has(name) { return testHook.calcInput(name).id !== undefined }
    // The recording stopped and saved under the recommended name.
    function stopAndSave() {
        measurementHandling.measurementButtonPressed();
        var name = measurementHandling.measurementName;
        if (measurementHandling.checkMeasurementPosbile())
            measurementHandling.confirmMeasurementSave();
        saved.push(name);
        testHook.trace("reader saved " + name);
    }
    function seconds(text) {
        var parts = text.split(":");
        return parts.length === 3 ? (Number(parts[0]) * 60 + Number(parts[1])) * 60 + Number(parts[2]) : 0;
    }

    property var steps: [
        function() {
            if (!usbManager.usbConnected || !has("INA-4") || !has("INA-3"))
                return false;
            var a = testHook.calcInput("INA-4");
            var b = testHook.calcInput("INA-3");
            var record = testHook.calcChannelRecord({
                sensorType: 7,
                sensorHandle: 512,
                name: "CALC-1",
                formulaType: CalculationChannelEnums.Addition,
                formula: "CH1+CH2",
                formulaString: "Ch1 + Ch2",
                formulaDescription: "Addition",
                usedInputs: [true, true, false],
                inputs: [a, b],
                inputAssigned: [true, true],
                minRange: a.rangeMin + b.rangeMin,
                maxRange: a.rangeMax + b.rangeMax,
                minSamplingPeriod: Math.min(a.samplingPeriod, b.samplingPeriod),
                quantity: a.quantity,
                enable: true,
                IOEnable: true,
                multiplicityFactor: NaN
            });
            calculationChannels.addCalculationChannel(record, false);
            testHook.trace("reader created CALC-1");
            return true;
        },
        function() {
            if (!has("CALC-1") || popUpManager.showMessage)
                return false;
            measurementHandling.activeMeasurement = MeasurementEnums.STARTSTOP_MEASUREMENT;
            measurementHandling.measurementButtonPressed();
            testHook.trace("reader start/stop started");
            return true;
        },
        function() {
            // Stopped once every channel holds more than 1,000 points, however slowly the
            // simulated sensors deliver on a loaded machine.
            if (testHook.recordedPoints() <= 1000)
                return false;
            stopAndSave();
            return true;
        },
        function() {
            // The user sets the data logger once the recording is stored and the settings free.
            if (usbMeasurementFileManager.numberOfMeasurements !== 1 || measurementHandling.configurationHeld
                    || popUpManager.showMessage)
                return false;
            measurementHandling.activeMeasurement = MeasurementEnums.DATALOGGER_MEASUREMENT;
            dataLogger.triggerEnable = false;
            dataLogger.autoRepeat = false;
            dataLogger.storageRate = MeasurementEnums.STORAGE_RATE_10ms;
            dataLogger.storageTime = MeasurementEnums.STORAGE_TIME_10s;
            dataLogger.ringBuffer = true;
            testHook.trace("reader data logger set rate=" + dataLogger.storageRate + " time=" + dataLogger.storageTime
                           + " ring=" + dataLogger.ringBuffer + " method=" + measurementHandling.activeMeasurement);
            measurementHandling.measurementButtonPressed();
            testHook.trace("reader data logger started");
            return true;
        },
        function() {
            // The ring keeps the last 10 s, and its time shown counts within them: once it
            // began again and reached 2 s, the ring went round.
            var now = seconds(measurementHandling.recordingTime);
            if (now < driver.lastSeconds) {
                driver.laps++;
                testHook.trace("reader data logger went round");
            }
            driver.lastSeconds = now;
            if (driver.laps < 1 || now < 2)
                return false;
            stopAndSave();
            return true;
        },
        function() {
            if (usbMeasurementFileManager.numberOfMeasurements !== 2)
                return false;
            csvFormatHandling.csvFormat = 1;
            usbMeasurementFileManager.setSelectAllMeasurements(true);
            measurementToCsvHandler.handleSaveMeasurementsToCsv();
            testHook.trace("reader export started running=" + measurementToCsvHandler.exportRunning);
            return true;
        }
    ]

    property Timer poll: Timer {
        interval: 200
        repeat: true
        running: true
        onTriggered: {
            try {
                if (driver.step < driver.steps.length && driver.steps[driver.step]())
                    driver.step++;
            } catch (e) {
                testHook.trace("reader error " + e);
                running = false;
            }
        }
    }
}
