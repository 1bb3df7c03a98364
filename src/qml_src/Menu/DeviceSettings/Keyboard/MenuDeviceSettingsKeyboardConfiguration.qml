import QtQuick 2.15
import ".."

OptionPage {
    objectName: "keyboardPage"
    title: qsTr("Tastatur") + languageUpdateList.emptyString
    target: typeof keyboardHandling !== "undefined" ? keyboardHandling : null
    propertyName: "keyboardFormat"
    options: [["QWERTZ", 0], ["QWERTY", 1], ["AZERTY", 2]]
}
