import QtQuick 2.15
import ".."

OptionPage {
    objectName: "selectPowerPage"
    title: qsTr("Leistung") + languageUpdateList.emptyString
    backTarget: "qrc:/qml_src/Menu/DeviceSettings/Units/MenuDeviceSettingsUnits.qml"
    target: typeof unitsHandling !== "undefined" ? unitsHandling : null
    propertyName: "power"
    options: [["kW", 0], ["HP", 1]]
}
