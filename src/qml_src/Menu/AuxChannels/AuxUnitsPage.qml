import QtQuick 2.15
import qov2.enums 1.0
import "../../Components"
import "../../Components/Shell.js" as Shell

// The quantity shown for one AUX input, or a unit text of the user's own.
AuxPage {
    id: page
    objectName: "auxUnitsPage"
    title: prefix + " " + qsTr("Einheit") + languageUpdateList.emptyString
    backTarget: screen("Configuration")

    rows: [
        Repeater {
            model: [
                [AnalogAuxEnums.PRESSURE, qsTr("Druck") + languageUpdateList.emptyString, "bar"],
                [AnalogAuxEnums.TEMPERATURE, qsTr("Temperatur") + languageUpdateList.emptyString, "°C"],
                [AnalogAuxEnums.FLOWRATE, qsTr("Durchfluss") + languageUpdateList.emptyString, "L/min"],
                [AnalogAuxEnums.ROTATIONALSPEED, qsTr("Drehzahl") + languageUpdateList.emptyString, "1/min"],
                [AnalogAuxEnums.VOLUME, qsTr("Volumen") + languageUpdateList.emptyString, "L"],
                [AnalogAuxEnums.POWER, qsTr("Leistung") + languageUpdateList.emptyString, "kW"]
            ]
            MenuListRow {
                objectName: "unitRow" + modelData[0]
                title: modelData[1] + languageUpdateList.emptyString
                value: modelData[2]
                highlighted: page.value("Unit") === modelData[0]
                onClicked: page.setValue("Unit", modelData[0])
            }
        },
        MenuListRow {
            objectName: "customUnitRow"
            title: qsTr("Benutzerdefiniert") + languageUpdateList.emptyString
            value: page.value("CustomUnit")
            highlighted: page.value("Unit") === AnalogAuxEnums.CUSTOM
            onClicked: page.edit(function() { return title }, page.value("CustomUnit"), 6, false, function(text) {
                page.setValue("CustomUnit", text)
                page.setValue("Unit", AnalogAuxEnums.CUSTOM)
            })
        }
    ]
}
