import QtQuick 2.15
import "../../Components"
import "../../Components/Shell.js" as Shell
import "VADC.js" as VADC

// The measurement range of a converter channel: its two ends (numbers typed with the language's
// decimal mark; an end the range does not take, as an AUX range would not, is dropped) and its
// unit.
VADCPage {
    id: page
    title: qsTr("Messbereich") + languageUpdateList.emptyString
    backPage: VADC.configuration

    readonly property var numberFormat: RegularExpressionValidator {
        regularExpression: Shell.numberPattern(languageUpdateList.decimalMark)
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
            onCommitted: {
                page.vadc.setVADCChannelMinRangeAtSelectedIndex(VADC.parseNumber(text, languageUpdateList.decimalMark))
                // An end the range refuses leaves the field showing the end that holds.
                minRow.revert()
            }
        }
        TextEntryRow {
            id: maxRow
            objectName: "maxRow"
            title: qsTr("Messbereichsende") + languageUpdateList.emptyString
            value: page.vadc ? VADC.number(page.vadc.vadcMaxRangeatIndex, languageUpdateList.decimalMark) : ""
            validator: page.numberFormat
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            maximumLength: 16
            onCommitted: {
                page.vadc.setVADCChannelMaxRangeAtSelectedIndex(VADC.parseNumber(text, languageUpdateList.decimalMark))
                // An end the range refuses leaves the field showing the end that holds.
                maxRow.revert()
            }
        }
        MenuListRow {
            objectName: "unitRow"
            title: qsTr("Einheit") + languageUpdateList.emptyString
            value: page.vadc ? page.vadc.vadcUnitAtIndex : ""
            onClicked: page.open(VADC.units)
        }
    }
}
