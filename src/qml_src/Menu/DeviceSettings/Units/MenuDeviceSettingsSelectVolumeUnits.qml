import QtQuick 2.15
import ".."

OptionPage {
    objectName: "selectVolumePage"
    title: qsTr("Volumen") + languageUpdateList.emptyString
    backTarget: "qrc:/qml_src/Menu/DeviceSettings/Units/MenuDeviceSettingsUnits.qml"
    target: typeof unitsHandling !== "undefined" ? unitsHandling : null
    propertyName: "volume"
    options: [["L", 0], ["gal", 1]]
}
