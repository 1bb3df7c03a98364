import QtQuick 2.15
import qov2.enums 1.0
import "../../Components"
import "../../Components/Shell.js" as Shell

// The recording method: start/stop, or the data logger, whose configuration opens with it.
MethodPage {
    id: page
    objectName: "methodSelectionPage"
    title: qsTr("Messmethode") + languageUpdateList.emptyString
    icon: "\u2630"
    backTarget: Shell.mainMenu
    readonly property var measurement: typeof measurementHandling !== "undefined" ? measurementHandling : null
    readonly property int method: Shell.read(measurement, "activeMeasurement", -1)

    rows: [
        MenuListRow {
            objectName: "startStopRow"
            title: qsTr("Start/Stopp") + languageUpdateList.emptyString
            leads: false
            highlighted: page.method === MeasurementEnums.STARTSTOP_MEASUREMENT
            highlightColor: "#ffc003"
            MouseArea {
                anchors.fill: parent
                onClicked: Shell.write(page.measurement, "activeMeasurement", MeasurementEnums.STARTSTOP_MEASUREMENT)
            }
        },
        MenuListRow {
            objectName: "dataloggerRow"
            title: qsTr("Datenlogger") + languageUpdateList.emptyString
            subtitle: Shell.commaNumber(page.logged("storageRateText", ""), languageUpdateList.decimalMark) + ", "
                      + page.logged("storageTimeText", "") + ", "
                      + qsTr("Trigger-Level = ") + languageUpdateList.emptyString
                      + Shell.commaNumber(page.logged("triggerLevelText", ""), languageUpdateList.decimalMark)
                      + " " + page.logged("triggerUnit", "")
            highlighted: page.method === MeasurementEnums.DATALOGGER_MEASUREMENT
            highlightColor: "#ffc003"
            onClicked: {
                Shell.call(page.logger, "updateTriggerChannelProperties")
                Shell.write(page.measurement, "activeMeasurement", MeasurementEnums.DATALOGGER_MEASUREMENT)
                page.open(page.screen("DataloggerConfiguration"))
            }
        }
    ]
}
