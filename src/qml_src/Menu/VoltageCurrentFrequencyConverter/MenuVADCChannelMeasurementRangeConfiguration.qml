import QtQuick 2.15
import "../../Components"
import "VADC.js" as VADC

// The measurement range of a converter channel: its two ends (typed numbers; a decimal comma
// counts as a point) and its unit.
VADCPage {
    id: page
    title: qsTr("Messbereich") + languageUpdateList.emptyString
    backPage: VADC.configuration

    readonly property var numberFormat: RegExpValidator {
        regExp: /^[-+]?(\d+[.,]?\d*|[.,]\d+)([eE][-+]?\d+)?$/
    }

    function discardChanges() {
        minRow.revert()
        maxRow.revert()
    }

    Column {
        x: 7
        // The end being typed stays above the keyboard.
        y: maxRow.editing ? -maxRow.y : 0
        TextEntryRow {
            id: minRow
            objectName: "minRow"
            title: qsTr("Messbereichsanfang") + languageUpdateList.emptyString
            value: page.vadc ? VADC.number(page.vadc.vadcMinRangeatIndex, languageUpdateList.decimalMark) : ""
            validator: page.numberFormat
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            maximumLength: 16
            onCommitted: page.vadc.setVADCChannelMinRangeAtSelectedIndex(VADC.parseNumber(text))
        }
        TextEntryRow {
            id: maxRow
            objectName: "maxRow"
            title: qsTr("Messbereichsende") + languageUpdateList.emptyString
            value: page.vadc ? VADC.number(page.vadc.vadcMaxRangeatIndex, languageUpdateList.decimalMark) : ""
            validator: page.numberFormat
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            maximumLength: 16
            onCommitted: page.vadc.setVADCChannelMaxRangeAtSelectedIndex(VADC.parseNumber(text))
        }
        MenuListRow {
            objectName: "unitRow"
            title: qsTr("Einheit") + languageUpdateList.emptyString
            value: page.vadc ? page.vadc.vadcUnitAtIndex : ""
            onClicked: page.open(VADC.units)
        }
    }
}
