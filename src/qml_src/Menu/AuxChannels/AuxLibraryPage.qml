import QtQuick 2.15
import qov2.qmlcomponents 1.0
import "../../Components"
import "../../Components/Shell.js" as Shell

// The presets of the library on the stick; choosing one loads it into the input and returns to
// its configuration, as does removing the stick.
AuxPage {
    id: page
    objectName: "auxLibraryPage"
    title: prefix + " " + qsTr("AUX-Bibliothek") + languageUpdateList.emptyString
    backTarget: screen("Configuration")

    function choose(row) {
        if (input === 1) {
            library.setChannelAUX1SelectedAtIndex(row)
            callAux("handleLoadFromLibraryChannelOne")
        } else {
            library.setChannelAUX2SelectedAtIndex(row)
            callAux("handleLoadFromLibraryChannelTwo")
        }
        open(backTarget)
    }

    Connections {
        target: page.library
        function onUsbRemovedExitScreen() { page.open(page.backTarget) }
    }

    rows: [
        Repeater {
            objectName: "presets"
            model: AnalogAuxLibraryDataModel {
                list: page.library
            }
            MenuListRow {
                objectName: "presetRow" + index
                title: auxName
                subtitle: signalInput + ", " + range + unit
                highlighted: page.input === 1 ? isSelectedAux1 : isSelectedAux2
                onClicked: page.choose(index)
            }
        }
    ]
}
