// The user's road in the running program: a recording saved on internal storage is in the
// list at once with its size, date and method (the test deletes it from the PC); then, with
// pressure shown in psi and a stick plugged, a second recording is exported as CSV and deleted
// from the stick's list.
import QtQuick 2.15

QtObject {
    property int phase: 0
    property string recording: "WALK"
    property bool stickReady: false

    function describe(list) {
        var entry = list.getMeasurement(0);
        return [entry.getMeasurementFullName(), entry.getMeasurementSizeBytes(), entry.getMeasurementSize(),
                entry.getMeasurementDate(), entry.getMeasurementMethodQString()].join("|");
    }

    property Connections popUps: Connections {
        target: popUpManager
        function onMessageChanged() {
            if (/USB-Stick beendet|USB stick finished/.test(popUpManager.message))
                stickReady = true;
        }
    }
    // The PC deleted the only recording: no move (and no message about one) to wait for.
    property Connections stick: Connections {
        target: usbManager
        function onUsbConnectedChanged() {
            if (usbManager.usbConnected)
                stickReady = true;
        }
    }
    property Connections csv: Connections {
        target: typeof measurementToCsvHandler !== "undefined" ? measurementToCsvHandler : null
        function onExportFinished(written, failed) {
            testHook.trace("export finished written=" + written + " failed=" + failed);
            // Deleted as the list screen does it: selected, then the delete.
            usbMeasurementFileManager.getMeasurement(0).setMeasurementSelected(true);
            usbMeasurementFileManager.setNumberOfMeasurementsSelected();
            usbMeasurementFileManager.handleDeleteMeasurements();
            testHook.trace("deleted on the stick left=" + usbMeasurementFileManager.numberOfMeasurements);
        }
    }
    property Timer stopLater: Timer {
        interval: 2000
        onTriggered: {
            measurementHandling.measurementButtonPressed();
            measurementHandling.measurementName = recording;
            var possible = measurementHandling.checkMeasurementPosbile();
            if (possible)
                measurementHandling.confirmMeasurementSave();
            testHook.trace("saved " + recording + " possible=" + possible);
            phase += 1;
        }
    }
    property Timer poll: Timer {
        interval: 200
        repeat: true
        running: true
        onTriggered: {
            try {
                step();
            } catch (e) {
                testHook.trace("error " + e);
                running = false;
            }
        }
        function step() {
            if (phase === 0) {
                if (popUpManager.showMessage || !testHook.calcInput("INA-4").id)
                    return;
                measurementHandling.measurementButtonPressed();
                phase = 1;
                stopLater.start();
            } else if (phase === 2 && measurementFileManager.numberOfMeasurements === 1) {
                testHook.trace("listed " + describe(measurementFileManager));
                phase = 3;
            } else if (phase === 3 && measurementFileManager.numberOfMeasurements === 0) {
                unitsHandling.pressure = 3;
                testHook.trace("deleted by the PC, pressure in " + unitsHandling.pressureString);
                phase = 4;
            } else if (phase === 4 && stickReady && typeof usbMeasurementFileManager !== "undefined"
                       && !popUpManager.showMessage) {
                recording = "PSI";
                measurementHandling.measurementButtonPressed();
                phase = 5;
                stopLater.start();
            } else if (phase === 6 && usbMeasurementFileManager.numberOfMeasurements === 1) {
                testHook.trace("listed on the stick " + describe(usbMeasurementFileManager));
                csvFormatHandling.csvFormat = 1;
                usbMeasurementFileManager.setSelectAllMeasurements(true);
                measurementToCsvHandler.handleSaveMeasurementsToCsv();
                phase = 7;
                running = false;
            }
        }
    }
}
