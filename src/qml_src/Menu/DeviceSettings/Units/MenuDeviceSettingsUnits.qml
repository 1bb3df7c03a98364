import QtQuick 2.15
import "../../../Components"
import "../../../Components/Shell.js" as Shell
import ".."

// The six quantities with their display units; each opens its option page.
SettingsPage {
    id: page
    objectName: "unitsPage"
    title: qsTr("Einheit") + emptyString
    readonly property var units: typeof unitsHandling !== "undefined" ? unitsHandling : null

    rows: Repeater {
        model: [
            [qsTr("Druck"), "pressureString", "Pressure"],
            [qsTr("Temperatur"), "temperatureString", "Temperature"],
            [qsTr("Durchfluss"), "flowString", "Flow"],
            [qsTr("Drehzahl"), "rotationalSpeedString", "RotationalSpeed"],
            [qsTr("Volumen"), "volumeString", "Volume"],
            [qsTr("Leistung"), "powerString", "Power"]
        ]
        MenuListRow {
            objectName: "unit" + modelData[2] + "Row"
            title: modelData[0] + page.emptyString
            subtitle: "" + Shell.read(page.units, modelData[1], "")
            onClicked: page.open("qrc:/qml_src/Menu/DeviceSettings/Units/MenuDeviceSettingsSelect" + modelData[2] + "Units.qml")
        }
    }
}
