// Runs a start/stop recording through the start/stop key's slot of the measurement control once
// the service has switched AUX-1 on and it records, for the service client to write meanwhile;
// stops and saves when the client says so (the brightness option 2, which the service may write
// meanwhile; the device starts at full brightness, option 4, so the sign is never there before
// the client gives it), and reports each step.
import QtQuick 2.15

QtObject {
    property int phase: 0
    property Timer poll: Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: {
            if (phase === 0) {
                if (!testHook.calcInput("AUX-1").id)
                    return;
                measurementHandling.measurementButtonPressed();
                testHook.trace("held recording started state=" + measurementHandling.measurementState);
                phase = 1;
            } else if (phase === 1) {
                if (backlightManager.backlightBrightnessOption !== 2)
                    return;
                measurementHandling.measurementButtonPressed();
                measurementHandling.confirmMeasurementSave();
                phase = 2;
            } else if (phase === 2) {
                if (measurementHandling.recordingWaitsForSave)
                    return;
                testHook.trace("held recording saved");
                phase = 3;
                running = false;
            }
        }
    }
}
