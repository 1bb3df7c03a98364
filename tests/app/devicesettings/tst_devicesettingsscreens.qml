import QtQuick 2.15
import QtTest 1.2
import "../qml/find.js" as Find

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

    TestCase {
        name: "DeviceSettingsScreens"
        when: windowShown

        readonly property string dir: "qrc:/qml_src/Menu/DeviceSettings/"

        function item(name) {
            var found = Find.named(loaderQOV.item, name)
            verify(found !== null, "no item " + name)
            return found
        }
        function show(file) {
            loaderQOV.source = dir + file
            verify(loaderQOV.item !== null, file)
            waitForRendering(loaderQOV.item)
        }
        function visibleRows() {
            var rows = item("rowList").contentItem.children[0].children
            var n = 0
            for (var i = 0; i < rows.length; ++i)
                if (rows[i].visible && rows[i].height > 0) ++n
            return n
        }
        function type(keys) {
            for (var i = 0; i < keys.length; ++i)
                keyClick(keys[i])
        }
        function shown() { return item("editField").displayText }
        // The clock settings started so far (the message log syncs besides).
        function clockCommands() {
            return settingsTest.commands().split("\n").filter(function(l) { return l.indexOf("timedatectl") === 0 })
        }

        // Back to German, which the texts compared are in.
        function german() {
            for (var i = 0; languageUpdateList.languageSelectedNameQString !== "Deutsch" && i < 10; ++i)
                languageUpdateList.selectLanguage(i)
        }

        function english() {
            for (var i = 0; languageUpdateList.languageSelectedNameQString !== "English" && i < 10; ++i)
                languageUpdateList.selectLanguage(i)
        }

        function init() {
            german()
            wifiConnectivityHandling.wifiStickConnected = false
            timeDateHandling.dateFormat = 0
            timeDateHandling.timeFormat = false
            show("MenuDeviceSettings.qml")
        }

        function test_listRowsFollowTheWifiStick() {
            compare(item("titleText").text, "Geräteeinstellungen")
            compare(visibleRows(), 7)
            verify(!item("wifiRow").visible)
            verify(settingsTest.grab(root, "device-settings"))
            wifiConnectivityHandling.wifiStickConnected = true
            compare(visibleRows(), 8)
            verify(item("wifiRow").visible)
            // Without a network name and pass phrase the access point stays off.
            wifiConnectivityHandling.wifiSSID = ""
            mouseClick(item("wifiSwitch"))
            verify(!wifiConnectivityHandling.wifiEnable)
            verify(!item("wifiSwitch").checked)
            waitForRendering(loaderQOV.item)
            item("rowList").contentY = item("rowList").contentHeight - item("rowList").height
            waitForRendering(loaderQOV.item)
            verify(settingsTest.grab(root, "device-settings-wifi"))
            mouseClick(item("stopConfirmationSwitch"))
            verify(measurementHandling.measurementStopEnable)
            mouseClick(item("stopConfirmationSwitch"))
            verify(!measurementHandling.measurementStopEnable)
            keyPads.onF2Pressed()
            compare(loaderQOV.source.toString(), "qrc:/qml_src/Menu/MenuScreen.qml")
        }

        function test_timeEdit() {
            timeDateHandling.timeFormat = true // the 24-hour editor
            mouseClick(item("timeDateRow"))
            compare(loaderQOV.source.toString(), dir + "TimeDate/MenuDeviceSettingsTimeDateConfiguration.qml")
            verify(settingsTest.grab(root, "device-settings-time-date"))
            mouseClick(item("timeRow"))
            verify(item("editRow").visible)
            verify(!item("rowList").visible)
            verify(item("confirmKey").visible)
            type([Qt.Key_2, Qt.Key_4]) // no hour 24
            compare(shown(), "2 :  ")
            type([Qt.Key_3, Qt.Key_6]) // no minute 60 either
            compare(shown(), "23:  ")
            verify(settingsTest.grab(root, "device-settings-time-edit"))
            keyPads.onF2Pressed() // ends the edit first
            verify(!item("editRow").visible)
            compare(loaderQOV.source.toString(), dir + "TimeDate/MenuDeviceSettingsTimeDateConfiguration.qml")
            mouseClick(item("timeRow"))
            type([Qt.Key_0, Qt.Key_7, Qt.Key_3, Qt.Key_0])
            keyPads.onF4Pressed()
            verify(!item("editRow").visible)
            compare(timeDateHandling.manuallySetTime, "07:30")
            verify(settingsTest.commands().indexOf("timedatectl set-time 07:30") >= 0, settingsTest.commands())
            keyPads.onF2Pressed()
            compare(loaderQOV.source.toString(), dir + "MenuDeviceSettings.qml")
        }

        // An unfinished time is handed on as it stands and ends the editing: the clock refuses
        // it and says why, and the date can be edited next.
        function test_unfinishedTimeEndsTheEdit() {
            timeDateHandling.timeFormat = true
            show("TimeDate/MenuDeviceSettingsTimeDateConfiguration.qml")
            var commands = clockCommands().length
            mouseClick(item("timeRow"))
            type([Qt.Key_2, Qt.Key_3])
            compare(shown(), "23:  ")
            keyPads.onF4Pressed()
            verify(!item("editRow").visible)
            verify(item("rowList").visible)
            compare(clockCommands().length, commands) // the clock is not set
            tryVerify(function() { return settingsTest.messageLog().indexOf("W-09-003") >= 0 }, 30000)
            mouseClick(item("dateRow"))
            verify(item("editRow").visible)
            compare(item("editRow").title, "Datum")
            type([Qt.Key_2, Qt.Key_4, Qt.Key_1, Qt.Key_2, Qt.Key_2, Qt.Key_0, Qt.Key_2, Qt.Key_6])
            compare(shown(), "24.12.2026")
            keyPads.onF4Pressed()
            compare(timeDateHandling.manuallySetDate, "24.12.2026")
            verify(settingsTest.commands().indexOf("timedatectl set-time \"2026-12-24 ") >= 0, settingsTest.commands())
        }

        // The time is edited in the form the row shows: on the 12-hour clock "hh:mm am/pm", the
        // marker typed in either case; what the clock cannot take is refused and said so.
        function test_timeInTheShownForm_data() {
            return [
                { tag: "pm unchanged", twelve: true, shown: "05:09 pm", editor: "05:09 pm", keys: "", typed: "05:09 pm", time: "17:09" },
                { tag: "am unchanged", twelve: true, shown: "09:15 am", editor: "09:15 am", keys: "", typed: "09:15 am", time: "09:15" },
                { tag: "12:xx am", twelve: true, shown: "12:04 am", editor: "12:04 am", keys: "", typed: "12:04 am", time: "00:04" },
                { tag: "12:xx pm", twelve: true, shown: "12:30 pm", editor: "12:30 pm", keys: "", typed: "12:30 pm", time: "12:30" },
                { tag: "row still in 24-hour form", twelve: true, shown: "21:07", editor: "09:07 pm", keys: "", typed: "09:07 pm", time: "21:07" },
                { tag: "05:30 pm typed", twelve: true, shown: "05:09 pm", editor: "05:09 pm", keys: "0530pm", typed: "05:30 pm", time: "17:30" },
                { tag: "upper case typed", twelve: true, shown: "05:09 pm", editor: "05:09 pm", keys: "0530PM", typed: "05:30 pm", time: "17:30" },
                { tag: "hour 13 taken back", twelve: true, shown: "05:09 pm", editor: "05:09 pm", keys: "13", typed: "1 :     ", time: "" },
                { tag: "other letter taken back", twelve: true, shown: "05:09 pm", editor: "05:09 pm", keys: "0530x", typed: "05:30   ", time: "" },
                { tag: "marker missing", twelve: true, shown: "05:09 pm", editor: "05:09 pm", keys: "0530", typed: "05:30   ", time: "" },
                { tag: "24-hour clock", twelve: false, shown: "21:07", editor: "21:07", keys: "", typed: "21:07", time: "21:07" },
                { tag: "24-hour clock, typed", twelve: false, shown: "21:07", editor: "21:07", keys: "1730", typed: "17:30", time: "17:30" }
            ]
        }
        function test_timeInTheShownForm(data) {
            timeDateHandling.timeFormat = !data.twelve
            show("TimeDate/MenuDeviceSettingsTimeDateConfiguration.qml")
            loaderQOV.item.clockText = data.shown
            compare(item("timeRow").value, data.shown)
            mouseClick(item("timeRow"))
            compare(shown(), data.editor)
            if (data.tag === "pm unchanged")
                verify(settingsTest.grab(root, "device-settings-time-edit-12h"))
            for (var i = 0; i < data.keys.length; ++i)
                keyClick(data.keys[i])
            compare(shown(), data.typed)
            var commands = clockCommands().length
            var field = item("editField").text
            keyPads.onF4Pressed()
            verify(!item("editRow").visible)
            compare(timeDateHandling.manuallySetTime, field)
            if (data.time !== "") {
                var lines = clockCommands()
                compare(lines.length, commands + 1)
                compare(lines[lines.length - 1], "timedatectl set-time " + data.time)
            } else {
                compare(clockCommands().length, commands) // refused, with the pop-up
            }
        }

        function test_dateEdit_data() {
            return [
                { tag: "day first, 31 April", format: 0, keys: "31042026", shown: "31.0 .    ", complete: false },
                { tag: "day first, 29 February 2028", format: 0, keys: "29022028", shown: "29.02.2028", complete: true },
                { tag: "day first, 29 February 2027", format: 0, keys: "29022027", shown: "29.02.202 ", complete: false },
                { tag: "month first, 30 April", format: 1, keys: "04302026", shown: "04.30.2026", complete: true },
                { tag: "month first, 31 April", format: 1, keys: "0431", shown: "04.3 .    ", complete: false },
                { tag: "year before 2000", format: 0, keys: "01011999", shown: "01.01.    ", complete: false }
            ]
        }
        function test_dateEdit(data) {
            timeDateHandling.dateFormat = data.format
            show("TimeDate/MenuDeviceSettingsTimeDateConfiguration.qml")
            mouseClick(item("dateRow"))
            for (var i = 0; i < data.keys.length; ++i)
                keyClick(data.keys[i])
            compare(shown(), data.shown)
            if (data.tag === "day first, 31 April")
                verify(settingsTest.grab(root, "device-settings-date-edit"))
            var commands = clockCommands().length
            var field = item("editField").text
            mouseClick(item("confirmKey"))
            // Confirm hands on the field and ends the editing; only a whole date sets the clock.
            verify(!item("editRow").visible)
            compare(timeDateHandling.manuallySetDate, field)
            compare(clockCommands().length, commands + (data.complete ? 1 : 0))
            if (!data.complete)
                tryVerify(function() { return settingsTest.messageLog().indexOf("W-09-004") >= 0 }, 30000)
        }

        function test_optionPages() {
            show("Units/MenuDeviceSettingsUnits.qml")
            mouseClick(item("unitPressureRow"))
            mouseClick(item("optionRow3"))
            compare(unitsHandling.pressure, 3)
            verify(item("optionRow3").highlighted)
            verify(settingsTest.grab(root, "device-settings-pressure"))
            keyPads.onF2Pressed()
            compare(item("unitPressureRow").subtitle, "psi")
            verify(settingsTest.grab(root, "device-settings-units"))
            mouseClick(item("unitPressureRow"))
            mouseClick(item("optionRow0"))

            // Each unit page writes its own quantity.
            var units = [["Temperature", "temperature", "°F"], ["Flow", "flow", "G/min"],
                         ["RotationalSpeed", "rotationalSpeed", "Rpm"], ["Volume", "volume", "gal"],
                         ["Power", "power", "HP"]]
            for (var u = 0; u < units.length; ++u) {
                show("Units/MenuDeviceSettingsSelect" + units[u][0] + "Units.qml")
                mouseClick(item("optionRow1"))
                compare(unitsHandling[units[u][1]], 1)
                compare(unitsHandling[units[u][1] + "String"], units[u][2])
                verify(settingsTest.grab(root, "device-settings-unit-" + units[u][1]))
                mouseClick(item("optionRow0"))
            }

            timeDateHandling.dateFormat = 2 // no row for it
            show("TimeDate/MenuDeviceSettingsTimeDateSelectDateFormat.qml")
            verify(!item("optionRow0").highlighted && !item("optionRow1").highlighted)
            mouseClick(item("optionRow1"))
            compare(timeDateHandling.dateFormat, 1)
            verify(settingsTest.grab(root, "device-settings-date-format"))

            var pages = [["Keyboard/MenuDeviceSettingsKeyboardConfiguration.qml", keyboardHandling, "keyboardFormat", 1, "keyboard"],
                         ["CSVFormat/MenuDeviceSettingsCSVFormat.qml", csvFormatHandling, "csvFormat", 1, "csv"],
                         ["WiFiConnectivity/MenuDeviceSettingsWiFiConnectivitySecurityType.qml", wifiConnectivityHandling, "securityType", 2, "security"]]
            for (var i = 0; i < pages.length; ++i) {
                show(pages[i][0])
                mouseClick(item("optionRow1"))
                compare(pages[i][1][pages[i][2]], pages[i][3])
                verify(settingsTest.grab(root, "device-settings-" + pages[i][4]))
            }
        }

        function test_displayEnergy() {
            mouseClick(item("displayEnergyRow"))
            var brightness = item("brightnessSection")
            mouseClick(Find.named(brightness, "option2"))
            compare(backlightManager.backlightBrightnessOption, 2)
            compare(Find.named(brightness, "currentValue").text, "50%")
            mouseClick(Find.named(item("dimmingSection"), "option4"))
            compare(backlightManager.dimmingIntervalOption, 4)
            mouseClick(Find.named(item("filterSection"), "option3"))
            compare(displayFiltering.displayFilter, 3)
            compare(Find.named(item("filterSection"), "currentValue").text, "Aus")
            verify(settingsTest.grab(root, "device-settings-display-energy"))
            keyPads.onF2Pressed()
            verify(item("displayEnergyRow").subtitle.indexOf("50%") === 0, item("displayEnergyRow").subtitle)
        }

        // Each editor of a page takes the focus anew at the first tap, which brings the keyboard
        // up, also after another one was ended (by F2, the cancel key or confirm) and the same
        // one again; an ended editor keeps no focus (typed keys would reach the hidden field).
        function test_editorsTakeTheFocusAnew_data() {
            var wifi = "WiFiConnectivity/MenuDeviceSettingsWiFiConnectivityConfiguration.qml"
            var remote = "RemoteControl/MenuDeviceSettingsRemoteControlVNCConfiguration.qml"
            var time = "TimeDate/MenuDeviceSettingsTimeDateConfiguration.qml"
            return [
                { tag: "Wi-Fi name, then password", page: wifi, rows: ["ssidRow", "passwordRow", "passwordRow"] },
                { tag: "Wi-Fi password, then name", page: wifi, rows: ["passwordRow", "ssidRow"] },
                { tag: "remote-control password thrice", page: remote, rows: ["passwordRow", "passwordRow", "passwordRow"] },
                { tag: "time, then date", page: time, rows: ["timeRow", "dateRow", "timeRow"] }
            ]
        }
        function test_editorsTakeTheFocusAnew(data) {
            wifiConnectivityHandling.wifiStickConnected = true
            show(data.page)
            var ends = [function() { keyPads.onF2Pressed() }, function() { mouseClick(item("backKey")) },
                        function() { mouseClick(item("confirmKey")) }]
            focusIns.clear()
            focusIns.target = item("editField")
            for (var i = 0; i < data.rows.length; ++i) {
                mouseClick(item(data.rows[i]), 100, 40)
                verify(item("editRow").visible)
                verify(item("editField").activeFocus)
                compare(focusIns.count, 2 * i + 1, data.rows[i] + " " + i) // in, out, in, ...
                ends[i % ends.length]()
                verify(!item("editRow").visible)
                verify(!item("editField").activeFocus)
            }
            focusIns.target = null
            wifiConnectivityHandling.wifiSSID = ""
            wifiConnectivityHandling.wifiPassword = ""
        }

        // The channel hostapd's file holds: "6" for "channel=6".
        function accessPointChannel() {
            var line = settingsTest.deviceFile("/etc/hostapd.conf").split("\n").filter(function(l) { return l.indexOf("channel=") === 0 })
            return line.length === 1 ? line[0].substring(8) : "none"
        }
        function storedChannel() {
            var wlan = JSON.parse(settingsTest.settingsFile()).WLAN
            return wlan !== undefined && wlan.Channel !== undefined ? wlan.Channel : "6"
        }

        // The Wi-Fi pages show the channel the access point runs on, from the start on, and a
        // channel chosen goes to the access point and the settings.
        function test_wifiChannelShownIsTheAccessPoints() {
            wifiConnectivityHandling.wifiStickConnected = true
            // An open network: hostapd's file is written without a pass phrase.
            var security = wifiConnectivityHandling.securityType
            wifiConnectivityHandling.securityType = 0
            wifiConnectivityHandling.wifiSSID = "Werkstatt"
            show("WiFiConnectivity/MenuDeviceSettingsWiFiConnectivityConfiguration.qml")
            var running = accessPointChannel()
            compare(running, storedChannel())
            compare(item("channelRow").value, running)
            mouseClick(item("channelRow"))
            for (var n = 1; n <= 10; ++n)
                compare(item("channelRow" + n).highlighted, "" + n === running, "row " + n)
            verify(settingsTest.grab(root, "device-settings-wifi-channel-running"))
            mouseClick(item("channelRow3"))
            compare(accessPointChannel(), "3")
            compare(storedChannel(), "3")
            verify(item("channelRow3").highlighted)
            verify(!item("channelRow" + running).highlighted)
            keyPads.onF2Pressed()
            compare(item("channelRow").value, "3")
            wifiConnectivityHandling.channelSelected = Number(running) - 1
            compare(accessPointChannel(), running)
            wifiConnectivityHandling.securityType = security
        }

        function test_wifiPage() {
            wifiConnectivityHandling.wifiStickConnected = true
            show("WiFiConnectivity/MenuDeviceSettingsWiFiConnectivityConfiguration.qml")
            compare(item("channelRow").value, "" + (wifiConnectivityHandling.channelSelected + 1))
            mouseClick(item("ssidRow"))
            verify(!item("ssidRow").visible)
            verify(item("passwordRow").visible)
            item("editField").text = "Werkstatt"
            keyPads.onF4Pressed()
            compare(wifiConnectivityHandling.wifiSSID, "Werkstatt")
            mouseClick(item("passwordRow"), 100, 40)
            compare(item("editField").echoMode, TextInput.Password)
            item("editField").text = "geheim123"
            verify(settingsTest.grab(root, "device-settings-wifi-password"))
            keyPads.onF2Pressed() // dropped
            compare(wifiConnectivityHandling.wifiPassword, "")
            mouseClick(item("passwordRow"), 100, 40)
            item("editField").text = "geheim123"
            mouseClick(item("confirmKey"))
            compare(wifiConnectivityHandling.wifiPassword, "geheim123")
            compare(item("passwordRow").value, "•••••••••")
            mouseClick(item("channelRow"))
            mouseClick(item("channelRow4"))
            compare(wifiConnectivityHandling.channelSelected, 3)
            compare(wifiConnectivityHandling.wifiChannel, "4")
            verify(item("channelRow4").highlighted)
            verify(settingsTest.grab(root, "device-settings-wifi-channel"))
            keyPads.onF2Pressed()
            compare(item("channelRow").value, "4")
            verify(settingsTest.grab(root, "device-settings-wifi-page"))
        }

        // The remote view's page: fixed values, and a pass phrase that is typed, masked and shown
        // on the page only: nothing keeps it.
        function test_remoteControl() {
            var page = dir + "RemoteControl/MenuDeviceSettingsRemoteControlVNCConfiguration.qml"
            var settings = settingsTest.settingsFile()
            verify(settings !== "")
            show("RemoteControl/MenuDeviceSettingsRemoteControlVNCConfiguration.qml")
            compare(item("titleText").text, "Fernbedienung")
            compare(visibleRows(), 4)
            var rows = [["serviceRow", "Service", "VNC"], ["addressRow", "IP Adresse", "-"],
                        ["portRow", "Port", "5900"], ["passwordRow", "Passwort", ""]]
            for (var i = 0; i < rows.length; ++i) {
                compare(item(rows[i][0]).title, rows[i][1])
                compare(item(rows[i][0]).value, rows[i][2])
            }
            verify(!item("confirmKey").visible)

            // Typed into a masked field, taken into the row by F4.
            mouseClick(item("passwordRow"), 100, 40)
            verify(item("editRow").visible)
            verify(item("confirmKey").visible)
            compare(item("editRow").title, "Passwort")
            compare(item("editField").echoMode, TextInput.Password)
            compare(item("editField").passwordCharacter, "\u2022")
            compare(item("editField").placeholderText, "< Kennwort eingeben >")
            compare(item("editField").text, "")
            type("Fernwartung42")
            compare(item("editField").text, "Fernwartung42")
            compare(shown(), "\u2022".repeat(13))
            mousePress(item("editEye"))
            compare(shown(), "Fernwartung42")
            mouseRelease(item("editEye"))
            compare(shown(), "\u2022".repeat(13))
            verify(settingsTest.grab(root, "device-settings-remote-control-edit"))
            keyPads.onF4Pressed()
            verify(!item("editRow").visible)
            compare(item("passwordRow").value, "\u2022".repeat(13))
            mousePress(item("passwordEye"))
            compare(item("passwordRow").value, "Fernwartung42")
            mouseRelease(item("passwordEye"))
            compare(item("passwordRow").value, "\u2022".repeat(13))

            // F2 and the cancel key leave the editing and keep the text; the confirm key takes it.
            var leave = [function() { keyPads.onF2Pressed() }, function() { mouseClick(item("backKey")) }]
            for (var k = 0; k < leave.length; ++k) {
                mouseClick(item("passwordRow"), 100, 40)
                compare(item("editField").text, "Fernwartung42")
                type("Neu7Zugang")
                compare(item("editField").text, "Neu7Zugang")
                leave[k]()
                verify(!item("editRow").visible)
                compare(loaderQOV.source.toString(), page)
                compare(loaderQOV.item.password, "Fernwartung42")
            }
            mouseClick(item("passwordRow"), 100, 40)
            type("Neu7Zugang")
            mouseClick(item("confirmKey"))
            verify(!item("editRow").visible)
            compare(loaderQOV.item.password, "Neu7Zugang")
            compare(item("passwordRow").value, "\u2022".repeat(10))
            verify(settingsTest.grab(root, "device-settings-remote-control"))

            // Kept nowhere: the settings are as they were and no file holds either text.
            compare(settingsTest.settingsFile(), settings)
            compare(settingsTest.filesHolding("Fernwartung42"), [])
            compare(settingsTest.filesHolding("Neu7Zugang"), [])

            settingsTest.attachWindow(root)
            var shots = settingsTest.mediaFiles()
            mouseClick(item("screenshotKey"))
            compare(settingsTest.mediaFiles(), shots + 1)
            compare(loaderQOV.source.toString(), page)

            english()
            compare(item("titleText").text, "Remote control")
            compare(item("addressRow").title, "IP address")
            compare(item("passwordRow").title, "Password")
            mouseClick(item("passwordRow"), 100, 40)
            compare(item("editField").placeholderText, "< Enter password >")
            keyPads.onF2Pressed()
            verify(settingsTest.grab(root, "device-settings-remote-control-en"))
            german()

            // The ways off the page.
            keyPads.onF1Pressed()
            compare(loaderQOV.source.toString(), "qrc:/qml_src/ChannelsView/SwipeViewChannelsView.qml")
            show("RemoteControl/MenuDeviceSettingsRemoteControlVNCConfiguration.qml")
            mouseClick(item("channelViewsKey"))
            compare(loaderQOV.source.toString(), "qrc:/qml_src/ChannelsView/SwipeViewChannelsView.qml")
            show("RemoteControl/MenuDeviceSettingsRemoteControlVNCConfiguration.qml")
            compare(item("passwordRow").value, "") // a new page starts empty
            mouseClick(item("backKey"))
            compare(loaderQOV.source.toString(), dir + "MenuDeviceSettings.qml")
        }

        function test_languages() {
            mouseClick(item("languageRow"))
            compare(item("titleText").text, "Sprache")
            var list = item("languageList")
            var rows = {}
            for (var i = 0; i < list.count; ++i) {
                list.positionViewAtIndex(i, 0)
                var r = item("languageRow" + i)
                rows[r.name] = i
            }
            verify(rows["Francais"] !== undefined && rows["it"] !== undefined, JSON.stringify(rows))
            list.positionViewAtIndex(rows["Francais"], 0)
            mouseClick(item("languageRow" + rows["Francais"]))
            compare(languageUpdateList.languageSelectedNameQString, "Francais")
            compare(item("languageRow" + rows["Francais"]).color.toString(), "#ffb81c")
            verify(settingsTest.grab(root, "language-selection"))
            list.positionViewAtIndex(rows["it"], 0)
            mouseClick(item("languageRow" + rows["it"]))
            compare(languageUpdateList.languageSelectedNameQString, "it")
            list.positionViewAtIndex(rows["Deutsch"], 0)
            mouseClick(item("languageRow" + rows["Deutsch"]))
            compare(languageUpdateList.languageSelectedNameQString, "Deutsch")
            // Searching without a stick leaves the page as it is.
            mouseClick(item("searchRow"))
            compare(loaderQOV.source.toString(), dir + "Language/MenuDeviceSettingsLanguageSelection.qml")
            languageUpdateList.loadUpdateNewLanguageScreen()
            compare(loaderQOV.source.toString(), dir + "Language/MenuDeviceSettingsLanguageInstallNewLanguage.qml")
            compare(item("titleText").text, "Sprachaktualisierung")
            verify(settingsTest.grab(root, "language-install"))
            keyPads.onF2Pressed() // back without installing
            compare(loaderQOV.source.toString(), dir + "Language/MenuDeviceSettingsLanguageSelection.qml")
            keyPads.onF2Pressed()
            compare(loaderQOV.source.toString(), dir + "MenuDeviceSettings.qml")
        }
    }
}
