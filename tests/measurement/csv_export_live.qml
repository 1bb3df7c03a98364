// Records a start/stop measurement onto the stick once the stored files were moved there, until
// every channel holds more than 1,000 points; exports it as CSV with a decimal point through the
// stick's selection, then opens it as the list screen does (preview, then the viewer) and
// reports the viewer's data for comparison.
import QtQuick 2.15

QtObject {
    property int phase: 0
    property string savedName: ""
    property Connections popUps: Connections {
        target: popUpManager
        function onMessageChanged() {
            if (/USB-Stick beendet|USB stick finished/.test(popUpManager.message))
                phase = Math.max(phase, 1)
        }
    }
    // Nothing is stored internally, so there is no move (and no message about one) to wait for.
    property Connections stick: Connections {
        target: usbManager
        function onUsbConnectedChanged() {
            if (usbManager.usbConnected)
                phase = Math.max(phase, 1)
        }
    }
    property Connections csv: Connections {
        target: measurementToCsvHandler
        function onExportFinished(written, failed) {
            testHook.trace("export finished " + savedName + " written=" + written + " failed=" + failed);
            try { open(); } catch (e) { testHook.trace("error " + e); }
        }
        function open() {
            usbMeasurementFileManager.selectedMeasurementOpenIndex = 0;
            testHook.trace("preview " + measurementLoadPreview.MeasurementName + " channels="
                           + measurementLoadPreview.MeasurementNumberOfChannels + " rate="
                           + measurementLoadPreview.MeasurementStorageRate);
            usbMeasurementFileManager.confirmOpenMeasurement();
        }
    }
    property Connections viewer: Connections {
        target: measurementLoadDataList
        function onMeasurementsDataLoadedFinsihed() {
            var indexes = measurementLoadDataList.channelIndexes();
            testHook.trace("viewer loaded channels=" + indexes.length);
            for (var i = 0; i < indexes.length; ++i) {
                testHook.trace("viewer values " + indexes[i] + " " + measurementLoadDataList.channelValues(indexes[i]).join(" "));
                testHook.trace("viewer times " + indexes[i] + " " + measurementLoadDataList.channelTimes(indexes[i]).join(" "));
            }
            testHook.trace("viewer done");
        }
        function onMeasurementCorupted() { testHook.trace("viewer damaged") }
        function onLoadProgressChanged() { testHook.trace("viewer progress " + measurementLoadDataList.loadProgress) }
    }
    property Timer poll: Timer {
        interval: 200
        repeat: true
        running: true
        onTriggered: {
            if (phase === 1) {
                if (popUpManager.showMessage || !testHook.calcInput("INA-4").id)
                    return;
                measurementHandling.measurementButtonPressed();
                phase = 2;
            } else if (phase === 2) {
                // Stopped once every channel holds more than the test compares, however slowly
                // the simulated sensors deliver on a loaded machine.
                if (testHook.recordedPoints() <= 1000)
                    return;
                measurementHandling.measurementButtonPressed();
                savedName = measurementHandling.measurementName;
                if (measurementHandling.checkMeasurementPosbile())
                    measurementHandling.confirmMeasurementSave();
                testHook.trace("saved " + savedName);
                phase = 3;
            } else if (phase === 3 && usbMeasurementFileManager.numberOfMeasurements === 1) {
                csvFormatHandling.csvFormat = 1;
                usbMeasurementFileManager.setSelectAllMeasurements(true);
                measurementToCsvHandler.handleSaveMeasurementsToCsv();
                testHook.trace("export started running=" + measurementToCsvHandler.exportRunning);
                phase = 4;
                running = false;
            }
        }
    }
}
