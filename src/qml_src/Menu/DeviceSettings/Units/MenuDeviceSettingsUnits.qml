import QtQuick 2.15
import "../../../Components"
import "../../../Components/Shell.js" as Shell
import ".."

// The six quantities with their display units; each opens its option page.
SettingsPage {
    id: page
    objectName: "unitsPage"
    title: qsTr("Einheit") + languageUpdateList.emptyString
    readonly property var units: typeof unitsHandling !== "undefined" ? unitsHandling : null

    rows: Repeater {
        model: [
            [qsTr("Druck") + languageUpdateList.emptyString, "pressureString", "Pressure"],
            [qsTr("Temperatur") + languageUpdateList.emptyString, "temperatureString", "Temperature"],
            [qsTr("Durchfluss") + languageUpdateList.emptyString, "flowString", "Flow"],
            [qsTr("Drehzahl") + languageUpdateList.emptyString, "rotationalSpeedString", "RotationalSpeed"],
            [qsTr("Volumen") + languageUpdateList.emptyString, "volumeString", "Volume"],
            [qsTr("Leistung") + languageUpdateList.emptyString, "powerString", "Power"]
        ]
        MenuListRow {
            objectName: "unit" + modelData[2] + "Row"
            title: modelData[0] + languageUpdateList.emptyString
            subtitle: "" + Shell.read(page.units, modelData[1], "")
            onClicked: page.open("qrc:/qml_src/Menu/DeviceSettings/Units/MenuDeviceSettingsSelect" + modelData[2] + "Units.qml")
        }
    }
}
