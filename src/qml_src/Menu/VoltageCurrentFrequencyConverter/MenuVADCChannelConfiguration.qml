import QtQuick 2.15
import "../../Components"
import "VADC.js" as VADC

// One converter channel: its name (typed), its signal range and its measurement range.
VADCPage {
    id: page
    title: qsTr("Wandler-Kanal") + languageUpdateList.emptyString
    backPage: VADC.channels

    readonly property string signalPage: VADC.signalPage(vadc ? vadc.signalInputType : -1)

    function discardChanges() {
        nameRow.revert()
    }

    Column {
        x: 7
        TextEntryRow {
            id: nameRow
            objectName: "nameRow"
            title: qsTr("Kanalname") + languageUpdateList.emptyString
            value: page.vadc ? page.vadc.vadcChannelNameAtIndex : ""
            maximumLength: 32
            onCommitted: page.vadc.setVADCChannelNameAtSelectedIndex(text)
        }
        MenuListRow {
            objectName: "signalRow"
            title: qsTr("Eingangssignal") + languageUpdateList.emptyString
            value: page.vadc ? page.vadc.vadcChannelInputSignalAtIndex : ""
            leads: page.signalPage !== ""
            onClicked: page.open(page.signalPage)
        }
        MenuListRow {
            objectName: "rangeRow"
            title: qsTr("Messbereich") + languageUpdateList.emptyString
            value: page.vadc ? page.vadc.vadcMeasurementRangeAtIndex : ""
            onClicked: page.open(VADC.range)
        }
    }
}
