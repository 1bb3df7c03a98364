import QtQuick 2.15
import QtTest 1.2
import qov2.enums 1.0
import "../../app/qml/find.js" as Find
import "qrc:/qml_src/Components/Shell.js" as Shell

Item {
    id: root
    width: 800
    height: 480

    // The content loader the screens navigate with.
    Loader {
        id: loaderQOV
        anchors.fill: parent
    }

    TestCase {
        name: "CalcScreens"
        when: windowShown

        readonly property string folder: "qrc:/qml_src/Menu/CalcChannels/"
        readonly property string overview: folder + "MenuCALCChannels.qml"

        function config(n) { return folder + "MenuCALCChannelsCALC" + n + "Configuration.qml" }
        function formulas(n) { return folder + "MenuCALCChannelsCALC" + n + "SelectFormula.qml" }
        function inputs(n, s) { return folder + "MenuCALCChannelsCALC" + n + "SelectChannel" + s + ".qml" }

        function page(name) {
            var found = Find.named(loaderQOV.item, name)
            verify(found !== null, "no item " + name + " on " + loaderQOV.source)
            return found
        }

        // Scrolls the list that holds the item until the item is in view, as a finger would.
        function reveal(item) {
            for (var p = item.parent; p; p = p.parent) {
                if (p.contentY === undefined || p.contentItem === undefined)
                    continue
                var y = item.mapToItem(p.contentItem, 0, 0).y
                if (y < p.contentY)
                    p.contentY = y
                else if (y + item.height > p.contentY + p.height)
                    p.contentY = Math.min(y + item.height - p.height, p.contentHeight - p.height)
                return
            }
        }

        function tap(name) {
            var item = page(name)
            verify(item.visible, name + " hidden")
            reveal(item)
            mouseClick(item, item.width / 2, item.height / 2)
        }

        function type(text) {
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i] === " " ? Qt.Key_Space : text[i])
        }

        function rows() {
            var list = page("channelList")
            var names = []
            for (var i = 0; i < list.count; ++i) {
                list.currentIndex = i
                names.push(list.currentItem.title)
            }
            return names
        }

        function pickInput(n, s, channel) {
            loaderQOV.source = inputs(n, s)
            var index = rows().indexOf(channel)
            verify(index >= 0, channel + " not offered: " + rows())
            page("channelList").positionViewAtIndex(index, ListView.Beginning)
            tap("channelRow" + index)
            keyPads.onF2Pressed()
            compare(loaderQOV.source, config(n))
        }

        function init() {
            loaderQOV.source = ""
            calcTest.rebuild()
            loaderQOV.source = overview
        }

        function test_overviewOpensConfiguration() {
            compare(page("titleText").text, "CALC-Kanäle")
            compare(page("calcRow1").title, "CALC-1")
            compare(page("calcRow2").title, "CALC-2")
            compare(page("calcRow1").subtitle, "-   -")
            verify(!page("calcSwitch1").checked)
            verify(calcTest.grab(root, "calc-overview"))
            tap("calcRow2")
            compare(loaderQOV.source, config(2))
            compare(page("titleText").text, "CALC-2")
            compare(calcTest.selectedCalc(), CalculationChannelEnums.ChannelCALC2)
        }

        // Formula and both inputs chosen by touch, the way back by keys: CALC-1 switches on with
        // the difference's range.
        function test_subtractionByTouchAndKeys() {
            tap("calcRow1")
            verify(!page("inputRow1").visible)
            verify(!page("resetButton").active)
            tap("formulaRow")
            compare(loaderQOV.source, formulas(1))
            verify(calcTest.grab(root, "calc-select-formula"))
            tap("formula" + CalculationChannelEnums.Subtraction)
            compare(loaderQOV.source, config(1))
            compare(page("formulaRow").subtitle, "Ch1 - Ch2")
            verify(page("inputRow1").visible)
            verify(page("inputRow2").visible)
            verify(!page("inputRow3").visible)
            verify(!page("factorRow").visible)
            compare(page("inputRow1").subtitle, "nicht zugewiesen")

            tap("inputRow1")
            compare(loaderQOV.source, inputs(1, 1))
            compare(rows(), ["INA-1", "INA-2", "INA-3", "CAN-1", "INA-4"])
            tap("channelRow0")
            verify(page("channelRow0").value.indexOf("\u2713") >= 0)
            keyPads.onF2Pressed()
            compare(loaderQOV.source, config(1))
            compare(page("inputRow1").subtitle, "INA-1")
            compare(calcTest.added(), 0)

            tap("inputRow2")
            // The second input: the other pressure channels only.
            compare(rows(), ["INA-2", "CAN-1"])
            tap("channelRow0")
            verify(calcTest.grab(root, "calc-select-input"))
            tap("confirmKey")
            compare(loaderQOV.source, config(1))
            compare(page("inputRow2").subtitle, "INA-2")
            compare(calcTest.added(), 1)
            var sent = calcTest.sent()
            compare(sent.minRange, -5)
            compare(sent.maxRange, 10)
            compare(sent.period, 500)
            compare(sent.inputs, ["INA-1", "INA-2"])
            verify(calcTest.channelExists(0))
            verify(page("resetButton").active)
            verify(calcTest.grab(root, "calc-configuration"))

            keyPads.onF2Pressed()
            compare(loaderQOV.source, overview)
            verify(page("calcSwitch1").checked)
            compare(page("calcRow1").subtitle, "Subtraktion   Ch1 - Ch2")
            verify(calcTest.grab(root, "calc-overview-on"))
            // The switch: off and on again.
            tap("calcSwitch1")
            verify(!calculationChannels.calculationChannel1Enable)
            verify(!page("calcSwitch1").checked)
            verify(!calcTest.channelExists(0))
            tap("calcSwitch1")
            verify(calculationChannels.calculationChannel1Enable)
            verify(calcTest.channelExists(0))
        }

        function test_configurationShowsItsOwnCalc() {
            calculationChannels.calculationChannel1Formula = CalculationChannelEnums.PowerTwo
            calculationChannels.calculationChannel2Formula = CalculationChannelEnums.Multiply
            calculationChannels.multiplicityFactor = "3" // CALC-1 is selected
            loaderQOV.source = config(2)
            verify(page("inputRow1").visible)
            verify(!page("inputRow2").visible)
            verify(page("factorRow").visible)
            compare(page("factorField").text, "")
            loaderQOV.source = config(1)
            verify(page("inputRow3").visible)
            verify(!page("factorRow").visible)
        }

        function test_switchOnWithoutFormula() {
            tap("calcSwitch2")
            compare(calcTest.popUps(), 1)
            verify(!calculationChannels.calculationChannel2Enable)
            verify(!page("calcSwitch2").checked)
        }

        function test_dragEndingWhereItStartedWritesNothing() {
            var knob = Find.named(page("calcSwitch2"), "knob")
            mouseDrag(knob, 10, 10, -20, 0)
            compare(calcTest.popUps(), 0)
            mouseDrag(knob, 10, 10, 80, 0) // over the middle: switches on, refused
            compare(calcTest.popUps(), 1)
        }

        // Typed with the language's mark (the stand-in's German comma), kept with a point.
        function test_multiplyFactorTyped_data() {
            return [
                { tag: "negative", typed: "-2", stored: "-2.00", shown: "-2,00", formula: "CH1 * -2.000000", min: -120, max: 0 },
                { tag: "comma", typed: "0,5", stored: "0.50", shown: "0,50", formula: "CH1 * 0.500000", min: 0, max: 30 }
            ]
        }

        function test_multiplyFactorTyped(data) {
            tap("calcRow2")
            tap("formulaRow")
            tap("formula" + CalculationChannelEnums.Multiply)
            verify(page("factorRow").visible)
            compare(page("factorField").text, "")
            pickInput(2, 1, "INA-3")
            compare(calcTest.added(), 0) // no factor yet
            page("factorField").forceActiveFocus()
            type(data.typed)
            verify(loaderQOV.item.showConfirm)
            keyClick(Qt.Key_Return)
            compare(calculationChannels.multiplicityFactor, data.stored)
            compare(page("factorField").text, data.shown)
            verify(!page("factorField").editing)
            verify(calculationChannels.calculationChannel2Enable)
            var sent = calcTest.sent()
            compare(sent.formula, data.formula)
            compare(sent.minRange, data.min)
            compare(sent.maxRange, data.max)
            compare(sent.handle, 513)
            if (data.tag === "negative")
                verify(calcTest.grab(root, "calc-multiply"))
        }

        // Letters and the other mark are not taken: nothing is written and the CALC stays off.
        function test_multiplyFactorTakesOnlyNumbers() {
            tap("calcRow2")
            tap("formulaRow")
            tap("formula" + CalculationChannelEnums.Multiply)
            pickInput(2, 1, "INA-3")
            page("factorField").forceActiveFocus()
            type("abc.")
            compare(page("factorField").text, "")
            verify(!loaderQOV.item.showConfirm)
            keyClick(Qt.Key_Return)
            compare(calculationChannels.multiplicityFactor, "")
            verify(!calculationChannels.calculationChannel2Enable)
            compare(calcTest.added(), 0)
        }

        function test_nameConfirmedOrDiscarded() {
            tap("calcRow1")
            var field = page("nameField")
            compare(field.text, "CALC-1")
            field.forceActiveFocus()
            keyClick(Qt.Key_A, Qt.ControlModifier)
            type("Vorlauf minus Ruecklauf")
            compare(field.text, "Vorlauf minus Ru") // 16 characters
            verify(loaderQOV.item.showConfirm)
            tap("confirmKey")
            compare(calculationChannels.calculationChannel1Name, "Vorlauf minus Ru")
            compare(page("titleText").text, "Vorlauf minus Ru")
            verify(!field.editing)
            // Typed but not confirmed: dropped on leaving.
            field.forceActiveFocus()
            type("X")
            keyPads.onF2Pressed()
            compare(calculationChannels.calculationChannel1Name, "Vorlauf minus Ru")
            compare(page("calcRow1").title, "Vorlauf minus Ru")
        }

        // A name that shows nothing is refused as an empty one: the field shows the kept name.
        function test_blankNameShowsTheKeptName() {
            tap("calcRow1")
            var field = page("nameField")
            field.forceActiveFocus()
            keyClick(Qt.Key_A, Qt.ControlModifier)
            type("   ")
            compare(field.text, "   ")
            tap("confirmKey")
            compare(calculationChannels.calculationChannel1Name, "CALC-1")
            compare(field.text, "CALC-1")
            compare(page("titleText").text, "CALC-1")
            verify(!field.editing)
            verify(!loaderQOV.item.showConfirm)
        }

        // The confirm key and F4 do the same on both pages that show it.
        function test_confirmByTouchOrF4_data() {
            return [ { tag: "touch", f4: false }, { tag: "F4", f4: true } ]
        }
        function test_confirmByTouchOrF4(data) {
            var confirm = function() {
                verify(page("confirmKey").visible)
                if (data.f4)
                    keyPads.onF4Pressed()
                else
                    tap("confirmKey")
            }
            tap("calcRow2")
            tap("formulaRow")
            tap("formula" + CalculationChannelEnums.Subtraction)
            tap("inputRow1")
            tap("channelRow1")
            confirm()
            compare(loaderQOV.source, config(2))
            compare(page("inputRow1").subtitle, "INA-2")
            var field = page("nameField")
            field.forceActiveFocus()
            keyClick(Qt.Key_A, Qt.ControlModifier)
            type("Druckdifferenz")
            confirm()
            compare(calculationChannels.calculationChannel2Name, "Druckdifferenz")
            verify(!loaderQOV.item.showConfirm)
        }

        function test_resetClearsTheCalc() {
            tap("calcRow1")
            tap("resetButton") // formula None: inert
            tap("formulaRow")
            tap("formula" + CalculationChannelEnums.Volume)
            compare(page("inputRow1").title, "Kanal 1")
            pickInput(1, 1, "INA-3")
            verify(calculationChannels.calculationChannel1Enable)
            tap("resetButton")
            verify(!calculationChannels.calculationChannel1Enable)
            compare(calculationChannels.calculationChannel1Formula, CalculationChannelEnums.None)
            compare(calcTest.removed(), 1)
            tryCompare(page("inputRow1"), "visible", false)
            compare(page("formulaRow").subtitle, "-")
            verify(!page("resetButton").active)
        }

        // CALC-1 carries the trigger and the user switches it off on its pages (its switch,
        // another formula, the reset): the trigger goes, and the user is told that the input is
        // switched off, not that it is unplugged, in either language.
        function test_triggerOnACalcSwitchedOff_data() {
            var off = "Der Triggereingang CALC-1 ist ausgeschaltet. Der Trigger wurde gelöscht"
            var offEnglish = "The trigger input CALC-1 is switched off. The trigger was cleared"
            return [
                {tag: "its switch", how: "switch", english: false, said: off},
                {tag: "its switch, English", how: "switch", english: true, said: offEnglish},
                {tag: "another formula", how: "formula", english: false, said: off},
                {tag: "the reset", how: "reset", english: false, said: off},
                {tag: "the reset, English", how: "reset", english: true, said: offEnglish}
            ]
        }
        function test_triggerOnACalcSwitchedOff(data) {
            verify(calcTest.armTrigger())
            verify(calcTest.english(data.english))
            if (data.how === "switch") {
                tap("calcSwitch1")
            } else {
                tap("calcRow1")
                if (data.how === "reset") {
                    tap("resetButton")
                } else {
                    tap("formulaRow")
                    tap("formula" + CalculationChannelEnums.Multiply)
                    compare(loaderQOV.source, config(1))
                }
            }
            calcTest.english(false)
            verify(!calculationChannels.calculationChannel1Enable)
            verify(!calcTest.channelExists(0))
            verify(calcTest.triggerCleared())
            compare(calcTest.said(), [data.said])
        }

        function test_keys_data() {
            var views = Shell.available(Shell.channelViews)
            var table = []
            var pages = [
                { name: "overview", url: overview, back: Shell.mainMenu },
                { name: "configuration", url: config(1), back: overview },
                { name: "formula", url: formulas(2), back: config(2) },
                { name: "input", url: inputs(2, 3), back: config(2) }
            ]
            for (var i = 0; i < pages.length; ++i) {
                var p = pages[i]
                table.push({ tag: p.name + " F1", url: p.url, key: "onF1Pressed", to: views ? Shell.channelViews : p.url })
                table.push({ tag: p.name + " F2", url: p.url, key: "onF2Pressed", to: p.back })
                table.push({ tag: p.name + " F3", url: p.url, key: "onF3Pressed", to: p.url })
                // F4 confirms where the confirm key shows: the input list goes back with its
                // channel, the others have nothing to confirm yet.
                table.push({ tag: p.name + " F4", url: p.url, key: "onF4Pressed", to: p.name === "input" ? p.back : p.url })
            }
            return table
        }

        function test_keys(data) {
            loaderQOV.source = data.url
            keyPads[data.key]()
            compare(loaderQOV.source, data.to)
        }

        function test_backSoftKey_data() {
            return [
                { tag: "overview", url: overview, to: Shell.mainMenu },
                { tag: "configuration", url: config(2), to: overview },
                { tag: "formula", url: formulas(1), to: config(1) },
                { tag: "input", url: inputs(1, 2), to: config(1) }
            ]
        }

        function test_backSoftKey(data) {
            loaderQOV.source = data.url
            tap("backKey")
            compare(loaderQOV.source, data.to)
        }
    }
}
