// Reports the internal measurement list once the program has started.
import QtQuick 2.15

QtObject {
    property Timer poll: Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: {
            if (!testHook.calcInput("INA-4").id)
                return;
            running = false;
            var names = [];
            for (var i = 0; i < internalStorageManager.getNumberOfMeasurements(); ++i)
                names.push(internalStorageManager.getMeasurementAtIndex(i).getMeasurementName());
            testHook.trace("stored " + names.join(" "));
        }
    }
}
