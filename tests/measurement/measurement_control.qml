// Starts a start/stop recording with the start/stop key's slot of the measurement control, lets
// the simulated sensors record for about three seconds, stops and confirms the save; reports the
// saved files as read back.
import QtQuick 2.15

QtObject {
    property int phase: 0
    property string savedName: ""
    property Timer poll: Timer {
        interval: 200
        repeat: true
        running: true
        onTriggered: {
            if (phase === 0) {
                if (!testHook.calcInput("INA-4").id || !testHook.calcInput("CAN-1T").id)
                    return;
                measurementHandling.measurementButtonPressed();
                testHook.trace("control started state=" + measurementHandling.measurementState
                               + " name=" + measurementHandling.measurementName);
                phase = 1;
            } else if (phase === 1) {
                // Three seconds of the recording's own time, however late the machine runs.
                if (measurementHandling.recordingTime >= "000:00:03")
                    stopRecording();
            } else if (phase === 2) {
                var d = testHook.describeMeasurement("/mnt/mntuser/data/Measurements/" + savedName + ".dwco");
                if (d === "unreadable")
                    return;
                testHook.trace("control saved " + savedName + " " + d);
                phase = 3;
                running = false;
            }
        }
    }
    function stopRecording() {
        measurementHandling.measurementButtonPressed();
        testHook.trace("control stopped state=" + measurementHandling.measurementState
                       + " time=" + measurementHandling.recordingTime);
        savedName = measurementHandling.measurementName;
        if (measurementHandling.checkMeasurementPosbile())
            measurementHandling.confirmMeasurementSave();
        phase = 2;
    }
}
