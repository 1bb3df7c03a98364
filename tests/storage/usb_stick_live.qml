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
    property Connections popUps: Connections {
        target: popUpManager
        function onMessageChanged() {
            // The move's end, in German or in English.
            if (/USB-Stick beendet|USB stick finished/.test(popUpManager.message))
                phase = Math.max(phase, 1)
            testHook.trace("popup " + popUpManager.message)
        }
    }
    property Timer poll: Timer {
        interval: 200
        repeat: true
        running: true
        onTriggered: {
            if (phase === 1) {
                // The status bar shows once the pop-up closed.
                if (popUpManager.showMessage || !testHook.calcInput("INA-4").id)
                    return;
                var indicator = testHook.item("usbIndicator");
                testHook.trace("stick connected indicator=" + (indicator ? indicator.color : "none"));
                testHook.trace("grab " + testHook.grab("/run/screens/usb_stick_status_bar.png"));
                measurementHandling.measurementButtonPressed();
                phase = 2;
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
