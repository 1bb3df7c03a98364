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

    SignalSpy { id: saves; target: measurementHandling; signalName: "saveMeasurement" }
    SignalSpy { id: discards; target: measurementHandling; signalName: "discardMeasurement" }
    // The name and comment a save went out with (the control clears them after it).
    property string savedName: ""
    property string savedComment: ""
    Connections {
        target: measurementHandling
        function onSaveMeasurement() {
            root.savedName = measurementHandling.measurementName
            root.savedComment = measurementHandling.measurementComment
        }
    }

    TestCase {
        name: "MeasurementScreens"
        when: windowShown

        readonly property string dir: "qrc:/qml_src/Menu/MeasurementMethod/MenuMeasurementMethod"
        readonly property string views: "qrc:/qml_src/ChannelsView/SwipeViewChannelsView.qml"
        readonly property string saveScreen: "qrc:/qml_src/Measurement/SaveMeasurement.qml"
        readonly property string information: "qrc:/qml_src/Measurement/MeasurementInformation.qml"
        property bool channelsAdded: false

        function item(name) {
            var found = Find.named(loaderQOV.item, name)
            verify(found !== null, "no item " + name)
            return found
        }
        function show(url) {
            loaderQOV.source = url
            verify(loaderQOV.item !== null, url)
        }
        function page(name) { return dir + name + ".qml" }
        function field() { return item("editField") }
        function type(text) {
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i] === " " ? Qt.Key_Space : text[i])
        }
        function clearField() {
            field().selectAll()
            keyClick(Qt.Key_Backspace)
        }
        // Scrolls the page's list until the item is in view, then taps it.
        function tap(name, x, y) {
            var it = item(name)
            var list = Find.named(loaderQOV.item, "rowList")
            if (list && list.visible) {
                var at = it.mapToItem(list.contentItem, 0, 0)
                list.contentY = Math.min(Math.max(0, at.y - 97), Math.max(0, list.contentHeight - list.height))
            }
            if (x === undefined)
                mouseClick(it)
            else
                mouseClick(it, x, y)
        }
        function scrollToEnd() {
            var list = item("rowList")
            list.contentY = Math.max(0, list.contentHeight - list.height)
        }

        function initTestCase() {
            screenTest.addChannel("CAN-1", "Druck Pumpe", 0, 100)
            screenTest.addChannel("CAN-2", "", -1, 400)
            measurementHandling.activeChannelChanged(2, 0)
        }
        function init() {
            loaderQOV.source = ""
            measurementHandling.measurementState = MeasurementEnums.NOT_RUNNING
            // A recording a case left stopped would hold the settings the next case writes.
            if (measurementHandling.recordingWaitsForSave)
                measurementHandling.discardCurrentMeasurement()
            measurementHandling.measurementStopEnable = false
            measurementHandling.measurementStopEnableFlag = false
            measurementHandling.activeMeasurement = MeasurementEnums.DATALOGGER_MEASUREMENT
            measurementHandling.measurementName = "REC_260307_090504"
            measurementHandling.measurementComment = ""
            dataLogger.autoRepeat = false
            dataLogger.triggerEnable = false
            dataLogger.ringBuffer = false
            dataLogger.storageRate = MeasurementEnums.STORAGE_RATE_1s
            dataLogger.storageTime = MeasurementEnums.STORAGE_TIME_10s
            dataLogger.fileName = "REC_0001"
            languageUpdateList.decimalMark = ","
            // Left in another unit by a test that failed.
            if (unitsHandling.pressure !== 0)
                unitsHandling.pressure = 0
            saves.clear()
            discards.clear()
            root.savedName = ""
            root.savedComment = ""
        }

        // Runs first: no trigger channel has been chosen yet.
        function test_0_levelAndSlopeWaitForAChannel() {
            verify(!dataLogger.triggerChSelected)
            dataLogger.triggerEnable = true
            show(page("DataloggerTriggerConfiguration"))
            mouseClick(item("levelBox"))
            verify(!item("editPanel").visible)
            verify(!item("triggerSlopeRow").enabled)
            mouseClick(item("triggerSlopeRow"))
            compare(loaderQOV.source, page("DataloggerTriggerConfiguration"))
        }

        // Save screen

        function test_saveNameRefusesCharacters_data() {
            return ["/", ":", "\\", ">", "<", "|", "&", "\"", "*", "?"].map(function(c) { return { tag: c, c: c } })
        }
        function test_saveNameRefusesCharacters(data) {
            show(saveScreen)
            mouseClick(item("nameBox"))
            verify(item("editPanel").visible)
            verify(keyboardHandling.disableCharactersPageEditName)
            type("a" + data.c + "b")
            compare(field().text, "ab")
            mouseClick(item("confirmKey"))
            compare(measurementHandling.measurementName, "ab")
            verify(!item("editPanel").visible)
            verify(!keyboardHandling.disableCharactersPageEditName)
        }

        function test_saveNameLengthAndEmpty() {
            show(saveScreen)
            compare(item("titleText").text, "Messung speichern")
            compare(item("nameText").text, "REC_260307_090504")
            verify(screenTest.grab(root, "save-measurement"))
            mouseClick(item("nameBox"))
            compare(field().selectedText, "REC_260307_090504")
            type("Pumpenpruefstand_Nord_3") // typed over the selection
            compare(field().text, "Pumpenpruefstand_Nor")
            compare(item("editCounter").text, "20/20")
            verify(screenTest.grab(root, "save-measurement-edit-name"))
            clearField()
            compare(item("editCounter").text, "0/20")
            verify(!item("confirmKey").enabled)
            compare(item("confirmKey").opacity, 0.4)
            mouseClick(item("confirmKey"))
            keyPads.onF4Pressed()
            verify(item("editPanel").visible)
            compare(measurementHandling.measurementName, "REC_260307_090504")
            // F2 leaves the editing; the stored name shows again and nothing is discarded.
            keyPads.onF2Pressed()
            verify(!item("editPanel").visible)
            compare(item("nameText").text, "REC_260307_090504")
            compare(discards.count, 0)
            compare(loaderQOV.source, saveScreen)
        }

        function test_saveNameTheControlRefusesKeepsTheEditor() {
            show(saveScreen)
            mouseClick(item("nameBox"))
            field().text = "a/b" // put in past the field's own check, as a paste could
            mouseClick(item("confirmKey"))
            verify(item("editPanel").visible)
            compare(field().selectedText, "a/b")
            compare(measurementHandling.measurementName, "REC_260307_090504")
        }

        // Names made only of dots and blanks name no file: the confirm key stays grey, says why,
        // and the control refuses them too, so the recording waits for a usable name.
        function test_saveNameOnlyDotsAndBlanks_data() {
            return [
                { tag: "..", name: "..", why: "Der Name darf nicht nur aus Punkten und Leerzeichen bestehen." },
                { tag: ".", name: ".", why: "Der Name darf nicht nur aus Punkten und Leerzeichen bestehen." },
                { tag: "dot blank dot", name: ". .", why: "Der Name darf nicht nur aus Punkten und Leerzeichen bestehen." },
                { tag: "blanks", name: "   ", why: "Der Name darf nicht nur aus Punkten und Leerzeichen bestehen." },
                { tag: "empty", name: "", why: "Der Name darf nicht leer sein." }
            ]
        }
        function test_saveNameOnlyDotsAndBlanks(data) {
            show(saveScreen)
            mouseClick(item("nameBox"))
            clearField()
            type(data.name)
            compare(field().text, data.name)
            verify(!item("confirmKey").enabled)
            compare(item("nameRefusalText").text, data.why)
            verify(item("nameRefusalText").visible)
            // The on-screen keyboard (711 wide, keys 1336:600) covers the screen from y 161 on.
            var bar = item("nameRefusalBar")
            var top = bar.mapToItem(null, 0, 0).y
            verify(top >= 0 && top + bar.height <= 480 - Math.round(711 * 600 / 1336),
                   "reason at " + top + ".." + (top + bar.height))
            if (data.tag === "..")
                verify(screenTest.grab(root, "save-measurement-name-dots"))
            keyPads.onF4Pressed()
            verify(item("editPanel").visible)
            compare(measurementHandling.measurementName, "REC_260307_090504")
            measurementHandling.measurementName = data.name
            compare(measurementHandling.measurementName, "REC_260307_090504")
            // A name with something besides dots goes through.
            type("a")
            verify(item("confirmKey").enabled)
            verify(!item("nameRefusalText").visible)
            mouseClick(item("confirmKey"))
            verify(!item("editPanel").visible)
            compare(measurementHandling.measurementName, data.name + "a")
            compare(saves.count, 0)
        }

        function test_saveComment() {
            show(saveScreen)
            mouseClick(item("commentBox"))
            verify(!keyboardHandling.disableCharactersPageEditName)
            type("Pumpe 3: Test/Lauf")
            compare(field().text, "Pumpe 3: Test/Lauf")
            compare(item("editCounter").text, "18/80")
            mouseClick(item("confirmKey"))
            compare(measurementHandling.measurementComment, "Pumpe 3: Test/Lauf")
            compare(item("commentText").text, "Pumpe 3: Test/Lauf")
            mouseClick(item("commentBox"))
            field().text = ""
            type(new Array(91).join("x"))
            compare(field().text.length, 80)
            compare(item("editCounter").text, "80/80")
            mouseClick(item("backKey")) // cancel
            compare(measurementHandling.measurementComment, "Pumpe 3: Test/Lauf")
            verify(!item("editPanel").visible)
        }

        // F4 saves at once while the keyboard is open, the typed text taken first, as the template
        // screen does; the confirm key (and the keyboard's return) only takes the text.
        function test_f4SavesWhileEditing_data() {
            return [
                { tag: "name by F4", box: "nameBox", key: true, saves: 1 },
                { tag: "comment by F4", box: "commentBox", key: true, saves: 1 },
                { tag: "name by the confirm key", box: "nameBox", key: false, saves: 0 }
            ]
        }
        function test_f4SavesWhileEditing(data) {
            show(saveScreen)
            mouseClick(item(data.box))
            verify(item("editPanel").visible)
            clearField()
            type("Lauf 7")
            if (data.key)
                keyPads.onF4Pressed()
            else
                mouseClick(item("confirmKey"))
            compare(saves.count, data.saves)
            compare(discards.count, 0)
            if (data.saves)
                compare(data.box === "nameBox" ? root.savedName : root.savedComment, "Lauf 7")
            else
                compare(measurementHandling.measurementName, "Lauf 7")
            verify(!keyboardHandling.disableCharactersPageEditName)
            compare(loaderQOV.source, data.saves ? views : saveScreen)
        }

        function test_saveScreenKeys_data() {
            return [
                { tag: "F4 saves", key: "onF4Pressed", saves: 1, discards: 0 },
                { tag: "confirm key saves", button: "confirmKey", saves: 1, discards: 0 },
                { tag: "F2 discards", key: "onF2Pressed", saves: 0, discards: 1 },
                { tag: "back key discards", button: "backKey", saves: 0, discards: 1 },
                { tag: "F1 discards", key: "onF1Pressed", saves: 0, discards: 1 },
                { tag: "return key discards", button: "channelViewsKey", saves: 0, discards: 1 }
            ]
        }
        function test_saveScreenKeys(data) {
            show(saveScreen)
            // A discard by key takes a press once the screen has shown a second.
            screenTest.advanceKeyClock(1000)
            if (data.key)
                keyPads[data.key]()
            else
                mouseClick(item(data.button))
            compare(saves.count, data.saves)
            compare(discards.count, data.discards)
            compare(loaderQOV.source, views)
        }

        // A press meant for the stop never discards: the stop key pressed twice or bouncing, or
        // pressed as the recording ends by itself, lands on the save screen within a second of
        // the stop (times from the stop key's press, "shown" from the screen's appearance).
        // F1 and F2 discard when pressed a second after the screen showed; F4 saves at once.
        function test_saveScreenTakesNoPressMeantForTheStop_data() {
            return [
                { tag: "F1 0.4 s after the stop", code: 2, from: "stop", ms: 400, discards: 0 },
                { tag: "F1 bouncing with the stop", code: 2, from: "stop", ms: 8, discards: 0 },
                { tag: "F2 0.4 s after the stop", code: 3, from: "stop", ms: 400, discards: 0 },
                { tag: "F1 0.9 s after the screen", code: 2, from: "shown", ms: 900, discards: 0 },
                { tag: "F1 before the screen, handled late", code: 2, from: "shown", ms: -1, discards: 0, late: 1500 },
                { tag: "F1 pressed as the logger ended", code: 2, from: "shown", ms: -20, discards: 0, ended: true },
                { tag: "F1 1 s after the screen", code: 2, from: "shown", ms: 1000, discards: 1 },
                { tag: "F2 1.5 s after the screen", code: 3, from: "shown", ms: 1500, discards: 1 },
                { tag: "F1 after the logger ended", code: 2, from: "shown", ms: 1200, discards: 1, ended: true }
            ]
        }
        function test_saveScreenTakesNoPressMeantForTheStop(data) {
            measurementHandling.measurementState = MeasurementEnums.RUNNING
            show(information)
            var stop = screenTest.keyClock()
            if (data.ended)
                measurementHandling.stopMaxTimeElapsed(0)
            else
                screenTest.keyFrame(2, stop)
            compare(loaderQOV.source, saveScreen)
            compare(measurementHandling.measurementState, MeasurementEnums.NOT_RUNNING)
            var shown = loaderQOV.item.shownAtUs
            verify(shown >= stop)
            var at = (data.from === "stop" ? stop : shown) + data.ms * 1000
            if (data.late)
                screenTest.advanceKeyClock(data.late) // the screens' thread takes the frame late
            screenTest.keyFrame(data.code, at)
            compare(discards.count, data.discards)
            compare(loaderQOV.source, data.discards ? views : saveScreen)
            if (data.discards)
                return
            verify(measurementHandling.recordingWaitsForSave)
            screenTest.keyFrame(5, at + 1000) // F4
            compare(saves.count, 1)
            compare(discards.count, 0)
            compare(loaderQOV.source, views)
        }

        // What is typed into the name or the comment goes to the control key by key, before any
        // return or confirm: a forced save (a power-off) stores what the field shows.
        function test_forcedSaveTakesTheTextBeingTyped_data() {
            return [
                { tag: "name", box: "nameBox", text: "Lauf_9", name: "Lauf_9", comment: "" },
                { tag: "comment", box: "commentBox", text: "Pumpe 3 warm", name: "REC_260307_090504", comment: "Pumpe 3 warm" }
            ]
        }
        function test_forcedSaveTakesTheTextBeingTyped(data) {
            measurementHandling.measurementState = MeasurementEnums.RUNNING
            show(information)
            screenTest.keyFrame(2, screenTest.keyClock()) // the stop
            compare(loaderQOV.source, saveScreen)
            verify(measurementHandling.recordingWaitsForSave)
            mouseClick(item(data.box))
            verify(item("editPanel").visible)
            clearField()
            type(data.text)
            compare(field().text, data.text)
            compare(screenTest.shownSaveName(), data.name)
            compare(screenTest.shownSaveComment(), data.comment)
            // Not taken: the stored name and comment are those from before the edit.
            compare(measurementHandling.measurementName, "REC_260307_090504")
            compare(measurementHandling.measurementComment, "")
            keyPads.onF2Pressed() // leaves the edit: the typed text is dropped
            verify(!item("editPanel").visible)
            compare(screenTest.shownSaveName(), "REC_260307_090504")
            compare(screenTest.shownSaveComment(), "")
            compare(saves.count, 0)
        }

        // Measurement information

        function test_informationStopConfirmation_data() {
            return [
                { tag: "F2 goes on", key: "onF2Pressed", stopped: false },
                { tag: "back key goes on", button: "backKey", stopped: false },
                { tag: "F4 stops", key: "onF4Pressed", stopped: true },
                { tag: "confirm key stops", button: "confirmKey", stopped: true }
            ]
        }
        function test_informationStopConfirmation(data) {
            measurementHandling.measurementState = MeasurementEnums.RUNNING
            measurementHandling.measurementStopEnable = true
            show(information)
            verify(!item("stopConfirmation").visible)
            verify(!item("confirmKey").visible)
            keyPads.onF1Pressed() // only asks
            compare(measurementHandling.measurementState, MeasurementEnums.RUNNING)
            verify(measurementHandling.measurementStopEnableFlag)
            verify(item("stopConfirmation").visible)
            verify(item("confirmKey").visible)
            if (data.tag === "F4 stops")
                verify(screenTest.grab(root, "measurement-information-stop-confirmation"))
            if (data.key)
                keyPads[data.key]()
            else
                mouseClick(item(data.button))
            verify(!measurementHandling.measurementStopEnableFlag)
            compare(measurementHandling.measurementState,
                    data.stopped ? MeasurementEnums.NOT_RUNNING : MeasurementEnums.RUNNING)
            compare(loaderQOV.source, data.stopped ? saveScreen : information)
        }

        function test_informationStopWithoutConfirmation() {
            measurementHandling.measurementState = MeasurementEnums.RUNNING
            show(information)
            compare(String(item("startStopButton").color), "#d12b43")
            mouseClick(item("startStopButton"))
            compare(measurementHandling.measurementState, MeasurementEnums.NOT_RUNNING)
            compare(loaderQOV.source, saveScreen)
        }

        function test_informationEndOfRecordingOpensTheSaveScreen() {
            measurementHandling.measurementState = MeasurementEnums.RUNNING
            measurementHandling.measurementStopEnable = true
            show(information)
            keyPads.onF1Pressed()
            measurementHandling.loadMeasurementSaveScreen()
            verify(!measurementHandling.measurementStopEnableFlag)
            compare(loaderQOV.source, saveScreen)
        }

        // Opened while the data logger waits, the page shows the start again once the trigger
        // dates it by its first stored point (here an hour before the trigger is taken).
        function test_informationStartFollowsTheTrigger() {
            measurementHandling.activeMeasurement = MeasurementEnums.DATALOGGER_MEASUREMENT
            measurementHandling.measurementState = MeasurementEnums.WAITING_FOR_TRIGGER
            show(information)
            var format = "dd.MM.yyyy, hh:mm:ss"
            var hour = 3600 * 1000
            var before = Qt.formatDateTime(new Date(Date.now() - hour), format)
            measurementHandling.measurementStartedByTrigger(hour * 1000)
            var after = Qt.formatDateTime(new Date(Date.now() - hour), format)
            compare(measurementHandling.measurementState, MeasurementEnums.RUNNING)
            var shown = item("startInfo").value
            verify(shown === before || shown === after, shown + " is not " + before)
            measurementHandling.measurementState = MeasurementEnums.NOT_RUNNING
        }

        function test_informationRows_data() {
            return [
                { tag: "data logger", method: MeasurementEnums.DATALOGGER_MEASUREMENT,
                  rows: { methodInfo: "Datenlogger", intervalInfo: "1 s", storageTimeInfo: "10 s",
                          triggerChannelInfo: "- / -", triggerLevelInfo: "- / -", ringBufferInfo: "Aus",
                          autoRepeatInfo: "Aus" },
                  absent: ["formatInfo", "channelsInfo"] },
                { tag: "start/stop", method: MeasurementEnums.STARTSTOP_MEASUREMENT,
                  rows: { methodInfo: "Start/Stopp", intervalInfo: "1 ms (dynamisch)", channelsInfo: "2" },
                  absent: ["storageTimeInfo", "triggerLevelInfo"] }
            ]
        }
        function test_informationRows(data) {
            measurementHandling.activeMeasurement = data.method
            channelsManager.numberOfActiveChannels = 2
            measurementHandling.measurementState = MeasurementEnums.WAITING_FOR_TRIGGER
            show(information)
            compare(item("titleText").text, "Messinformationen")
            compare(item("methodField").text, data.rows.methodInfo)
            verify(item("recordingTime").visible)
            compare(String(item("recordingTime").color), "#ffb81c")
            compare(String(item("startStopButton").color), "#ffb81c")
            for (var name in data.rows)
                compare(item(name).value, data.rows[name], name)
            for (var i = 0; i < data.absent.length; ++i)
                verify(Find.named(loaderQOV.item, data.absent[i]) === null, data.absent[i])
            verify(screenTest.grab(root, "measurement-information-" + (data.method === MeasurementEnums.DATALOGGER_MEASUREMENT ? "datalogger" : "start-stop")))
            // F2 is the back key it shows as, also while waiting for the trigger.
            keyPads.onF2Pressed()
            compare(loaderQOV.source, views)
            measurementHandling.measurementState = MeasurementEnums.NOT_RUNNING
        }

        // Method selection

        function test_methodSelection() {
            measurementHandling.activeMeasurement = MeasurementEnums.STARTSTOP_MEASUREMENT
            show(page("Selection"))
            compare(item("titleText").text, "Messmethode")
            verify(item("startStopRow").highlighted)
            compare(String(item("startStopRow").color), "#ffc003")
            compare(item("dataloggerRow").subtitle, "1 s, 10 s, Trigger-Level =  ")
            verify(screenTest.grab(root, "measurement-method-selection"))
            mouseClick(item("dataloggerRow"))
            compare(measurementHandling.activeMeasurement, MeasurementEnums.DATALOGGER_MEASUREMENT)
            compare(loaderQOV.source, page("DataloggerConfiguration"))
            keyPads.onF2Pressed()
            compare(loaderQOV.source, page("Selection"))
            verify(item("dataloggerRow").highlighted)
            mouseClick(item("startStopRow"))
            compare(measurementHandling.activeMeasurement, MeasurementEnums.STARTSTOP_MEASUREMENT)
            keyPads.onF2Pressed()
            compare(loaderQOV.source, "qrc:/qml_src/Menu/MenuScreen.qml")
        }

        // Data-logger configuration

        function test_storageRateFastRow_data() {
            return [
                { tag: "no fast channel", fast: 0, enabled: false, rate: MeasurementEnums.STORAGE_RATE_1s },
                { tag: "a fast channel", fast: 1, enabled: true, rate: MeasurementEnums.STORAGE_RATE_0_1ms }
            ]
        }
        function test_storageRateFastRow(data) {
            measurementHandling.activeChannelChanged(2, data.fast)
            show(page("DataloggerStorageRate"))
            compare(item("titleText").text, "Speicherintervall")
            compare(item("option0").enabled, data.enabled)
            compare(item("option0").subtitle, "Nur für AUX")
            // A disabled rate is grey text at full strength, not faded black.
            compare(String(item("option0").titleColor), data.enabled ? "#000000" : "#797e83")
            compare(String(item("option0").subtitleColor), data.enabled ? "#5d666f" : "#797e83")
            compare(item("option0").opacity, 1)
            verify(item("option" + MeasurementEnums.STORAGE_RATE_1s).highlighted)
            if (!data.enabled)
                verify(screenTest.grab(root, "datalogger-storage-rate-no-fast-channel"))
            tap("option0")
            compare(dataLogger.storageRate, data.rate)
            compare(loaderQOV.source, page(data.enabled ? "DataloggerConfiguration" : "DataloggerStorageRate"))
            measurementHandling.activeChannelChanged(2, 0)
        }

        function test_optionPages_data() {
            return [
                { tag: "storage rate", rate: MeasurementEnums.STORAGE_RATE_1s, page: "DataloggerStorageRate", option: MeasurementEnums.STORAGE_RATE_100ms,
                  key: "storageRate", row: "storageRateRow", text: "100 ms" },
                { tag: "storage time", rate: MeasurementEnums.STORAGE_RATE_1ms, page: "DataloggerStorageTime", option: MeasurementEnums.STORAGE_TIME_1min,
                  key: "storageTime", row: "storageTimeRow", text: "1 min", disabled: [MeasurementEnums.STORAGE_TIME_12h] },
                { tag: "pre-trigger", rate: MeasurementEnums.STORAGE_RATE_1s, page: "DataloggerPreTriggerTime", option: MeasurementEnums.PRETRIGGER_5s,
                  key: "preTriggerTime", row: "preTriggerTimeRow", text: "5 s", disabled: [MeasurementEnums.PRETRIGGER_30s] }
            ]
        }
        function test_optionPages(data) {
            // 1 ms with two channels allows about an hour.
            dataLogger.storageRate = data.rate
            show(page(data.page))
            for (var i = 0; data.disabled && i < data.disabled.length; ++i) {
                var off = item("option" + data.disabled[i])
                verify(!off.enabled, "option " + data.disabled[i])
                var before = dataLogger[data.key]
                tap("option" + data.disabled[i])
                compare(dataLogger[data.key], before)
            }
            verify(screenTest.grab(root, "datalogger-" + data.page.substring(10).toLowerCase()))
            keyPads.onF2Pressed() // back without change
            compare(loaderQOV.source, page("DataloggerConfiguration"))
            show(page(data.page))
            tap("option" + data.option)
            compare(dataLogger[data.key], data.option)
            compare(loaderQOV.source, page("DataloggerConfiguration"))
            compare(item(data.row).value, data.text)
        }

        function test_storageTimeRowShowsTheLongestTime() {
            show(page("DataloggerConfiguration"))
            var before = screenTest.messageLog()
            mouseClick(item("storageTimeRow"))
            compare(loaderQOV.source, page("DataloggerStorageTime"))
            tryVerify(function() { return screenTest.messageLog().split("I-04-004").length > before.split("I-04-004").length }, 15000)
        }

        function test_configurationSwitches() {
            show(page("DataloggerConfiguration"))
            compare(item("titleText").text, "Datenlogger")
            compare(item("triggerRow").subtitle, "<Trigger konfigurieren>")
            // The trigger row opens nothing while the trigger is off.
            tap("triggerRow", 100, 40)
            compare(loaderQOV.source, page("DataloggerConfiguration"))
            // Automatic repetition needs the trigger: the switch stays off.
            tap("autoRepeatRowSwitch")
            verify(!dataLogger.autoRepeat)
            verify(!item("autoRepeatRowSwitch").checked)
            // The file name is grey and not editable without automatic repetition.
            compare(String(item("fileNameRow").valueColor), "#8c9197")
            tap("fileNameRow")
            verify(!item("editPanel").visible)
            verify(screenTest.grab(root, "datalogger-configuration"))
            tap("triggerRowSwitch")
            verify(dataLogger.triggerEnable)
            tap("ringBufferRowSwitch")
            verify(dataLogger.ringBuffer)
            tap("autoRepeatRowSwitch")
            verify(dataLogger.autoRepeat)
            verify(!dataLogger.ringBuffer) // never both
            verify(!item("ringBufferRowSwitch").checked)
            compare(String(item("fileNameRow").valueColor), "#000000")
            tap("triggerRow", 100, 40)
            compare(loaderQOV.source, page("DataloggerTriggerConfiguration"))
        }

        function test_fileNameEditing() {
            dataLogger.triggerEnable = true
            dataLogger.autoRepeat = true
            show(page("DataloggerConfiguration"))
            scrollToEnd()
            tap("fileNameRow")
            verify(item("editPanel").visible)
            verify(!item("rowList").visible)
            compare(field().selectedText, "REC_0001")
            type("Pumpe:Nord/3_Pruefstand_Halle")
            compare(field().text, "PumpeNord3_Pruefstan")
            compare(item("editCounter").text, "20/20")
            verify(screenTest.grab(root, "datalogger-file-name"))
            keyPads.onF2Pressed() // cancel
            compare(dataLogger.fileName, "REC_0001")
            verify(!item("editPanel").visible)
            compare(loaderQOV.source, page("DataloggerConfiguration"))
            tap("fileNameRow")
            clearField()
            verify(!item("confirmKey").enabled)
            keyPads.onF4Pressed()
            verify(item("editPanel").visible)
            type("Pumpe_3")
            keyPads.onF4Pressed()
            compare(dataLogger.fileName, "Pumpe_3")
            compare(item("fileNameRow").value, "Pumpe_3")
            verify(!item("editPanel").visible)
        }

        // Trigger

        function test_triggerInput_data() {
            return [
                { tag: "F1 keeps the channel", key: "onF1Pressed", taken: false },
                { tag: "channel-views key keeps the channel", button: "channelViewsKey", taken: false },
                { tag: "F2 takes the marked row", key: "onF2Pressed", taken: true },
                { tag: "back key takes the marked row", button: "backKey", taken: true }
            ]
        }
        function test_triggerInput(data) {
            dataLogger.triggerEnable = true
            // The first row is the trigger channel before.
            show(page("DataloggerTriggerSetTriggerInput"))
            mouseClick(item("channelRow0"))
            keyPads.onF2Pressed()
            compare(dataLogger.triggerInformation, "CAN-1 , Druck Pumpe")
            show(page("DataloggerTriggerSetTriggerInput"))
            compare(item("titleText").text, "Triggereingang")
            verify(item("channelRow0").marked)
            compare(String(item("channelRow0").color), "#ffb81c")
            mouseClick(item("channelRow1"))
            verify(item("channelRow1").marked)
            verify(!item("channelRow0").marked)
            if (data.taken)
                verify(screenTest.grab(root, "datalogger-trigger-input"))
            if (data.key)
                keyPads[data.key]()
            else
                mouseClick(item(data.button))
            compare(dataLogger.triggerInformation, data.taken ? "CAN-2" : "CAN-1 , Druck Pumpe")
            compare(dataLogger.triggerUnit, "bar")
            compare(loaderQOV.source, data.taken ? page("DataloggerTriggerConfiguration") : views)
        }

        function test_triggerLevelAndSlope() {
            dataLogger.triggerEnable = true
            show(page("DataloggerTriggerSetTriggerInput"))
            mouseClick(item("channelRow0"))
            keyPads.onF2Pressed()
            compare(loaderQOV.source, page("DataloggerTriggerConfiguration"))
            compare(item("titleText").text, "Trigger")
            compare(item("triggerInputRow").value, "CAN-1 , Druck Pumpe")
            mouseClick(item("levelBox"))
            verify(item("editPanel").visible)
            verify(!item("triggerInputRow").visible)
            // Out of the channel's range (0 .. 100): refused, logged, the editor stays.
            var before = screenTest.messageLog().split("E-04-003").length
            type("150")
            keyPads.onF4Pressed()
            verify(item("editPanel").visible)
            compare(field().selectedText, "150")
            compare(dataLogger.triggerLevelText, "")
            tryVerify(function() { return screenTest.messageLog().split("E-04-003").length > before }, 5000)
            verify(screenTest.grab(root, "datalogger-trigger-level"))
            type("12.5")
            mouseClick(item("confirmKey"))
            verify(!item("editPanel").visible)
            compare(dataLogger.triggerLevelText, "12,5")
            compare(item("levelText").text, "12,5")
            compare(item("levelUnit").text, "bar")
            verify(screenTest.grab(root, "datalogger-trigger-configuration"))
            // Cancel keeps the level.
            mouseClick(item("levelBox"))
            type("80")
            keyPads.onF2Pressed()
            compare(dataLogger.triggerLevelText, "12,5")
            compare(loaderQOV.source, page("DataloggerTriggerConfiguration"))

            compare(item("triggerSlopeRow").value, "Steigend")
            mouseClick(item("triggerSlopeRow"))
            compare(loaderQOV.source, page("DataloggerTriggerSetTriggerSlope"))
            verify(item("slope" + MeasurementEnums.RISING_EDGE).highlighted)
            mouseClick(item("slope" + MeasurementEnums.FALLING_EDGE))
            compare(dataLogger.triggerSlope, MeasurementEnums.FALLING_EDGE)
            verify(item("slope" + MeasurementEnums.FALLING_EDGE).highlighted)
            compare(loaderQOV.source, page("DataloggerTriggerSetTriggerSlope"))
            verify(screenTest.grab(root, "datalogger-trigger-slope"))
            keyPads.onF2Pressed()
            compare(loaderQOV.source, page("DataloggerTriggerConfiguration"))
            compare(item("triggerSlopeRow").value, "Fallen")
            keyPads.onF2Pressed()
            compare(loaderQOV.source, page("DataloggerConfiguration"))
            // The configuration's trigger row names what was chosen.
            compare(item("triggerRow").subtitle, "CAN-1 , Druck Pumpe, Fallend, 12,5 bar")
            verify(screenTest.grab(root, "datalogger-configuration-trigger"))
            dataLogger.triggerSlope = MeasurementEnums.RISING_EDGE
            compare(item("triggerRow").subtitle, "CAN-1 , Druck Pumpe, Steigend, 12,5 bar")
        }

        // A level of six digits in bar, then the pressure unit changed on the units page: the
        // trigger page shows the same pressure with every digit the trigger uses, in the
        // language's number format (not the channel's decimals: "12" for 12.3457 kPa).
        function test_levelShownAfterAUnitChange_data() {
            var units = [
                { unit: "bar", index: 0, shown: "0,123457" },
                { unit: "kPa", index: 2, shown: "12,3457" },
                { unit: "mbar", index: 4, shown: "123,457" },
                { unit: "MPa", index: 1, shown: "0,0123457" },
                { unit: "psi", index: 3, shown: "1,79059" }
            ]
            var rows = []
            for (var i = 0; i < units.length; ++i) {
                rows.push({ tag: units[i].unit + ", German", unit: units[i].unit, index: units[i].index, mark: ",", shown: units[i].shown })
                rows.push({ tag: units[i].unit + ", English", unit: units[i].unit, index: units[i].index, mark: ".",
                            shown: units[i].shown.replace(",", ".") })
            }
            return rows
        }
        function test_levelShownAfterAUnitChange(data) {
            dataLogger.triggerEnable = true
            show(page("DataloggerTriggerSetTriggerInput"))
            mouseClick(item("channelRow0"))
            keyPads.onF2Pressed()
            // As the service writes it: the editor takes the channel's decimals only.
            dataLogger.triggerLevelText = "0.123457"
            languageUpdateList.decimalMark = data.mark
            unitsHandling.pressure = data.index
            show(page("DataloggerTriggerConfiguration"))
            compare(item("levelUnit").text, data.unit)
            compare(item("levelText").text, data.shown)
            show(page("DataloggerConfiguration"))
            compare(item("triggerRow").subtitle, "CAN-1 , Druck Pumpe, Steigend, " + data.shown + " " + data.unit)

            // Back in bar, the level typed; another channel then takes it away for the tests after.
            unitsHandling.pressure = 0
            compare(dataLogger.triggerLevelText, "0,123457")
            show(page("DataloggerTriggerSetTriggerInput"))
            mouseClick(item("channelRow1"))
            keyPads.onF2Pressed()
            dataLogger.triggerUnit = ""
        }

        // The logger keeps its level and the 0.1 ms interval with a comma; every page shows them
        // with the decimal mark of the chosen language.
        function test_loggerNumbersTakeTheLanguagesMark_data() {
            return [
                { tag: "German", mark: ",", level: "12,5", rate: "0,1 ms" },
                { tag: "English", mark: ".", level: "12.5", rate: "0.1 ms" }
            ]
        }
        function test_loggerNumbersTakeTheLanguagesMark(data) {
            measurementHandling.activeChannelChanged(2, 1)
            dataLogger.triggerEnable = true
            show(page("DataloggerTriggerSetTriggerInput"))
            mouseClick(item("channelRow0"))
            keyPads.onF2Pressed()
            dataLogger.triggerSlope = MeasurementEnums.RISING_EDGE
            dataLogger.triggerLevelText = "12.5"
            compare(dataLogger.triggerLevelText, "12,5")
            dataLogger.storageRate = MeasurementEnums.STORAGE_RATE_0_1ms
            compare(dataLogger.storageRateText, "0,1 ms")
            languageUpdateList.decimalMark = data.mark

            show(page("Selection"))
            compare(item("dataloggerRow").subtitle,
                    data.rate + ", " + dataLogger.storageTimeText + ", Trigger-Level = " + data.level + " bar")
            verify(screenTest.grab(root, "measurement-method-selection-" + data.tag.toLowerCase()))
            show(page("DataloggerConfiguration"))
            compare(item("storageRateRow").value, data.rate)
            compare(item("triggerRow").subtitle, "CAN-1 , Druck Pumpe, Steigend, " + data.level + " bar")
            verify(screenTest.grab(root, "datalogger-configuration-" + data.tag.toLowerCase()))
            show(page("DataloggerTriggerConfiguration"))
            compare(item("levelText").text, data.level)
            show(page("DataloggerStorageRate"))
            compare(item("option0").title, data.rate)
            show(information)
            compare(item("intervalInfo").value, data.rate)
            compare(item("triggerLevelInfo").value, data.level + " bar / Steigend")

            // Another trigger channel takes the level away again, for the tests after this one.
            show(page("DataloggerTriggerSetTriggerInput"))
            mouseClick(item("channelRow1"))
            keyPads.onF2Pressed()
            compare(dataLogger.triggerLevelText, "")
            dataLogger.triggerUnit = ""
            measurementHandling.activeChannelChanged(2, 0)
        }
    }
}
