import QtQuick 2.15
import "../../Components"
import "../../Components/Shell.js" as Shell

// The display values at the two ends of the input's span, edited as numbers: shown and typed
// with the language's decimal mark, kept by the manager with a point.
AuxPage {
    id: page
    objectName: "auxDisplayValuePage"
    title: prefix + " " + qsTr("Anzeigewert") + languageUpdateList.emptyString
    backTarget: screen("Configuration")

    function shown(name) { return Shell.number(value(name), languageUpdateList.decimalMark) }
    function editNumber(title, name) {
        edit(title, shown(name), 16, true,
             function(text) { page.setValue(name, Shell.typedNumber(text, languageUpdateList.decimalMark, false)) })
    }

    rows: [
        MenuListRow {
            objectName: "maxRow"
            title: qsTr("Max. Wert") + languageUpdateList.emptyString
            value: page.shown("MaxRange")
            onClicked: page.editNumber(function() { return title }, "MaxRange")
        },
        MenuListRow {
            objectName: "minRow"
            title: qsTr("Min. Wert") + languageUpdateList.emptyString
            value: page.shown("MinRange")
            onClicked: page.editNumber(function() { return title }, "MinRange")
        }
    ]
}
