// Starts a start/stop recording of the INA-4 sensor alone; the test plugs a CAN sensor once it
// runs. When the plugged channel has joined the channel list, every channel of the recording
// holds values and the recording has run two more seconds of its own time, stops and saves, then
// opens the recording in the viewer and reports every channel the file lists with the number of
// its values.
import QtQuick 2.15

QtObject {
    id: script
    property int phase: 0
    property string savedName: ""
    property string joinedAt: ""
    readonly property string folder: "/mnt/mntuser/data/Measurements/"

    function listed(name) {
        var all = testHook.channelList();
        for (var i = 0; i < all.length; ++i) {
            if (all[i].split("|")[0] === name)
                return all[i].split("|")[4] === "listed";
        }
        return false;
    }
    function seconds(time) {
        var f = time.split(":");
        return f.length === 3 ? (+f[0]) * 3600 + (+f[1]) * 60 + (+f[2]) : -1;
    }

    property Connections viewer: Connections {
        target: measurementLoadDataList
        function onMeasurementsDataLoadedFinsihed() {
            var model = Qt.createQmlObject("import qov2.qmlcomponents 1.0; MeasurementLoadDataModel {}", script);
            model.list = measurementLoadDataList;
            var indexes = measurementLoadDataList.channelIndexes();
            testHook.trace("late viewer channels=" + indexes.length + " rows=" + model.rowCount());
            for (var i = 0; i < indexes.length; ++i) {
                testHook.trace("late channel " + indexes[i] + " " + model.data(model.index(i, 0), 257)
                               + " values=" + measurementLoadDataList.channelValues(indexes[i]).length);
            }
            testHook.trace("late done");
        }
        function onMeasurementCorupted() { testHook.trace("late damaged") }
    }
    property Timer poll: Timer {
        interval: 200
        repeat: true
        running: true
        onTriggered: {
            if (phase === 0) {
                // Both channels of the INA-4 sensor are there.
                if (!testHook.calcInput("INA-4").id || !testHook.calcInput("INA-4T").id)
                    return;
                measurementHandling.measurementButtonPressed();
                testHook.trace("late started state=" + measurementHandling.measurementState
                               + " channels=" + testHook.channelList().length);
                phase = 1;
            } else if (phase === 1) {
                if (!listed("CAN-4"))
                    return;
                joinedAt = measurementHandling.recordingTime;
                testHook.trace("late joined at " + joinedAt + " state=" + measurementHandling.measurementState);
                phase = 2;
            } else if (phase === 2) {
                if (seconds(measurementHandling.recordingTime) < seconds(joinedAt) + 2
                        || testHook.recordedPoints() < 1)
                    return;
                measurementHandling.measurementButtonPressed();
                savedName = measurementHandling.measurementName;
                if (measurementHandling.checkMeasurementPosbile())
                    measurementHandling.confirmMeasurementSave();
                testHook.trace("late stopped " + savedName);
                phase = 3;
            } else if (phase === 3) {
                var d = testHook.describeMeasurement(folder + savedName + ".dwco");
                if (d === "unreadable")
                    return;
                testHook.trace("late saved " + savedName + " " + d);
                measurementLoadDataList.loadMeasurementDataFromFile(folder, savedName);
                phase = 4;
                running = false;
            }
        }
    }
}
