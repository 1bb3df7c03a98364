import QtQuick 2.15
import qov2.enums 1.0

// The length of one recording, as far as the storage budget and the interval allow.
OptionPage {
    objectName: "storageTimePage"
    title: qsTr("Speicherzeit") + languageUpdateList.emptyString
    key: "storageTime"
    options: [
        [MeasurementEnums.STORAGE_TIME_10s, "10 s", "storageTimeEn_10s"],
        [MeasurementEnums.STORAGE_TIME_30s, "30 s", "storageTimeEn_30s"],
        [MeasurementEnums.STORAGE_TIME_1min, "1 min", "storageTimeEn_1min"],
        [MeasurementEnums.STORAGE_TIME_5min, "5 min", "storageTimeEn_5min"],
        [MeasurementEnums.STORAGE_TIME_10min, "10 min", "storageTimeEn_10min"],
        [MeasurementEnums.STORAGE_TIME_30min, "30 min", "storageTimeEn_30min"],
        [MeasurementEnums.STORAGE_TIME_1h, "1 h", "storageTimeEn_1h"],
        [MeasurementEnums.STORAGE_TIME_12h, "12 h", "storageTimeEn_12h"],
        [MeasurementEnums.STORAGE_TIME_24h, "24 h", "storageTimeEn_24h"],
        [MeasurementEnums.STORAGE_TIME_3d, "3 d", "storageTimeEn_3d"],
        [MeasurementEnums.STORAGE_TIME_7d, "7 d", "storageTimeEn_7d"]
    ]
}
