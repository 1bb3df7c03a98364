import QtQuick 2.15
import QtTest 1.2
import "find.js" as Find
import qov2.enums 1.0

// The converter screens with the real converter configuration: the list of present slots, the
// channel page with its name entry, the signal pages per input kind, the measurement range and
// the unit page, driven by touches, typed keys and the function keys.
Item {
    id: root
    width: 800
    height: 480

    Loader {
        id: screen
        anchors.fill: parent
        source: "qrc:/qml_src/BackgroundScreen.qml"
    }

    TestCase {
        name: "VADCScreens"
        when: windowShown

        property var main: screen.item
        readonly property string folder: "qrc:/qml_src/Menu/VoltageCurrentFrequencyConverter/"
        readonly property string list: folder + "MenuVADCChannels.qml"
        readonly property string configuration: folder + "MenuVADCChannelConfiguration.qml"
        readonly property string range: folder + "MenuVADCChannelMeasurementRangeConfiguration.qml"
        readonly property string units: folder + "MenuVADCChannelMeasurementRangeUnitsConfiguration.qml"
        property var ids: []

        function item(name) {
            var found = Find.named(main.contentLoader.item, name)
            verify(found !== null, "no item " + name)
            return found
        }

        function show(url) {
            main.contentLoader.source = url
            tryCompare(main.contentLoader, "status", Loader.Ready)
        }

        // Types into an entry row's field through key events and finishes with Return.
        function type(row, text) {
            var field = Find.named(row, "entryField")
            var box = Find.named(row, "entryBox")
            mouseClick(box, 30, 30)
            verify(field.activeFocus)
            // The keyboard comes up below the field being typed into; the instrument's keyboard
            // is 711 wide in the proportions 1336:600.
            tryVerify(function() { return Qt.inputMethod.visible && Qt.inputMethod.keyboardRectangle.height > 0 })
            var top = Math.min(Qt.inputMethod.keyboardRectangle.y, root.height - 711 * 600 / 1336)
            var bottom = box.mapToItem(null, 0, box.height).y
            verify(bottom <= top, "field hidden: " + bottom + " > " + top)
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (var i = 0; i < text.length; ++i)
                keyClick(text.charCodeAt(i) >= 97 && text.charCodeAt(i) <= 122
                         ? Qt.Key_A + text.charCodeAt(i) - 97 : text.charAt(i), Qt.NoModifier)
            keyClick(Qt.Key_Return)
        }

        // A panel with converter channels of these input kinds on these slots.
        function panel(variant, slots, kinds) {
            for (var i = 0; i < ids.length; ++i)
                shellTest.converterGoes(ids[i])
            ids = []
            vadcManager.setFrontPannelVersion(variant)
            for (var k = 0; k < slots.length; ++k)
                ids.push(shellTest.converterArrives(slots[k], kinds[k]))
        }

        function openSlot(slot, kind) {
            panel(0, [slot], [kind])
            show(list)
            mouseClick(item("vadcRow0"), 100, 40)
            compare(main.contentLoader.source, configuration)
        }

        function init() {
            shellTest.clearPopUps()
        }

        function cleanup() {
            Qt.inputMethod.hide()
        }

        function test_listShowsPresentSlots() {
            panel(0, [], [])
            show(list)
            verify(item("noChannels").visible)
            compare(item("titleText").text, "Spannungs-Strom-Frequenz-Wandler")

            panel(16, [5, 2], [VADCEnums.SIGNAL_INPUT_20mA, VADCEnums.SIGNAL_INPUT_All])
            compare(vadcManager.vadcChannelsAvailable, "IN-2, IN-5")
            tryCompare(item("vadcChannelList"), "count", 2)
            verify(!item("noChannels").visible)
            compare(item("vadcRow0").title, "CAN-2")
            compare(item("vadcRow0").subtitle, "-48 ... 48 V   |   -48 ... 48 V")
            compare(item("vadcRow1").title, "CAN-5")
            compare(item("vadcRow1").subtitle, "-20 ... 20 mA   |   -20 ... 20 mA")
            verify(shellTest.grab(root, "vadc-channels"))

            // A channel that goes leaves the list.
            shellTest.converterGoes(ids[1])
            tryCompare(item("vadcChannelList"), "count", 1)
            compare(item("vadcRow0").title, "CAN-5")
        }

        function test_rowOpensItsChannel() {
            panel(0, [1, 3], [VADCEnums.SIGNAL_INPUT_5kHz, VADCEnums.SIGNAL_INPUT_48V])
            show(list)
            mouseClick(item("vadcRow1"), 100, 40)
            compare(vadcManager.selectedVADCChannel, 2)
            compare(main.contentLoader.source, configuration)
            compare(item("signalRow").value, "-48 ... 48V")
            compare(item("rangeRow").value, "-48 ... 48 V")
            verify(shellTest.grab(root, "vadc-channel-configuration"))
            // Back to the list by F2 and by the back key.
            keyPads.onF2Pressed()
            compare(main.contentLoader.source, list)
            mouseClick(item("vadcRow0"), 100, 40)
            compare(vadcManager.selectedVADCChannel, 0)
            compare(item("signalRow").value, "0 ... 5 kHz")
            mouseClick(item("backKey"), 40, 40)
            compare(main.contentLoader.source, list)
        }

        function test_nameIsTypedAndSent() {
            openSlot(2, VADCEnums.SIGNAL_INPUT_4A)
            var sent = shellTest.converterRecordsSent()
            type(item("nameRow"), "pumpe")
            compare(shellTest.converterRecordsSent(), sent + 1)
            var record = shellTest.lastConverterRecord()
            compare(record.channelName, "pumpe")
            compare(record.channelDescriptor, "IN-2")
            compare(record.channelId, ids[0])
            compare(vadcManager.vadcChannelNameAtIndex, "pumpe")
            keyPads.onF2Pressed()
            compare(item("vadcRow0").title, "IN-2  pumpe")
        }

        function test_typedNameIsDroppedWhenLeaving() {
            openSlot(4, VADCEnums.SIGNAL_INPUT_4A)
            var sent = shellTest.converterRecordsSent()
            var field = Find.named(item("nameRow"), "entryField")
            field.text = "halb"
            main.contentLoader.item.discardChanges()
            compare(field.text, vadcManager.vadcChannelNameAtIndex)
            compare(shellTest.converterRecordsSent(), sent)
        }

        function test_signalEntryOpensPageOfInputKind_data() {
            return [
                { tag: "5 kHz", kind: 0, page: "MenuVADCChannelInputSignalConfiguration5kHz.qml", options: [7] },
                { tag: "48 V", kind: 1, page: "MenuVADCChannelInputSignalConfiguration48V.qml", options: [3, 4] },
                { tag: "4 A", kind: 2, page: "MenuVADCChannelInputSignalConfiguration4A.qml", options: [5, 6] },
                { tag: "20 mA", kind: 3, page: "MenuVADCChannelInputSignalConfiguration20mA.qml", options: [0, 1, 2] },
                { tag: "universal", kind: 4, page: "MenuVADCChannelInputSignalConfiguration.qml", options: [0, 1, 2, 3, 4, 5, 6, 7] },
                { tag: "no kind", kind: 5, page: "", options: [] },
                { tag: "unknown kind", kind: 42, page: "", options: [] }
            ]
        }

        function test_signalEntryOpensPageOfInputKind(data) {
            openSlot(1, data.kind)
            mouseClick(item("signalRow"), 100, 40)
            if (data.page === "") {
                compare(item("signalRow").value, "UNKNOWN")
                compare(main.contentLoader.source, configuration)
                return
            }
            compare(main.contentLoader.source, folder + data.page)
            for (var v = 0; v <= 9; ++v) {
                var option = Find.named(main.contentLoader.item, "signalOption" + v)
                compare(option !== null, data.options.indexOf(v) >= 0, "option " + v)
            }
            // The configured range is marked; a touch sets another one at once.
            var chosen = data.options[0]
            verify(Find.named(item("signalOption" + data.options[data.options.length - 1]), "selectedMark").visible
                   || data.kind === 4)
            mouseClick(item("signalOption" + chosen), 100, 40)
            compare(vadcManager.highlightedSignal, chosen)
            verify(Find.named(item("signalOption" + chosen), "selectedMark").visible)
            compare(shellTest.lastConverterRecord().signalConfigured, chosen)
            if (data.kind === 4)
                verify(shellTest.grab(root, "vadc-signal-universal"))
            keyPads.onF2Pressed()
            compare(main.contentLoader.source, configuration)
        }

        function test_measurementRangeIsTyped() {
            openSlot(3, VADCEnums.SIGNAL_INPUT_48V)
            mouseClick(item("rangeRow"), 100, 40)
            compare(main.contentLoader.source, range)
            compare(Find.named(item("minRow"), "entryField").text, "-48")
            compare(item("unitRow").value, "V")

            var sent = shellTest.converterRecordsSent()
            type(item("minRow"), "0,5")
            compare(shellTest.lastConverterRecord().minRange, 0.5)
            type(item("maxRow"), "1e6")
            compare(shellTest.lastConverterRecord().maxRange, 1000000)
            compare(vadcManager.vadcMeasurementRangeAtIndex, "0.5 ... 1e+06 V")
            compare(shellTest.converterRecordsSent(), sent + 2)

            // An end the channel's numbers cannot carry (as an AUX range would not) is sent
            // nowhere; the field shows the end that holds.
            type(item("maxRow"), "1e308")
            compare(vadcManager.vadcMaxRangeatIndex, 1000000)
            compare(Find.named(item("maxRow"), "entryField").text, "1000000")
            type(item("maxRow"), "0,5")
            compare(vadcManager.vadcMaxRangeatIndex, 1000000)
            compare(shellTest.converterRecordsSent(), sent + 2)

            // Text that is no number is framed red and sent nowhere.
            type(item("maxRow"), "zehn")
            verify(!item("maxRow").acceptable)
            compare(shellTest.converterRecordsSent(), sent + 2)
            verify(shellTest.grab(root, "vadc-measurement-range"))
            main.contentLoader.item.discardChanges()
            verify(item("maxRow").acceptable)
            compare(Find.named(item("maxRow"), "entryField").text, "1000000")
            keyPads.onF2Pressed()
            compare(main.contentLoader.source, configuration)
            compare(item("rangeRow").value, "0.5 ... 1e+06 V")
        }

        function test_unitIsChosenOrTyped() {
            openSlot(2, VADCEnums.SIGNAL_INPUT_20mA)
            show(units)
            verify(Find.named(item("unitOption" + VADCEnums.CURRENT_MA), "selectedMark").visible)
            mouseClick(item("unitOption" + VADCEnums.PRESSURE), 100, 40)
            compare(shellTest.lastConverterRecord().unit, VADCEnums.PRESSURE)
            compare(vadcManager.vadcUnitAtIndex, "bar")
            verify(Find.named(item("unitOption" + VADCEnums.PRESSURE), "selectedMark").visible)
            verify(!Find.named(item("unitOption" + VADCEnums.CURRENT_MA), "selectedMark").visible)

            type(item("customUnitRow"), "nm")
            var record = shellTest.lastConverterRecord()
            compare(record.unit, VADCEnums.CUSTOM)
            compare(record.customUnit, "nm")
            verify(Find.named(item("unitOption" + VADCEnums.CUSTOM), "selectedMark").visible)
            compare(item("unitOption" + VADCEnums.CUSTOM).subtitle, "nm")
            verify(shellTest.grab(root, "vadc-units"))
            keyPads.onF2Pressed()
            compare(main.contentLoader.source, range)
            compare(item("unitRow").value, "nm")
        }
    }
}
