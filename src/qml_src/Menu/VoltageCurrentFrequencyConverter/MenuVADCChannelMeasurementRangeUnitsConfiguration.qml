import QtQuick 2.15
import qov2.enums 1.0
import "../../Components"
import "VADC.js" as VADC

// The quantity of a converter channel: a user-specific unit (typed) or one of the quantities
// with their base unit. The chosen one is marked and set at once.
VADCPage {
    id: page
    title: qsTr("Einheit") + languageUpdateList.emptyString
    backPage: VADC.range

    readonly property var quantities: [
        { value: VADCEnums.PRESSURE, name: qsTr("Druck") + languageUpdateList.emptyString, unit: "bar" },
        { value: VADCEnums.TEMPERATURE, name: qsTr("Temperatur") + languageUpdateList.emptyString, unit: "°C" },
        { value: VADCEnums.FLOWRATE, name: qsTr("Durchfluss") + languageUpdateList.emptyString, unit: "L/min" },
        { value: VADCEnums.ROTATIONALSPEED, name: qsTr("Drehzahl") + languageUpdateList.emptyString, unit: "1/min" },
        { value: VADCEnums.VOLUME, name: qsTr("Volumen") + languageUpdateList.emptyString, unit: "L" },
        { value: VADCEnums.POWER, name: qsTr("Leistung") + languageUpdateList.emptyString, unit: "kW" },
        { value: VADCEnums.FREQUENCY, name: qsTr("Frequenz") + languageUpdateList.emptyString, unit: "1/s" },
        { value: VADCEnums.VOLTAGE, name: qsTr("Spannung") + languageUpdateList.emptyString, unit: "V" },
        { value: VADCEnums.CURRENT, name: qsTr("Strom") + languageUpdateList.emptyString, unit: "A" },
        { value: VADCEnums.CURRENT_MA, name: qsTr("Strom") + languageUpdateList.emptyString, unit: "mA" }
    ]

    function discardChanges() {
        customRow.revert()
    }

    Flickable {
        id: unitList
        objectName: "unitList"
        x: 7
        width: 696
        height: 391
        contentHeight: choices.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: choices
            ChoiceListRow {
                objectName: "unitOption" + VADCEnums.CUSTOM
                title: qsTr("Benutzerdefiniert") + languageUpdateList.emptyString
                subtitle: page.vadc ? page.vadc.customUnit : ""
                selected: page.vadc !== null && page.vadc.highlightedUnit === VADCEnums.CUSTOM
                onClicked: page.vadc.setVADCChannelUnitAtSelectedIndex(VADCEnums.CUSTOM)
            }
            TextEntryRow {
                id: customRow
                objectName: "customUnitRow"
                title: qsTr("Benutzerdefinierte Einheit") + languageUpdateList.emptyString
                value: page.vadc ? page.vadc.customUnit : ""
                maximumLength: 12
                // Stays above the keyboard while it is typed into.
                onEditingChanged: if (editing) unitList.contentY = y
                onCommitted: page.vadc.setVADCChannelCustomUnitAtSelectedIndex(text)
            }
            Repeater {
                model: page.quantities
                ChoiceListRow {
                    objectName: "unitOption" + modelData.value
                    title: modelData.name + languageUpdateList.emptyString
                    subtitle: modelData.unit
                    selected: page.vadc !== null && page.vadc.highlightedUnit === modelData.value
                    onClicked: page.vadc.setVADCChannelUnitAtSelectedIndex(modelData.value)
                }
            }
        }
    }
}
