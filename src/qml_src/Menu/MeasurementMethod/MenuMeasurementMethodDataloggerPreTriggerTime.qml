import QtQuick 2.15
import qov2.enums 1.0

// How long before the trigger the recording reaches back; never longer than the storage time.
OptionPage {
    objectName: "preTriggerTimePage"
    title: qsTr("Pre-Triggerzeit") + languageUpdateList.emptyString
    key: "preTriggerTime"
    options: [
        [MeasurementEnums.PRETRIGGER_OFF, qsTr("Aus") + languageUpdateList.emptyString, ""],
        [MeasurementEnums.PRETRIGGER_5s, "5 s", "pretrigTimeEn_5s"],
        [MeasurementEnums.PRETRIGGER_10s, "10 s", "pretrigTimeEn_10s"],
        [MeasurementEnums.PRETRIGGER_30s, "30 s", "pretrigTimeEn_30s"],
        [MeasurementEnums.PRETRIGGER_1min, "1 min", "pretrigTimeEn_1min"],
        [MeasurementEnums.PRETRIGGER_10min, "10 min", "pretrigTimeEn_10min"],
        [MeasurementEnums.PRETRIGGER_30min, "30 min", "pretrigTimeEn_30min"]
    ]
}
