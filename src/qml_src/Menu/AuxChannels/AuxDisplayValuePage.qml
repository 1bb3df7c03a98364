import QtQuick 2.15
import "../../Components"
import "../../Components/Shell.js" as Shell

// The display values at the two ends of the input's span, edited as numbers.
AuxPage {
    id: page
    objectName: "auxDisplayValuePage"
    title: prefix + " " + qsTr("Anzeigewert") + languageUpdateList.emptyString
    backTarget: screen("Configuration")

    rows: [
        MenuListRow {
            objectName: "maxRow"
            title: qsTr("Max. Wert") + languageUpdateList.emptyString
            value: page.value("MaxRange")
            onClicked: page.edit(title, page.value("MaxRange"), 16, true,
                                 function(text) { page.setValue("MaxRange", text) })
        },
        MenuListRow {
            objectName: "minRow"
            title: qsTr("Min. Wert") + languageUpdateList.emptyString
            value: page.value("MinRange")
            onClicked: page.edit(title, page.value("MinRange"), 16, true,
                                 function(text) { page.setValue("MinRange", text) })
        }
    ]
}
