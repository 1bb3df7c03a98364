import QtQuick 2.15
import ".."

OptionPage {
    objectName: "csvFormatPage"
    title: qsTr("CSV-Format") + languageUpdateList.emptyString
    target: typeof csvFormatHandling !== "undefined" ? csvFormatHandling : null
    propertyName: "csvFormat"
    options: [[qsTr("Komma") + languageUpdateList.emptyString, 0], [qsTr("Punkt") + languageUpdateList.emptyString, 1]]
}
