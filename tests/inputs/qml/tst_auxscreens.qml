import QtQuick 2.15
import QtTest 1.2
import qov2.enums 1.0
import "../../app/qml/find.js" as Find

Item {
    id: root
    width: 800
    height: 480

    Loader {
        id: loaderQOV
        anchors.fill: parent
    }

    SignalSpy {
        id: focusIns
        signalName: "activeFocusChanged"
    }
    // Every pop-up text shown.
    property var shownMessages: []
    Connections {
        target: popUpManager
        function onMessageChanged() { root.shownMessages.push(popUpManager.message) }
    }

    TestCase {
        name: "AuxScreens"
        when: windowShown

        readonly property string dir: "qrc:/qml_src/Menu/AuxChannels/"
        readonly property string preset: '{"customUnit":"","maxRange":150,"minRange":0,"name":"Oil temp","physicalQuantity":3,"signalInputType":1}'

        function item(name) {
            var found = Find.named(loaderQOV.item, name)
            verify(found !== null, "no item " + name)
            return found
        }
        function show(file) {
            loaderQOV.source = dir + file
            verify(loaderQOV.item !== null, file)
        }
        function scrollToEnd() {
            var list = item("rowList")
            list.contentY = Math.max(0, list.contentHeight - list.height)
        }
        function edit(rowName, text) {
            mouseClick(item(rowName))
            verify(item("editPanel").visible)
            item("editField").text = text
        }

        function init() {
            analogAuxManager.AUX1Enable = false
            analogAuxManager.AUX2Enable = false
            analogAuxManager.AUX1Name = "Aux channel 1"
            analogAuxManager.AUX1Unit = AnalogAuxEnums.PRESSURE
            analogAuxManager.AUX1InputSignal = AnalogAuxEnums.SIGNAL_INPUT_TYPE_0_20mA
            analogAuxManager.AUX1MinRange = "0"
            analogAuxManager.AUX1MaxRange = "100"
            analogAuxManager.AUX2Name = "Aux channel 2"
            analogAuxManager.AUX2Unit = AnalogAuxEnums.PRESSURE
            analogAuxManager.AUX2InputSignal = AnalogAuxEnums.SIGNAL_INPUT_TYPE_0_20mA
            analogAuxManager.AUX2MinRange = "0"
            analogAuxManager.AUX2MaxRange = "100"
            auxTest.stick(false)
            show("MenuAuxChannels.qml")
        }

        function test_inputsSwitchAndOpen() {
            compare(item("titleText").text, "AUX-Kanäle")
            compare(item("aux1Row").title, "Aux channel 1")
            compare(item("aux1Row").subtitle, "0 ... 20 mA, 0 ... 100bar")
            compare(item("aux2Row").title, "Aux channel 2")
            // Off: the configuration does not open.
            mouseClick(item("aux1Row"), 100, 40)
            compare(loaderQOV.source, dir + "MenuAuxChannels.qml")
            var before = auxTest.framesSent(14)
            mouseClick(item("aux1Switch"))
            verify(analogAuxManager.AUX1Enable)
            verify(item("aux1Switch").checked)
            compare(auxTest.framesSent(14), before + 1)
            verify(auxTest.grab(root, "aux-channels"))
            mouseClick(item("aux1Row"), 100, 40)
            compare(loaderQOV.source, dir + "MenuAuxChannelsAUX1Configuration.qml")
            keyPads.onF2Pressed()
            compare(loaderQOV.source, dir + "MenuAuxChannels.qml")
            var removed = auxTest.framesSent(10)
            mouseClick(item("aux1Switch"))
            verify(!analogAuxManager.AUX1Enable)
            compare(auxTest.framesSent(10), removed + 1)
        }

        function test_nameEditedWithKeys() {
            analogAuxManager.AUX2Enable = true
            show("MenuAuxChannelsAUX2Configuration.qml")
            compare(item("titleText").text, "AUX2 Konfiguration")
            focusIns.clear()
            focusIns.target = item("editField")
            edit("nameRow", "Pump pressure")
            verify(item("confirmKey").visible)
            verify(auxTest.grab(root, "aux-configuration-edit-name"))
            keyPads.onF2Pressed() // ends the editing without saving
            verify(!item("editPanel").visible)
            compare(analogAuxManager.AUX2Name, "Aux channel 2")
            compare(loaderQOV.source, dir + "MenuAuxChannelsAUX2Configuration.qml")
            edit("nameRow", "Pump pressure and more text")
            // The second edit takes the focus anew, which brings the keyboard up again.
            verify(item("editField").activeFocus)
            compare(focusIns.count, 3) // in, out, in
            focusIns.target = null
            compare(item("editField").text, "Pump pressure an") // at most 16 characters
            keyPads.onF4Pressed()
            compare(analogAuxManager.AUX2Name, "Pump pressure an")
            compare(item("nameRow").value, "Pump pressure an")
            analogAuxManager.AUX2Name = "Aux channel 2"
        }

        function test_inputSignalChoice() {
            show("MenuAuxChannelsAUX1InputSignalConfiguration.qml")
            mouseClick(item("signalRow1"))
            compare(analogAuxManager.AUX1InputSignal, AnalogAuxEnums.SIGNAL_INPUT_TYPE_4_20mA)
            verify(item("signalRow1").highlighted)
            verify(!item("signalRow0").highlighted)
            verify(auxTest.grab(root, "aux-input-signal"))
            mouseClick(item("backKey"))
            compare(loaderQOV.source, dir + "MenuAuxChannelsAUX1Configuration.qml")
            compare(item("inputSignalRow").value, "4 ... 20 mA")
        }

        // Shown and typed with the language's mark (the stand-in's German comma), kept with a
        // point; a point groups thousands in German and is no decimal mark, nor is an exponent
        // typed: the editor keeps it.
        function test_displayValues_data() {
            return [
                { tag: "comma", text: "12,75", stored: "12.75", shown: "12,75" },
                { tag: "negative", text: "-40", stored: "-40.00", shown: "-40,00" },
                { tag: "point", text: "12.5", stored: "100.00", shown: "100,00", refused: true },
                { tag: "empty", text: "", stored: "100.00", shown: "100,00", refused: true },
                // Plain numbers only: no exponent, and no end on the other one.
                { tag: "exponent", text: "1e308", stored: "100.00", shown: "100,00", refused: true },
                { tag: "small exponent", text: "1,5e2", stored: "100.00", shown: "100,00", refused: true },
                { tag: "the other end", text: "0", stored: "100.00", shown: "100,00" }
            ]
        }
        function test_displayValues(data) {
            show("MenuAuxChannelsAUX1DisplayValueConfiguration.qml")
            compare(item("maxRow").value, "100,00")
            mouseClick(item("maxRow"))
            compare(item("editField").text, "100,00")
            item("editField").text = data.text
            mouseClick(item("confirmKey"))
            compare(item("editPanel").visible, data.refused === true)
            compare(analogAuxManager.AUX1MaxRange, data.stored)
            compare(item("maxRow").value, data.shown)
            if (data.tag === "comma")
                verify(auxTest.grab(root, "aux-display-value"))
        }

        // The trigger on AUX-1 at 8 bar of 0 ... 10, the range edited end by end: a minimum of
        // 100 leaves the level out (100 ... 10), and the user is told so, naming the channel;
        // the maximum 0 then holds 8 again, but the level is gone, as the user was told.
        function test_triggerLevelLeftOutByTheRangeIsAnnounced() {
            analogAuxManager.AUX1MaxRange = "10"
            analogAuxManager.AUX1Enable = true
            verify(auxTest.confirmAux(5, "AUX-1"))
            dataLogger.triggerLevelText = "8"
            compare(dataLogger.triggerLevelText, "8")
            compare(dataLogger.triggerUnit, "bar")
            root.shownMessages = []
            show("MenuAuxChannelsAUX1DisplayValueConfiguration.qml")
            mouseClick(item("minRow"))
            item("editField").text = "100"
            mouseClick(item("confirmKey"))
            compare(analogAuxManager.AUX1MinRange, "100.00")
            compare(dataLogger.triggerLevelText, "")
            var said = "Der Trigger-Level von AUX-1 liegt außerhalb des Messbereichs und wurde gelöscht"
            tryVerify(function() { return root.shownMessages.indexOf(said) >= 0 }, 15000, said + " in " + root.shownMessages)
            mouseClick(item("maxRow"))
            item("editField").text = "0"
            mouseClick(item("confirmKey"))
            compare(analogAuxManager.AUX1MaxRange, "0.00")
            compare(dataLogger.triggerLevelText, "")
            compare(root.shownMessages.filter(function(m) { return m === said }).length, 1)

            // The input switched off on its page takes the channel, and the trigger with it.
            dataLogger.triggerLevelText = "50"
            compare(dataLogger.triggerLevelText, "50")
            show("MenuAuxChannels.qml")
            mouseClick(item("aux1Switch"))
            verify(!analogAuxManager.AUX1Enable)
            compare(dataLogger.triggerInformation, "-,-")
            var gone = "Der Triggereingang AUX-1 ist ausgeschaltet. Der Trigger wurde gelöscht"
            tryVerify(function() { return root.shownMessages.indexOf(gone) >= 0 }, 15000, gone + " in " + root.shownMessages)
            analogAuxManager.AUX1MinRange = "0"
            analogAuxManager.AUX1MaxRange = "100"
        }

        // The trigger on AUX-1: the input switched off on its page takes the trigger, and the
        // user is told that the input is switched off; the co-processor reporting its sensor
        // gone (unplugged) says that it is not connected. In either language.
        function test_triggerInputSwitchedOffOrUnplugged_data() {
            return [
                {tag: "switched off", unplug: false, english: false,
                 said: "Der Triggereingang AUX-1 ist ausgeschaltet. Der Trigger wurde gelöscht"},
                {tag: "switched off, English", unplug: false, english: true,
                 said: "The trigger input AUX-1 is switched off. The trigger was cleared"},
                {tag: "unplugged", unplug: true, english: false,
                 said: "Der Triggereingang AUX-1 ist nicht angeschlossen. Der Trigger wurde gelöscht"},
                {tag: "unplugged, English", unplug: true, english: true,
                 said: "The trigger input AUX-1 is not connected. The trigger was cleared"}
            ]
        }
        function test_triggerInputSwitchedOffOrUnplugged(data) {
            analogAuxManager.AUX1Enable = true
            verify(auxTest.confirmAux(5, "AUX-1"))
            dataLogger.triggerLevelText = "50"
            compare(dataLogger.triggerLevelText, "50")
            root.shownMessages = []
            verify(auxTest.english(data.english))
            if (data.unplug) {
                auxTest.unplug(5)
            } else {
                mouseClick(item("aux1Switch"))
                verify(!analogAuxManager.AUX1Enable)
            }
            auxTest.english(false)
            compare(dataLogger.triggerInformation, "-,-")
            tryVerify(function() { return root.shownMessages.indexOf(data.said) >= 0 }, 15000, data.said + " in " + root.shownMessages)
            compare(root.shownMessages.filter(function(m) { return m.indexOf("AUX-1") >= 0 }), [data.said])
        }

        function test_units() {
            show("MenuAuxChannelsAUX1DisplayValueUnitsConfiguration.qml")
            mouseClick(item("unitRow" + AnalogAuxEnums.TEMPERATURE))
            compare(analogAuxManager.AUX1Unit, AnalogAuxEnums.TEMPERATURE)
            verify(item("unitRow" + AnalogAuxEnums.TEMPERATURE).highlighted)
            scrollToEnd()
            edit("customUnitRow", "m3/h-long")
            keyPads.onF4Pressed()
            compare(analogAuxManager.AUX1CustomUnit, "m3/h-l")
            compare(analogAuxManager.AUX1Unit, AnalogAuxEnums.CUSTOM)
            compare(analogAuxManager.AUX1UnitText, "m3/h-l")
            verify(auxTest.grab(root, "aux-units"))
        }

        function test_saveAndLoadFromTheLibrary() {
            analogAuxManager.AUX1Enable = true
            show("MenuAuxChannelsAUX1Configuration.qml")
            verify(!item("libraryRow").enabled)
            auxTest.stick(true)
            verify(item("libraryRow").enabled)
            compare(auxTest.libraryText(), "{}")
            mouseClick(item("confirmKey")) // the save key
            compare(auxTest.libraryText(), '{"auxChannelList":[{"customUnit":"","maxRange":100,"minRange":0,"name":"Aux channel 1","physicalQuantity":2,"signalInputType":0}]}')

            auxTest.stick(true, '{"auxChannelList":[{"name":"Tank"},' + preset + ']}')
            show("MenuAuxChannelsAUX1Configuration.qml")
            scrollToEnd()
            mouseClick(item("libraryRow"))
            compare(loaderQOV.source, dir + "MenuAuxChannelsAUX1Library.qml")
            compare(item("presetRow1").title, "Oil temp")
            compare(item("presetRow1").subtitle, "4 ... 20 mA, 0 ... 150°C")
            verify(auxTest.grab(root, "aux-library"))
            mouseClick(item("presetRow1"))
            compare(loaderQOV.source, dir + "MenuAuxChannelsAUX1Configuration.qml")
            compare(analogAuxManager.AUX1Name, "Oil temp")
            compare(analogAuxManager.AUX1InputSignal, AnalogAuxEnums.SIGNAL_INPUT_TYPE_4_20mA)
            compare(analogAuxManager.AUX1MaxRange, "150.00")
            compare(item("unitRow").value, "°C")
            verify(auxTest.grab(root, "aux-configuration"))

            // The marked preset stays highlighted; removing the stick leaves the library.
            scrollToEnd()
            mouseClick(item("libraryRow"))
            verify(item("presetRow1").highlighted)
            auxTest.stick(false)
            compare(loaderQOV.source, dir + "MenuAuxChannelsAUX1Configuration.qml")
            verify(!item("libraryRow").enabled)
        }

        // The input switched off (as the service does) while its library page is open: the
        // preset chosen there is taken for its next switch-on, and the input stays off on
        // every page, as its channel is.
        function test_presetOntoAnInputSwitchedOffMeanwhile() {
            analogAuxManager.AUX2Enable = true
            auxTest.stick(true, '{"auxChannelList":[' + preset + ']}')
            show("MenuAuxChannelsAUX2Configuration.qml")
            scrollToEnd()
            mouseClick(item("libraryRow"))
            compare(loaderQOV.source, dir + "MenuAuxChannelsAUX2Library.qml")
            analogAuxManager.AUX2Enable = false
            var configured = auxTest.framesSent(14)
            mouseClick(item("presetRow0"))
            compare(loaderQOV.source, dir + "MenuAuxChannelsAUX2Configuration.qml")
            compare(analogAuxManager.AUX2Name, "Oil temp")
            verify(!analogAuxManager.AUX2Enable)
            compare(auxTest.framesSent(14), configured)
            keyPads.onF2Pressed()
            compare(loaderQOV.source, dir + "MenuAuxChannels.qml")
            compare(item("aux2Row").title, "Oil temp")
            compare(item("aux2Row").subtitle, "4 ... 20 mA, 0 ... 150°C")
            verify(!item("aux2Switch").checked)
            // Switched on, it comes with the preset's signal.
            mouseClick(item("aux2Switch"))
            verify(analogAuxManager.AUX2Enable)
            compare(auxTest.framesSent(14), configured + 1)
        }
    }
}
