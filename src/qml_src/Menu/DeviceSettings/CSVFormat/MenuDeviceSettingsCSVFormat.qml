import QtQuick 2.15
import ".."

OptionPage {
    objectName: "csvFormatPage"
    title: qsTr("CSV-Format") + emptyString
    target: typeof csvFormatHandling !== "undefined" ? csvFormatHandling : null
    propertyName: "csvFormat"
    options: [[qsTr("Komma") + emptyString, 0], [qsTr("Punkt") + emptyString, 1]]
}
