import QtQuick 2.15
import qov2.enums 1.0
import "../../Components/Shell.js" as Shell

// The interval between stored points; 0.1 ms only while a fast channel is connected.
OptionPage {
    objectName: "storageRatePage"
    title: qsTr("Speicherintervall") + languageUpdateList.emptyString
    key: "storageRate"
    disabledTextColor: "#797e83"
    disabledOpacity: 1
    options: [
        [MeasurementEnums.STORAGE_RATE_0_1ms, Shell.commaNumber("0,1 ms", languageUpdateList.decimalMark), "storageRateEn_0_1ms", qsTr("Nur für AUX") + languageUpdateList.emptyString],
        [MeasurementEnums.STORAGE_RATE_1ms, "1 ms", ""],
        [MeasurementEnums.STORAGE_RATE_5ms, "5 ms", ""],
        [MeasurementEnums.STORAGE_RATE_10ms, "10 ms", ""],
        [MeasurementEnums.STORAGE_RATE_100ms, "100 ms", ""],
        [MeasurementEnums.STORAGE_RATE_500ms, "500 ms", ""],
        [MeasurementEnums.STORAGE_RATE_1s, "1 s", ""],
        [MeasurementEnums.STORAGE_RATE_5s, "5 s", ""],
        [MeasurementEnums.STORAGE_RATE_10s, "10 s", ""],
        [MeasurementEnums.STORAGE_RATE_30s, "30 s", ""],
        [MeasurementEnums.STORAGE_RATE_1min, "1 min", ""],
        [MeasurementEnums.STORAGE_RATE_5min, "5 min", ""],
        [MeasurementEnums.STORAGE_RATE_10min, "10 min", ""],
        [MeasurementEnums.STORAGE_RATE_30min, "30 min", ""]
    ]
}
