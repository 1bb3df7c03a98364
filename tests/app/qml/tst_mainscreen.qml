import QtQuick 2.15
import QtTest 1.2
import "find.js" as Find
import QtQuick.VirtualKeyboard.Settings 2.15
import qov2.enums 1.0
import "qrc:/qml_src/Components/Shell.js" as Shell

Item {
    id: root
    width: 800
    height: 480

    Loader {
        id: screen
        anchors.fill: parent
        source: "qrc:/qml_src/BackgroundScreen.qml"
    }

    // A screen with something to discard.
    Component {
        id: editScreen
        Item {
            property bool discarded: false
            function discardChanges() { discarded = true; test.discarded = true }
        }
    }

    TestCase {
        id: test
        property bool discarded: false
        name: "MainScreen"
        when: windowShown

        property var main: screen.item

        function findNamed(item, name) { return Find.named(item, name) }

        function named(name) {
            var found = findNamed(main, name) || findNamed(main.drawer.contentItem, name)
            verify(found !== null, "no item " + name)
            return found
        }

        function init() {
            battery.status = 4
            battery.isBatteryCharging = false
            usbManager.usbConnected = false
            wifiConnectivityHandling.wifiStickConnected = false
            channelsManager.numberOfActiveChannels = 6
            systemStateManager.powerButtonOptionsEnabled = false
            systemStateManager.touchEnableDisable = false
            systemStateManager.displayEnableDisable = false
            systemStateManager.noTouchDisplayImage = false
            systemStateManager.shutDownCalls = 0
            measurementHandling.measurementState = MeasurementEnums.NOT_RUNNING
            measurementHandling.onlineMode = false
            measurementHandling.configurationHeld = false
            measurementHandling.refusals = 0
            measurementLoadDataList.measurementIsLoading = false
            updateManager.updateFound = false
            defaultTemplate.isOneChannelMatching = false
            touchDisplayTest.touchTestEnabled = false
            touchDisplayTest.displayTestEnable = false
            shellTest.clearPopUps()
            main.drawer.close()
            tryCompare(main.drawer, "visible", false)
        }

        function test_01_statusBarShowsInstrumentState() {
            compare(named("dateText").text, "07.03.2026")
            compare(named("timeText").text, "09:05:04")
            compare(named("batteryIcon").shownSteps, 4)
            battery.status = 1
            compare(named("batteryIcon").shownSteps, 1)
            battery.isBatteryCharging = true
            verify(named("batteryIcon").charging)
            compare(named("sensorIndicator").visible, true)
            channelsManager.numberOfActiveChannels = 0
            compare(named("sensorIndicator").visible, false)
            channelsManager.numberOfActiveChannels = 6

            // Hidden indicators take no room: the ones to their left move right.
            var usb = named("usbIndicator")
            var before = usb.mapToItem(root, 0, 0).x
            wifiConnectivityHandling.wifiStickConnected = true
            verify(named("wifiIndicator").visible)
            channelsManager.numberOfActiveChannels = 0
            tryVerify(function() { return usb.mapToItem(root, 0, 0).x > before })
            usbManager.usbConnected = true
            compare(String(usb.color), "#1f272e")

            verify(!named("recordingIndicator").visible)
            measurementHandling.measurementState = MeasurementEnums.RUNNING
            verify(named("recordingIndicator").visible)
            systemStateManager.touchEnableDisable = true
            verify(named("noTouchIndicator").visible)
            // A picture, not a sign that no installed font has.
            compare(named("noTouchIcon").status, Image.Ready)
            verify(shellTest.grab(root, "main-screen-status-touch-locked"))
            systemStateManager.touchEnableDisable = false
            verify(shellTest.grab(root, "main-screen-status"))
        }

        function test_02_popUpBarColourPerType_data() {
            return [
                { tag: "in progress", type: 2, colour: "#cfd4d9", text: "#000000" },
                { tag: "information", type: 3, colour: "#2dc674", text: "#000000" },
                { tag: "warning", type: 4, colour: "#ffb81c", text: "#000000" },
                { tag: "error", type: 5, colour: "#d12b43", text: "#ffffff" }
            ]
        }

        function test_02_popUpBarColourPerType(data) {
            shellTest.popUp("Meldung " + data.tag, data.type, false)
            var bar = main.popUpBar
            tryCompare(bar, "visible", true)
            compare(String(bar.color), data.colour)
            compare(named("popUpText").text, "Meldung " + data.tag)
            compare(String(named("popUpText").color), data.text)
            verify(shellTest.grab(root, "popup-" + data.tag.replace(" ", "-")))
            // Without confirmation a touch anywhere on the bar closes it.
            mouseClick(bar, 300, 40)
            tryCompare(bar, "visible", false)
        }

        function test_03_confirmationOnlyThroughItsButton() {
            shellTest.popUp("Bitte bestätigen", 5, true)
            var bar = main.popUpBar
            tryCompare(bar, "visible", true)
            mouseClick(bar, 300, 40)
            compare(bar.visible, true)
            // Inert while an update was found.
            updateManager.updateFound = true
            mouseClick(named("popUpConfirm"), 40, 40)
            compare(bar.visible, true)
            updateManager.updateFound = false
            // Inert while the start-up question is shown, not after it was answered.
            defaultTemplate.isOneChannelMatching = true
            tryCompare(main.contentLoader, "source", "qrc:/qml_src/Template/LoadedStandardTemplateAtStartUp.qml")
            verify(shellTest.grab(root, "startup-question"))
            mouseClick(named("popUpConfirm"), 40, 40)
            compare(bar.visible, true)
            mouseClick(named("confirmKey"), 40, 40)
            compare(defaultTemplate.answers, [true])
            tryCompare(main.contentLoader, "source", "qrc:/qml_src/ChannelsView/SwipeViewChannelsView.qml")
            mouseClick(named("popUpConfirm"), 40, 40)
            tryCompare(bar, "visible", false)
        }

        function test_04_drawerSetsFilterBrightnessAndPowerOff() {
            main.drawer.open()
            tryCompare(main.drawer, "position", 1)
            verify(shellTest.grab(root, "drawer"))
            var filterRow = named("filterRow")
            // The middle choice.
            mouseClick(findNamed(filterRow, "choice1"), 10, 20)
            compare(displayFiltering.displayFilter, DisplayFilteringEnums.DISPLAY_FILETRING_MEDIUM)
            compare(shellTest.storedSetting("Display", "DisplayFiltering"), "1")
            compare(findNamed(filterRow, "currentText").text, "Mittel")
            mouseClick(findNamed(filterRow, "choice3"), 10, 20)
            compare(findNamed(filterRow, "currentText").text, "Aus")

            var brightnessRow = named("brightnessRow")
            compare(findNamed(brightnessRow, "currentText").text, "50%")
            mouseClick(findNamed(brightnessRow, "choice4"), 10, 20)
            compare(backlightManager.backlightBrightnessOption, 4)
            compare(findNamed(brightnessRow, "currentText").text, "100%")

            var sw = named("autoPowerOffSwitch")
            mouseClick(sw, 20, 20)
            compare(systemStateManager.autoPowerOff, true)
            // Dragged short of the middle: off.
            mouseDrag(sw, 80, 24, -30, 0)
            compare(systemStateManager.autoPowerOff, false)
            // Past the middle: on.
            mouseDrag(sw, 24, 24, 50, 0)
            compare(systemStateManager.autoPowerOff, true)
        }

        function test_05_drawerOnlyWhileNoMeasurementRuns() {
            verify(main.drawer.interactive)
            measurementHandling.measurementState = MeasurementEnums.RUNNING
            verify(!main.drawer.interactive)
            updateManager.updateProcessFlag = true
            verify(main.drawer.interactive)
            measurementHandling.onlineMode = true
            verify(!main.drawer.interactive)
            updateManager.updateProcessFlag = false
        }

        function test_06_drawerOpensMenuAfterDiscardingScreen() {
            main.contentLoader.sourceComponent = editScreen
            test.discarded = false
            main.drawer.open()
            tryCompare(main.drawer, "position", 1)
            mouseClick(named("settingsButton"), 20, 20)
            verify(test.discarded)
            compare(main.contentLoader.source, "qrc:/qml_src/Menu/MenuScreen.qml")
            tryCompare(main.drawer, "position", 0)
        }

        // While a recording holds its configuration (here between two recordings of a series,
        // the state idle), the screens that change it are refused where they are asked for, with
        // the control's message; the screen shown stays, its edits kept. The file manager and the
        // device information are no such screens.
        function test_06_heldConfigurationKeepsTheScreen_data() {
            return [
                {tag: "main menu", url: Shell.mainMenu, refused: true},
                {tag: "AUX channels", url: "qrc:/qml_src/Menu/AuxChannels/MenuAuxChannels.qml", refused: true},
                {tag: "data logger", url: "qrc:/qml_src/Menu/MeasurementMethod/MenuMeasurementMethodDataloggerConfiguration.qml", refused: true},
                {tag: "channel editor", url: "qrc:/qml_src/ChannelsEdit/ChannelsEdit.qml", refused: true},
                {tag: "file manager", url: Shell.fileManager, refused: false},
                {tag: "device information", url: Shell.deviceInformation, refused: false},
            ]
        }
        function test_06_heldConfigurationKeepsTheScreen(data) {
            main.contentLoader.sourceComponent = editScreen
            measurementHandling.configurationHeld = true
            main.show(data.url)
            compare(main.contentLoader.source.toString(), data.refused ? "" : data.url)
            compare(measurementHandling.refusals, data.refused ? 1 : 0)
            main.contentLoader.sourceComponent = undefined
        }
        // The same screens load while nothing is held: a refused row above is refused by the
        // hold, not by a screen that cannot be built here.
        function test_06_screensTheHoldRefusesLoadOtherwise_data() {
            return test_06_heldConfigurationKeepsTheScreen_data().filter(function (row) { return row.refused })
        }
        function test_06_screensTheHoldRefusesLoadOtherwise(data) {
            main.contentLoader.sourceComponent = editScreen
            measurementHandling.configurationHeld = false
            main.show(data.url)
            compare(main.contentLoader.source.toString(), data.url)
            compare(measurementHandling.refusals, 0)
            main.contentLoader.sourceComponent = undefined
        }
        function test_06_heldConfigurationKeepsTheScreenFromTheDrawer() {
            main.contentLoader.sourceComponent = editScreen
            test.discarded = false
            measurementHandling.configurationHeld = true
            main.drawer.open()
            tryCompare(main.drawer, "position", 1)
            mouseClick(named("settingsButton"), 20, 20)
            tryCompare(main.drawer, "position", 0)
            verify(!test.discarded)
            compare(main.contentLoader.source.toString(), "")
            compare(measurementHandling.refusals, 1)
            main.contentLoader.sourceComponent = undefined
        }

        function test_07_powerMenu_data() {
            return [
                { tag: "power off", button: "powerOffButton", calls: 1, touch: false, display: false },
                { tag: "lock touch", button: "lockTouchButton", calls: 0, touch: true, display: false },
                { tag: "display off", button: "displayOffButton", calls: 0, touch: false, display: true }
            ]
        }

        function test_07_powerMenu(data) {
            systemStateManager.powerButtonOptionsEnabled = true
            verify(main.powerMenu.visible)
            compare(named(data.button + "Icon").status, Image.Ready)
            verify(shellTest.grab(root, "power-menu"))
            mouseClick(named(data.button), 50, 50)
            compare(systemStateManager.powerButtonOptionsEnabled, false)
            verify(!main.powerMenu.visible)
            compare(systemStateManager.shutDownCalls, data.calls)
            compare(systemStateManager.touchEnableDisable, data.touch)
            compare(systemStateManager.displayEnableDisable, data.display)
        }

        // While the menu shows it takes every touch: one beside it closes it and reaches
        // nothing under it, and the drawer is not pulled down over it.
        function test_07_powerMenuTakesTheTouches() {
            main.contentLoader.source = "qrc:/qml_src/Menu/MenuScreen.qml"
            tryCompare(main.contentLoader, "status", Loader.Ready)
            systemStateManager.powerButtonOptionsEnabled = true
            verify(!main.drawer.interactive)
            var entry = named("entryFileManager")
            var at = entry.mapToItem(root, entry.width / 2, entry.height / 2)
            mouseClick(root, at.x, at.y)
            compare(main.contentLoader.source, "qrc:/qml_src/Menu/MenuScreen.qml")
            compare(systemStateManager.powerButtonOptionsEnabled, false)
            verify(!main.powerMenu.visible)
            verify(main.drawer.interactive)
            // Closed, the page takes the same touch.
            mouseClick(root, at.x, at.y)
            tryCompare(main.contentLoader, "source", "qrc:/qml_src/Menu/FileManager/MenuFileManager.qml")
        }

        function test_08_touchLockShowsPictureAndSwallowsTouches() {
            main.drawer.close()
            main.contentLoader.source = "qrc:/qml_src/Menu/MenuScreen.qml"
            systemStateManager.touchEnableDisable = true
            mouseClick(root, 100, 200)
            compare(systemStateManager.noTouchDisplayImage, true)
            verify(named("noTouchPicture").visible)
            compare(main.contentLoader.source, "qrc:/qml_src/Menu/MenuScreen.qml")
            verify(shellTest.grab(root, "touch-locked"))
            tryCompare(systemStateManager, "noTouchDisplayImage", false, 6000)
        }

        function test_09_displayOffSwallowsTouches() {
            main.contentLoader.source = "qrc:/qml_src/Menu/MenuScreen.qml"
            systemStateManager.displayEnableDisable = true
            mouseClick(root, 100, 200)
            compare(main.contentLoader.source, "qrc:/qml_src/Menu/MenuScreen.qml")
        }

        function test_10_onlineModeLayer() {
            measurementHandling.onlineMode = true
            measurementHandling.measurementState = MeasurementEnums.WAITING_FOR_TRIGGER
            verify(named("onlineLayer").visible)
            compare(String(named("onlineRecordingTime").color), "#ffb81c")
            measurementHandling.measurementState = MeasurementEnums.RUNNING
            compare(String(named("onlineRecordingTime").color), "#f1697d")
            verify(shellTest.grab(root, "online-mode"))
        }

        function test_11_f3TakesScreenshotUnlessMeasurementLoads() {
            shellTest.attachWindow(root)
            measurementLoadDataList.measurementIsLoading = true
            keyPads.onF3Pressed()
            compare(shellTest.mediaFiles().length, 0)
            measurementLoadDataList.measurementIsLoading = false
            keyPads.onF3Pressed()
            compare(shellTest.mediaFiles(), ["Screenshot_20260307_090504.png"])
        }

        function test_12_shutDownSignalLoadsShutDownScreen() {
            systemStateManager.powerButtonOptionsEnabled = true
            systemStateManager.progressUpdate = 0.5
            systemStateManager.powerOffRebootOption = true
            systemStateManager.loadShutDownScreenSignal()
            compare(systemStateManager.powerButtonOptionsEnabled, false)
            compare(main.contentLoader.source, "qrc:/qml_src/StartUpAndShutDown/ShutDownScreen.qml")
            var label = findNamed(main.contentLoader.item, "progressLabel")
            compare(label.text, "Neustart")
            compare(findNamed(main.contentLoader.item, "progressFill").width, 243)
            verify(shellTest.grab(root, "shutdown-screen"))
            systemStateManager.powerOffRebootOption = false
            compare(label.text, "Abschalten")
        }

        function test_13_keyboardLocaleFollowsLanguage_data() {
            return [
                { tag: "Deutsch", locale: "de_DE" },
                { tag: "English", locale: "en_GB" },
                { tag: "Espanol", locale: "es_MX" },
                { tag: "Francais", locale: "fr_FR" },
                { tag: "Italiano", locale: "it_IT" },
                { tag: "Chinese", locale: "zh_CN" },
                { tag: "Polski", locale: "en_GB" },
                { tag: "empty", name: "", locale: "en_GB" }
            ]
        }

        function test_13_keyboardLocaleFollowsLanguage(data) {
            compare(Shell.keyboardLocale(data.name !== undefined ? data.name : data.tag), data.locale)
        }

        // A typed number with the language's mark, as stored (with a point); "" for no number.
        // The other mark groups thousands in that language and never counts as a decimal mark.
        function test_15_typedNumberTakesTheLanguagesMark_data() {
            return [
                { tag: "German comma", mark: ",", typed: "12,5", stored: "12.5" },
                { tag: "German negative, blanks", mark: ",", typed: " -0,25 ", stored: "-0.25" },
                { tag: "German leading mark", mark: ",", typed: ",5", stored: ".5" },
                { tag: "German exponent", mark: ",", typed: "1,5e3", stored: "1.5e3" },
                { tag: "German thousands point", mark: ",", typed: "1.000", stored: "" },
                { tag: "German grouped", mark: ",", typed: "1.234,5", stored: "" },
                { tag: "German two commas", mark: ",", typed: "1,2,3", stored: "" },
                { tag: "English point", mark: ".", typed: "12.5", stored: "12.5" },
                { tag: "English whole", mark: ".", typed: "+40", stored: "+40" },
                { tag: "English thousands comma", mark: ".", typed: "1,000", stored: "" },
                { tag: "English grouped", mark: ".", typed: "1,234.5", stored: "" },
                { tag: "no mark yet: the source language's", mark: "", typed: "2,5", stored: "2.5" },
                { tag: "letters", mark: ".", typed: "abc", stored: "" },
                { tag: "empty", mark: ",", typed: "", stored: "" },
                { tag: "mark alone", mark: ",", typed: ",", stored: "" }
            ]
        }

        function test_15_typedNumberTakesTheLanguagesMark(data) {
            compare(Shell.typedNumber(data.typed, data.mark), data.stored)
            compare(Shell.numberPattern(data.mark).test(data.typed.trim()), data.stored !== "")
        }
    }
}
