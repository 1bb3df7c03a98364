import QtQuick 2.15
import ".."

OptionPage {
    objectName: "selectFlowPage"
    title: qsTr("Durchfluss") + languageUpdateList.emptyString
    backTarget: "qrc:/qml_src/Menu/DeviceSettings/Units/MenuDeviceSettingsUnits.qml"
    target: typeof unitsHandling !== "undefined" ? unitsHandling : null
    propertyName: "flow"
    options: [["L/min", 0], ["G/min", 1]]
}
