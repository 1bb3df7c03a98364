import QtQuick 2.15
import ".."

OptionPage {
    objectName: "dateFormatPage"
    title: qsTr("Datumsformat") + languageUpdateList.emptyString
    backTarget: "qrc:/qml_src/Menu/DeviceSettings/TimeDate/MenuDeviceSettingsTimeDateConfiguration.qml"
    target: typeof timeDateHandling !== "undefined" ? timeDateHandling : null
    propertyName: "dateFormat"
    options: [["DD.MM.YY", 0], ["MM.DD.YY", 1]]
}
