// Follows the stick in the running program: reports its plug-in, grabs the main window with the
// status bar's stick indicator, records and saves a measurement once the stored files were moved,
// and reports the removal.
import QtQuick 2.15

QtObject {
    property int phase: 0
    property string savedName: ""
    property Connections stick: Connections {
        target: usbManager
        function onUsbRemoved() { testHook.trace("stick removed") }
    }
    property Timer poll: Timer {
        interval: 200
        repeat: true
        running: true
        onTriggered: {
            if (phase === 0) {
                if (!usbManager.usbConnected || popUpManager.message !== "Speichern auf USB-Stick beendet.")
                    return;
                var indicator = testHook.item("usbIndicator");
                testHook.trace("stick connected indicator=" + (indicator ? indicator.color : "none"));
                testHook.trace("grab " + testHook.grab("/run/screens/usb_stick_status_bar.png"));
                if (!testHook.calcInput("INA-4").id)
                    return;
                measurementHandling.measurementButtonPressed();
                phase = 1;
                stopLater.start();
            }
        }
    }
    property Timer stopLater: Timer {
        interval: 2000
        onTriggered: {
            measurementHandling.measurementButtonPressed();
            savedName = measurementHandling.measurementName;
            if (measurementHandling.checkMeasurementPosbile())
                measurementHandling.confirmMeasurementSave();
            testHook.trace("saved " + savedName);
        }
    }
}
