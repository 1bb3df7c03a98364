import QtQuick 2.15
import QtTest 1.2
import "../../app/qml/find.js" as Find

Item {
    id: root
    width: 800
    height: 480

    Loader {
        id: loaderQOV
        anchors.fill: parent
    }

    TestCase {
        name: "ChannelEditScreens"
        when: windowShown

        readonly property string edit: "qrc:/qml_src/ChannelsEdit/ChannelsEdit.qml"
        readonly property string info: "qrc:/qml_src/ChannelsView/SensorInformation.qml"
        readonly property string views: "qrc:/qml_src/ChannelsView/SwipeViewChannelsView.qml"

        function item(name) {
            var found = Find.named(loaderQOV.item, name)
            verify(found !== null, "no item " + name)
            return found
        }
        function show(file) {
            loaderQOV.source = ""
            loaderQOV.source = file
            verify(loaderQOV.item !== null, file)
            waitForRendering(loaderQOV.item)
        }
        function row(r) {
            var list = item("rowList")
            list.positionViewAtIndex(r, 0)
            wait(0)
            return item("channelRow" + r)
        }
        function rowPart(r, part) { return Find.named(row(r), part) }
        function colourChannel(r) {
            item("colourChannelList").positionViewAtIndex(r, 0)
            return item("colourChannel" + r)
        }
        function infoButton(r) {
            item("channelButtons").positionViewAtIndex(r, 0)
            return item("channelButton" + r)
        }
        function channel(i) { return editTest.channels()[i].split("|") }

        function init() {
            editTest.reset()
            show(edit)
        }

        function test_shortNamesAndTextColours() {
            mouseClick(rowPart(6, "colourBox")) // CALC-2: the colour choice opens
            verify(item("colourChoice").visible)
            var expected = [["I4", "white"], ["I4T", "black"], ["C1", "white"], ["C1T", "black"],
                            ["C2", "white"], ["C-1", "black"], ["C-2", "white"]]
            var list = item("colourChannelList")
            for (var i = 0; i < expected.length; ++i) {
                list.positionViewAtIndex(i, 0)
                var button = item("colourChannel" + i)
                var label = button.children[0]
                compare(label.text, expected[i][0])
                if (i !== 6) // the chosen one is drawn black on its frame
                    compare(label.color.toString(), expected[i][1] === "black" ? "#000000" : "#ffffff")
            }
            compare(Find.named(row(3), "colourBoxName").color.toString(), "#000000") // #ffc003
            compare(Find.named(row(2), "colourBoxName").color.toString(), "#ffffff")
            verify(editTest.grab(root, "channels-edit-colour"))
        }

        function test_colourLeftWithF1IsDropped() {
            mouseClick(rowPart(2, "colourBox")) // CAN-1
            mouseClick(item("colour6")) // #7030a0
            compare(rowPart(2, "colourBox").color.toString(), "#7030a0")
            keyPads.onF1Pressed()
            compare(loaderQOV.source.toString(), views)
            compare(channel(2)[2], "#00b050")
            compare(editTest.led(256), 0) // the dialog's LED went off with it
        }

        function test_colourConfirmedWithF4IsApplied() {
            mouseClick(rowPart(2, "colourBox"))
            mouseClick(item("colour6"))
            keyPads.onF4Pressed() // nothing in the colour choice
            verify(item("colourChoice").visible)
            keyPads.onF2Pressed() // back to the rows, the edit kept
            verify(!item("colourChoice").visible)
            verify(item("rowList").visible)
            verify(editTest.grab(root, "channels-edit"))
            keyPads.onF4Pressed()
            compare(loaderQOV.source.toString(), views)
            compare(channel(2)[2], "#7030a0")
        }

        function test_canLedFollowsTheColourChoice() {
            mouseClick(rowPart(2, "colourBox")) // CAN-1 on sensor 256
            compare(editTest.led(256), 1)
            mouseClick(colourChannel(4)) // CAN-2 on sensor 257
            compare(editTest.led(256), 0)
            compare(editTest.led(257), 1)
            mouseClick(colourChannel(5)) // CALC-1
            compare(editTest.led(257), 0)
            mouseClick(colourChannel(3)) // CAN-1T
            compare(editTest.led(256), 1)
            mouseClick(item("backKey"))
            compare(editTest.led(256), 0)
            verify(!item("colourChoice").visible)
        }

        function test_descriptionEdit() {
            mouseClick(rowPart(4, "descriptionBox")) // CAN-2
            verify(item("nameEditor").visible)
            compare(editTest.led(257), 1)
            var field = item("nameField")
            verify(field.activeFocus)
            keyClick(Qt.Key_P); keyClick(Qt.Key_U); keyClick(Qt.Key_M); keyClick(Qt.Key_P)
            compare(field.text, "pump")
            for (var i = 0; i < 20; ++i)
                keyClick(Qt.Key_A)
            compare(field.text.length, 16)
            compare(item("nameCounter").text, "16/16")
            verify(editTest.grab(root, "channels-edit-description"))
            keyPads.onF4Pressed() // into the row
            verify(!item("nameEditor").visible)
            compare(editTest.led(257), 0)
            compare(Find.named(row(4), "descriptionText").text, "pumpaaaaaaaaaaaa")
            compare(channel(4)[1], "") // not yet applied
            mouseClick(item("confirmKey"))
            compare(loaderQOV.source.toString(), views)
            compare(channel(4)[1], "pumpaaaaaaaaaaaa")
        }

        function test_positionEditAndCancel() {
            mouseClick(rowPart(1, "positionBox"))
            verify(item("positionEditor").visible)
            compare(item("positionField").text, "1")
            item("positionField").text = "3"
            verify(editTest.grab(root, "channels-edit-position"))
            keyPads.onF4Pressed()
            compare(Find.named(row(3), "colourBoxName").text, "INA-4T")
            mouseClick(rowPart(0, "positionBox"))
            item("positionField").text = "9" // beyond the last row
            keyPads.onF4Pressed()
            compare(Find.named(row(0), "colourBoxName").text, "INA-4")
            mouseClick(rowPart(0, "positionBox"))
            keyPads.onF2Pressed() // ends the editor only
            verify(!item("positionEditor").visible)
            compare(loaderQOV.source.toString(), edit)
            keyPads.onF4Pressed()
            var names = editTest.channels().map(function(c) { return c.split("|")[0] })
            compare(names.slice(0, 4), ["INA-4", "CAN-1", "CAN-1T", "INA-4T"])
        }

        function test_activeFlagAndF2Leaves() {
            mouseClick(rowPart(0, "ioBox"))
            verify(Find.named(row(0), "ioBox").color.toString() === "#ffb81c")
            keyPads.onF2Pressed()
            compare(loaderQOV.source.toString(), views)
            compare(channel(0)[3], "off")
            show(edit)
            mouseClick(rowPart(0, "ioBox"))
            mouseClick(rowPart(6, "ioBox"))
            keyPads.onF4Pressed()
            compare(channel(0)[3], "on")
            compare(channel(6)[3], "off")
        }

        function test_dragMovesARow() {
            var list = item("rowList")
            list.positionViewAtIndex(0, 0)
            var from = item("channelRow1").mapToItem(list, 400, 50)
            var to = { y: from.y + 2 * 99 + 10 } // over the row two below
            mousePress(list, from.x, from.y)
            wait(900) // press and hold
            // In the list's coordinates: the row held moves under the pointer.
            for (var s = 1; s <= 10; ++s)
                mouseMove(list, from.x, from.y + (to.y - from.y) * s / 10, 20, Qt.LeftButton)
            mouseRelease(list, from.x, to.y)
            wait(200)
            compare(Find.named(row(3), "colourBoxName").text, "INA-4T")
            keyPads.onF4Pressed()
            var names = editTest.channels().map(function(c) { return c.split("|")[0] })
            compare(names.indexOf("INA-4T"), 3)
        }

        // The details belong to the row chosen although an inactive channel is listed first.
        function test_sensorInformationMatchesTheRow() {
            channelsManager.sensorInformationIndex = 0 // as the views open it
            show(info)
            compare(item("titleText").text, "Sensorinformationen")
            var first = Find.named(item("detail_channelNameAtIndex"), "label")
            compare(first.text, "INA-4T")
            compare(item("channelButton0").opacity, 1)
            mouseClick(infoButton(1)) // CAN-1
            compare(first.text, "CAN-1")
            compare(editTest.led(256), 1)
            compare(Find.named(item("detail_channelSerialNumberAtIndex"), "value").text, "20001")
            // The range with the language's decimal mark; the channel's own text keeps its point.
            var range = item("detail_channelRangeAtIndex")
            verify(range.raw.indexOf(".") > 0)
            compare(Find.named(range, "value").text, range.raw.split(".").join(","))
            languageUpdateList.decimalMark = "."
            compare(Find.named(range, "value").text, range.raw)
            languageUpdateList.decimalMark = ","
            verify(editTest.grab(root, "sensor-information"))
            mouseClick(infoButton(5)) // CALC-2
            compare(first.text, "CALC-2")
            compare(editTest.led(256), 0)
            compare(item("channelButtons").count, 6) // only the active channels
            keyPads.onF2Pressed()
            compare(channelsManager.sensorInformationIndex, -1)
            compare(loaderQOV.source.toString(), views)
        }
    }
}
