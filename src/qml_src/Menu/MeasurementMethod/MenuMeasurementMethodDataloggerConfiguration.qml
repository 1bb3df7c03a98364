import QtQuick 2.15
import qov2.enums 1.0
import "../../Components"
import "../../Components/Shell.js" as Shell

// The data-logger configuration: interval, storage time, pre-trigger, trigger, ring memory,
// automatic repetition and the file name of repeated recordings (edited here).
MethodPage {
    id: page
    objectName: "dataloggerConfigurationPage"
    title: qsTr("Datenlogger") + languageUpdateList.emptyString
    backTarget: screen("Selection")
    readonly property bool triggerOn: logged("triggerEnable", false) === true
    readonly property bool autoRepeat: logged("autoRepeat", false) === true
    property alias fileNameRow: fileNameRow

    // The chosen trigger: channel, slope and level; the hint to configure it until a channel
    // is chosen.
    function triggerSummary() {
        if (logged("triggerChSelected", false) !== true && logged("triggerInformationAvailable", false) !== true)
            return qsTr("<Trigger konfigurieren>") + languageUpdateList.emptyString
        var parts = ["" + logged("triggerInformation", "")]
        parts.push(logged("triggerSlope", MeasurementEnums.RISING_EDGE) === MeasurementEnums.RISING_EDGE
                   ? qsTr("Steigend") + languageUpdateList.emptyString : qsTr("Fallend") + languageUpdateList.emptyString)
        var level = Shell.commaNumber(logged("triggerLevelText", ""), languageUpdateList.decimalMark)
        if (level !== "")
            parts.push(level + " " + logged("triggerUnit", ""))
        return parts.join(", ")
    }

    function editFileName() {
        if (!autoRepeat)
            return
        edit(function() { return qsTr("Dateiname") + languageUpdateList.emptyString }, logged("fileName", ""), 20, false, nameValidator,
             function(text) {
                 Shell.write(page.logger, "fileName", text)
                 return page.logged("fileName", "") === text
             })
    }

    RegularExpressionValidator {
        id: nameValidator
        regularExpression: Shell.measurementNamePattern
    }

    rows: [
        MenuListRow {
            objectName: "storageRateRow"
            title: qsTr("Speicherintervall") + languageUpdateList.emptyString
            value: Shell.commaNumber(page.logged("storageRateText", ""), languageUpdateList.decimalMark)
            valueColor: "#5d666f"
            onClicked: page.open(page.screen("DataloggerStorageRate"))
        },
        MenuListRow {
            objectName: "storageTimeRow"
            title: qsTr("Speicherzeit") + languageUpdateList.emptyString
            value: "" + page.logged("storageTimeText", "")
            valueColor: "#5d666f"
            onClicked: {
                Shell.call(page.logger, "displayStorageTimeInfo")
                page.open(page.screen("DataloggerStorageTime"))
            }
        },
        MenuListRow {
            objectName: "preTriggerTimeRow"
            title: qsTr("Pre-Triggerzeit") + languageUpdateList.emptyString
            value: "" + page.logged("pretriggerTimeText", "")
            valueColor: "#5d666f"
            onClicked: page.open(page.screen("DataloggerPreTriggerTime"))
        },
        SwitchRow {
            objectName: "triggerRow"
            title: qsTr("Trigger") + languageUpdateList.emptyString
            subtitle: page.triggerSummary()
            checked: page.triggerOn
            onToggled: Shell.write(page.logger, "triggerEnable", value)
            MouseArea {
                width: parent.width - 150
                height: parent.height
                onClicked: {
                    if (page.triggerOn)
                        page.open(page.screen("DataloggerTriggerConfiguration"))
                }
            }
        },
        SwitchRow {
            objectName: "ringBufferRow"
            title: qsTr("Ringspeicher") + languageUpdateList.emptyString
            checked: page.logged("ringBuffer", false) === true
            onToggled: Shell.write(page.logger, "ringBuffer", value)
        },
        SwitchRow {
            objectName: "autoRepeatRow"
            title: qsTr("Automatische Wiederholung") + languageUpdateList.emptyString
            subtitle: qsTr("Die Messungen starten automatisch") + languageUpdateList.emptyString
            checked: page.autoRepeat
            onToggled: Shell.write(page.logger, "autoRepeat", value)
        },
        MenuListRow {
            id: fileNameRow
            objectName: "fileNameRow"
            title: qsTr("Dateiname") + languageUpdateList.emptyString
            value: "" + page.logged("fileName", "")
            valueColor: page.autoRepeat ? "black" : "#8c9197"
            leads: false
            MouseArea {
                anchors.fill: parent
                onClicked: page.editFileName()
            }
        }
    ]
}
