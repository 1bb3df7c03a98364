import QtQuick 2.15
import ".."

OptionPage {
    objectName: "selectRotationalSpeedPage"
    title: qsTr("Drehzahl") + languageUpdateList.emptyString
    backTarget: "qrc:/qml_src/Menu/DeviceSettings/Units/MenuDeviceSettingsUnits.qml"
    target: typeof unitsHandling !== "undefined" ? unitsHandling : null
    propertyName: "rotationalSpeed"
    options: [["1/min", 0], ["Rpm", 1]]
}
