import QtQuick 2.15
import qov2.enums 1.0
import "../../Components"
import "VADC.js" as VADC

// The signal ranges an input kind offers; the chosen one is marked and set at once.
VADCPage {
    id: page
    title: qsTr("Eingangssignal") + languageUpdateList.emptyString
    backPage: VADC.configuration

    // SignalConfiguredType values, in the order shown.
    property var options: []

    Flickable {
        x: 7
        width: 696
        height: 391
        contentHeight: choices.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: choices
            Repeater {
                model: page.options
                ChoiceListRow {
                    objectName: "signalOption" + modelData
                    title: VADC.signalText(modelData)
                    selected: page.vadc !== null && page.vadc.highlightedSignal === modelData
                    onClicked: page.vadc.setVADCChannelConfiguredSignalTypeAtSelectedIndex(modelData)
                }
            }
        }
    }
}
