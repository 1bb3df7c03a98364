// Records a second of points with the start/stop key's slot, then opens the recording from the
// file manager as a person does: storage menu, measurements, the entry, the preview and its
// confirm key, the curve view. Grabs the preview and the curve view.
import QtQuick 2.15

QtObject {
    property int phase: 0
    property string savedName: ""
    property int waited: 0
    readonly property var loader: testHook.item("loaderQOV")

    function shown() { return loader ? ("" + loader.source).replace(/.*\//, "") : "" }
    function step(next) { phase = next; waited = 0 }

    property Connections files: Connections {
        target: measurementFileManager
        function onOnLoadMeasurement(path, name) { testHook.trace("viewer load " + path + " " + name) }
    }
    property Timer poll: Timer {
        interval: 250
        repeat: true
        running: true
        onTriggered: {
            waited += 1;
            if (phase === 0) {
                if (!testHook.calcInput("INA-4").id || !testHook.calcInput("CAN-1T").id)
                    return;
                measurementHandling.measurementButtonPressed();
                step(1);
            } else if (phase === 1) {
                // A second of points in every channel, however slowly the sensors deliver.
                if (testHook.recordedPoints() < 1000)
                    return;
                measurementHandling.measurementButtonPressed();
                savedName = measurementHandling.measurementName;
                if (measurementHandling.checkMeasurementPosbile())
                    measurementHandling.confirmMeasurementSave();
                step(2);
            } else if (phase === 2) {
                if (testHook.describeMeasurement("/mnt/mntuser/data/Measurements/" + savedName + ".dwco") === "unreadable")
                    return;
                testHook.trace("viewer recorded " + savedName);
                loader.source = "qrc:/qml_src/Menu/FileManager/MenuFileManagerInternalMemoryAndUSB.qml";
                step(3);
            } else if (phase === 3) {
                var entry = testHook.item("entryMeasurements");
                if (entry && testHook.tap(entry))
                    step(4);
            } else if (phase === 4) {
                // The newest entry: the list holds only this recording on a fresh device root.
                var row = testHook.item("measurementRow0");
                if (row && testHook.tap(row))
                    step(5);
            } else if (phase === 5) {
                if (shown() !== "MenuFileManagerLoadMeasurementPreview.qml"
                    || measurementLoadPreview.MeasurementNumberOfChannels === 0)
                    return;
                testHook.trace("viewer preview channels=" + measurementLoadPreview.MeasurementNumberOfChannels
                               + " method=" + measurementLoadPreview.MeasurementMethod);
                testHook.trace("grab viewer_open_preview " + testHook.grab("/run/screens/viewer_open_preview.png"));
                testHook.tap(testHook.item("confirmKey"));
                step(6);
            } else if (phase === 6) {
                if (waited % 20 === 0)
                    testHook.trace("viewer waiting shown=" + shown() + " loading=" + measurementLoadDataList.measurementIsLoading
                                   + " popup=" + popUpManager.message);
                if (shown() !== "MenuFileManagerLoadMeasurementCurveView.qml")
                    return;
                var strip = testHook.item("stripList");
                // Wait for the strip, the cursor on the plot and for the pop-ups of the load to go.
                if (!strip || strip.count === 0 || popUpManager.showMessage
                    || measurementLoadDataList.cursorImageCoordinates.x <= 0)
                    return;
                testHook.trace("viewer curve view rows=" + strip.count
                               + " loading=" + measurementLoadDataList.measurementIsLoading
                               + " cursor=" + Math.round(measurementLoadDataList.cursorImageCoordinates.x));
                testHook.trace("grab viewer_open_curve_view " + testHook.grab("/run/screens/viewer_open_curve_view.png"));
                testHook.trace("viewer done");
                step(7);
                running = false;
            }
        }
    }
}
