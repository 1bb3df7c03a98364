// Records the live channels for a few seconds through the recorder and saves the recording, as
// the measurement engine would, once every channel of the recording holds values; reports the
// saved files as read back.
import QtQuick 2.15

QtObject {
    property int phase: 0
    property Timer poll: Timer {
        interval: 200
        repeat: true
        running: true
        onTriggered: {
            if (phase === 0) {
                // Wait for the default sensors.
                if (!testHook.calcInput("INA-4").id || !testHook.calcInput("CAN-1T").id)
                    return;
                testHook.trace("recorder start " + testHook.recorderStart());
                phase = 1;
                stopLater.start();
            } else if (phase === 2) {
                // Every channel is listed; each has its sample blocks once it holds values.
                if (testHook.recordedPoints() < 1)
                    return;
                running = false;
                var ok = testHook.recorderStopAndSave("E2E_REC");
                testHook.trace("recorder saved " + ok + " "
                               + testHook.describeMeasurement("/mnt/mntuser/data/Measurements/E2E_REC.dwco"));
            }
        }
    }
    property Timer stopLater: Timer {
        interval: 3000
        onTriggered: phase = 2
    }
}
