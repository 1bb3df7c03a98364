import QtQuick 2.15
import ".."

OptionPage {
    objectName: "selectTemperaturePage"
    title: qsTr("Temperatur") + languageUpdateList.emptyString
    backTarget: "qrc:/qml_src/Menu/DeviceSettings/Units/MenuDeviceSettingsUnits.qml"
    target: typeof unitsHandling !== "undefined" ? unitsHandling : null
    propertyName: "temperature"
    options: [["°C", 0], ["°F", 1]]
}
