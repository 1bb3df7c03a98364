import QtQuick 2.15
import ".."

OptionPage {
    objectName: "selectPressurePage"
    title: qsTr("Druck") + languageUpdateList.emptyString
    backTarget: "qrc:/qml_src/Menu/DeviceSettings/Units/MenuDeviceSettingsUnits.qml"
    target: typeof unitsHandling !== "undefined" ? unitsHandling : null
    propertyName: "pressure"
    options: [["bar", 0], ["MPa", 1], ["kPa", 2], ["psi", 3], ["mbar", 4]]
}
