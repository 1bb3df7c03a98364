// Reports the data-logger configuration as the program started with it, then changes it the way
// the configuration screens do.
import QtQuick 2.15
import qov2.enums 1.0

QtObject {
    function report(what) {
        testHook.trace("datalogger " + what + " rate=" + dataLogger.storageRate
                       + " time=" + dataLogger.storageTime
                       + " pretrigger=" + dataLogger.preTriggerTime
                       + " trigger=" + dataLogger.triggerEnable
                       + " ring=" + dataLogger.ringBuffer
                       + " repeat=" + dataLogger.autoRepeat
                       + " slope=" + dataLogger.triggerSlope
                       + " name=" + dataLogger.fileName);
    }
    Component.onCompleted: {
        report("start");
        dataLogger.storageRate = MeasurementEnums.STORAGE_RATE_1s;
        dataLogger.storageTime = MeasurementEnums.STORAGE_TIME_24h;
        dataLogger.preTriggerTime = MeasurementEnums.PRETRIGGER_10min;
        dataLogger.triggerEnable = true;
        dataLogger.ringBuffer = true;
        dataLogger.autoRepeat = true; // takes the ring memory's place
        dataLogger.triggerSlope = MeasurementEnums.FALLING_EDGE;
        dataLogger.fileName = "Pumpe";
        report("set");
    }
}
