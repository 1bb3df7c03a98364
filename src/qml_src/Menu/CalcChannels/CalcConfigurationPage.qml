import QtQuick 2.15
import qov2.enums 1.0
import "../../Components"
import "../../Components/Shell.js" as Shell
import "CalcPages.js" as Pages

// The configuration of one calculated channel: name, formula, the inputs the formula uses, the
// factor of Multiply, and the reset.
MenuPageFrame {
    id: page
    title: "" + Shell.read(calc, Pages.key(calcIndex, "Name"), "")
    icon: "\u2211"
    showConfirm: nameField.text !== savedName || factorField.text !== shownFactor

    property int calcIndex: 0
    readonly property var calc: typeof calculationChannels !== "undefined" ? calculationChannels : null
    readonly property int formula: Shell.read(calc, Pages.key(calcIndex, "Formula"), CalculationChannelEnums.None)
    readonly property string savedName: "" + Shell.read(calc, Pages.key(calcIndex, "Name"), "")
    // The slots and the factor are those of the selected CALC, which has no change signal:
    // read them again once this page has selected its own.
    property int selection: 0
    readonly property string savedFactor: selection, "" + Shell.read(calc, "multiplicityFactor", "")
    // The factor is shown and typed with the language's decimal mark, kept with a point.
    readonly property string shownFactor: Shell.number(savedFactor, languageUpdateList.decimalMark)
    property alias nameField: nameField
    property alias factorField: factorField
    property alias list: rows

    // Edits that were not confirmed are dropped.
    function discardChanges() {
        nameField.text = savedName
        factorField.text = shownFactor
    }

    function writeName() {
        // A CALC keeps no name that shows nothing (empty or blank): the field shows the stored
        // one again, as after any name the CALC refuses.
        if (calc && nameField.text !== "" && nameField.text !== savedName)
            calc[Pages.key(calcIndex, "Name")] = nameField.text
        nameField.text = savedName
        nameField.release()
    }

    function writeFactor() {
        if (factorField.text !== shownFactor) {
            var typed = Shell.typedNumber(factorField.text, languageUpdateList.decimalMark)
            if (typed === "")
                return // not a number yet: the entry stays open
            if (calc)
                calc.multiplicityFactor = typed
        }
        factorField.text = Qt.binding(function() { return page.shownFactor })
        factorField.release()
    }

    function leave(url) {
        discardChanges()
        Shell.navigate(loaderQOV, url)
    }

    function openInput(slot) {
        if (!calc)
            return
        calc.setSelectedChannelInCalculationChannel(slot)
        leave(Pages.inputSelection(calcIndex, slot))
    }

    Component.onCompleted: {
        if (calc)
            calc.setSelectedCalculationChannel(calcIndex)
        selection++
        nameField.text = savedName
    }

    onChannelViewsRequested: leave(Shell.channelViews)
    onBackRequested: leave(Pages.overview)
    onConfirmRequested: confirm()

    // What the confirm key and F4 do while the key shows.
    function confirm() {
        if (!showConfirm)
            return
        writeName()
        writeFactor()
    }

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF1Pressed() { page.leave(Shell.channelViews) }
        function onOnF2Pressed() { page.leave(Pages.overview) }
        function onOnF4Pressed() { page.confirm() }
    }

    // The factor being typed stays above the shell's keyboard (711 wide, in the proportions
    // 1336:600, at the bottom of the screen): the rows move up as far as needed while it is typed.
    property real typingShift: 0
    Connections {
        target: factorField
        function onEditingChanged() {
            page.typingShift = 0
            if (!factorField.editing)
                return
            var keyboardTop = page.height - 711 * 600 / 1336
            var bottom = factorField.mapToItem(page, 0, factorField.height).y
            page.typingShift = Math.max(0, bottom - keyboardTop + 8)
        }
    }

    Flickable {
        id: rows
        objectName: "configurationList"
        width: 711
        height: 391
        contentWidth: 711
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            x: 7
            y: -page.typingShift
            MenuListRow {
                objectName: "nameRow"
                title: qsTr("Name") + languageUpdateList.emptyString
                leads: false
                CalcTextField {
                    id: nameField
                    objectName: "nameField"
                    onAccepted: page.writeName()
                }
            }
            MenuListRow {
                objectName: "formulaRow"
                title: qsTr("Formel") + languageUpdateList.emptyString
                subtitle: "" + Shell.read(page.calc, Pages.key(page.calcIndex, "FormulaString"), "")
                onClicked: page.leave(Pages.formulaSelection(page.calcIndex))
            }
            Repeater {
                model: 3
                MenuListRow {
                    objectName: "inputRow" + (index + 1)
                    readonly property bool used: page.selection, Shell.read(page.calc, "isCH" + (index + 1) + "Contained", false) === true
                    visible: used
                    height: used ? 97 : 0
                    title: qsTr("Kanal %1").arg(index + 1) + languageUpdateList.emptyString
                    subtitle: {
                        var text = "" + Shell.read(page.calc, Pages.key(page.calcIndex, "SelectedChannelInput" + (index + 1)), "")
                        return text !== "" ? text : qsTr("nicht zugewiesen") + languageUpdateList.emptyString
                    }
                    onClicked: page.openInput(index)
                }
            }
            MenuListRow {
                id: factorRow
                objectName: "factorRow"
                readonly property bool multiply: page.formula === CalculationChannelEnums.Multiply
                visible: multiply
                height: multiply ? 97 : 0
                title: qsTr("Faktor x") + languageUpdateList.emptyString
                leads: false
                CalcTextField {
                    id: factorField
                    objectName: "factorField"
                    text: page.shownFactor
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    validator: RegularExpressionValidator {
                        regularExpression: Shell.numberPattern(languageUpdateList.decimalMark)
                    }
                    onAccepted: page.writeFactor()
                }
            }
            Item {
                width: 696
                height: 110
                Rectangle {
                    id: resetButton
                    objectName: "resetButton"
                    readonly property bool active: page.formula !== CalculationChannelEnums.None
                    anchors.centerIn: parent
                    width: 360
                    height: 70
                    radius: 6
                    color: !active ? "#b8bec4" : resetArea.pressed ? "#d99a0c" : Shell.accent
                    Text {
                        anchors.centerIn: parent
                        text: qsTr("CALC zurücksetzen") + languageUpdateList.emptyString
                        color: resetButton.active ? "black" : "#6b737b"
                        font.family: Shell.fontName
                        font.bold: true
                        font.pixelSize: 26
                    }
                    MouseArea {
                        id: resetArea
                        anchors.fill: parent
                        enabled: resetButton.active
                        onClicked: {
                            page.calc.resetSelectedCalculationChannel()
                            page.discardChanges()
                        }
                    }
                }
            }
        }
    }
}
