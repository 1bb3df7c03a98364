import QtQuick 2.15
import qov2.enums 1.0
import "../Components"
import "../Components/Shell.js" as Shell

// What the three channel views share: the start/stop button, the soft keys, the options and
// reset lists with their click-catcher, the stop confirmation and the keys. All three views are
// loaded at once and hear every key; each closes and opens its own lists, and only the key
// leader (the four-tile view) starts, stops or changes the screen.
Item {
    id: frame
    width: 800
    height: 480

    property var container: null
    // The view on screen (channelsView's index on the swipe path; a view on its own always):
    // only its channel values are refreshed.
    readonly property bool shown: container === null
        || Shell.read(view, "channelsViewCurrentIndex", 1) === ({"9Tile": 0, "4Tile": 1, "Curve": 2})[kind]
    // "4Tile", "9Tile" or "Curve".
    property string kind: "4Tile"
    property bool keyLeader: false
    property bool showTimeInColumn: false
    default property alias content: viewArea.data
    // The click-catcher of the options list is armed when the list opens.
    property bool catcherEnabled: false

    readonly property var measurement: typeof measurementHandling !== "undefined" ? measurementHandling : null
    readonly property var view: typeof channelsView !== "undefined" ? channelsView : null
    readonly property var chart: typeof chartViewHandling !== "undefined" ? chartViewHandling : null
    readonly property var channels: typeof channelsManager !== "undefined" ? channelsManager : null
    readonly property var calc: typeof calculationChannels !== "undefined" ? calculationChannels : null
    readonly property int measurementState: Shell.read(measurement, "measurementState", MeasurementEnums.NOT_RUNNING)
    readonly property bool idle: measurementState === MeasurementEnums.NOT_RUNNING
    // What a recording rests on is held (running, waiting, on the save screen, a series' gaps,
    // the PC's online measurement): its controls are dimmed, and the setters refuse anyway.
    readonly property bool held: Shell.read(measurement, "configurationHeld", false) === true
    readonly property bool running: measurementState === MeasurementEnums.RUNNING
    readonly property bool waiting: measurementState === MeasurementEnums.WAITING_FOR_TRIGGER
    readonly property bool confirming: Shell.read(measurement, "measurementStopEnableFlag", false) === true
    readonly property int activeChannels: Shell.read(channels, "numberOfActiveChannels", 0)
    readonly property string optionsFlag: kind === "Curve" ? "optionListVerticalCurveView" : "optionListVertical" + kind + "ChannelView"
    readonly property string resetFlag: kind === "Curve" ? "optionListVerticalResetCurveView" : "optionListVerticalReset" + kind + "ChannelView"
    readonly property string methodFlag: kind === "Curve" ? "" : "comboBox" + kind + "ChannelView"
    readonly property bool optionsOpen: Shell.read(view, optionsFlag, false) === true
    readonly property bool resetOpen: Shell.read(view, resetFlag, false) === true

    readonly property string channelEditScreen: "qrc:/qml_src/ChannelsEdit/ChannelsEdit.qml"
    readonly property string sensorInformationScreen: "qrc:/qml_src/ChannelsView/SensorInformation.qml"
    readonly property string informationScreen: "qrc:/qml_src/Measurement/MeasurementInformation.qml"
    readonly property string saveTemplateScreen: "qrc:/qml_src/Template/SaveTemplate.qml"
    readonly property var templates: typeof handleSaveTemplate !== "undefined" ? handleSaveTemplate : null

    function closeOptions() {
        Shell.write(view, optionsFlag, false)
        Shell.write(view, resetFlag, false)
    }
    function closeLists() {
        closeOptions()
        if (methodFlag !== "")
            Shell.write(view, methodFlag, false)
    }
    function toggleOptions() {
        if (optionsOpen) {
            closeOptions()
            return
        }
        Shell.write(view, optionsFlag, true)
        if (methodFlag !== "")
            Shell.write(view, methodFlag, false)
        catcherEnabled = true
    }
    // Changes the screen; the live chart stops only when the screen exists and replaces this one.
    // The content loader's gate is asked first: a screen a held recording refuses leaves the view
    // as it is, its chart running (the gate tells the user why).
    function leaveTo(url) {
        if (!Shell.available(url))
            return false
        if (typeof loaderQOV !== "undefined" && loaderQOV && typeof loaderQOV.refuses === "function"
                && loaderQOV.refuses(url))
            return false
        closeLists()
        Shell.call(chart, "stopChartView")
        return Shell.navigate(loaderQOV, url)
    }
    function press() {
        Shell.call(measurement, "measurementButtonPressed")
    }
    // What a running or waiting recording keeps closed (the menu, the channel editor) is not
    // opened, and the user is told why, as the gate tells it.
    function sayHeld() {
        Shell.call(measurement, "refuseWhileHeld")
    }
    // A tile's tap: the channel editor.
    function editChannels() {
        if (idle)
            leaveTo(channelEditScreen)
        else
            sayHeld()
    }
    function openSaveScreen() {
        if (container)
            container.openSaveScreen()
    }
    // The start/stop button and, for the key leader, F1.
    function startStop() {
        if (running) {
            if (Shell.read(measurement, "measurementStopEnable", false) === true) {
                Shell.write(measurement, "measurementStopEnableFlag", true)
            } else {
                press()
                openSaveScreen()
            }
        } else if (waiting) {
            press()
        } else {
            closeLists()
            if (activeChannels > 0)
                press()
        }
    }
    function confirmStop() {
        press()
        Shell.write(measurement, "measurementStopEnableFlag", false)
        openSaveScreen()
    }
    function resetChosen(name) {
        switch (name) {
        case "resetVolume": Shell.call(calc, "setVolumeToZero"); break
        case "resetMinMax": Shell.call(channels, "resetMinMaxValues"); break
        case "resetChannels": Shell.call(channels, "setChannelsToNull"); break
        case "resetDelta": Shell.call(calc, "setDeltaToZero"); break
        }
        Shell.write(view, resetFlag, false)
    }
    function optionChosen(name) {
        switch (name) {
        case "optionEdit":
            leaveTo(channelEditScreen)
            break
        case "optionSaveTemplate":
            // Refused (too many templates internally, no stick) with the handler's own message.
            if (Shell.call(templates, "checkTemplateCanBeSaved") === true) {
                Shell.call(templates, "setTemplateNameRecomandation")
                leaveTo(saveTemplateScreen)
            }
            break
        case "optionReset":
            Shell.write(view, resetFlag, !resetOpen)
            break
        case "optionInfo":
            if (channels && Shell.call(channels, "getAllChannelsListSize") > 0 && Shell.available(sensorInformationScreen)) {
                Shell.write(channels, "sensorInformationIndex", 0)
                leaveTo(sensorInformationScreen)
            }
            break
        }
    }

    // The view's own content.
    Item {
        id: viewArea
        anchors.fill: parent
    }

    // Closes the options when touched anywhere in the view while they are open.
    MouseArea {
        objectName: "clickCatcher"
        x: 0
        y: 45
        width: 711
        height: 435
        z: 10
        enabled: frame.optionsOpen && frame.catcherEnabled
        visible: enabled
        onClicked: {
            frame.closeOptions()
            frame.catcherEnabled = false
        }
    }

    ChannelOptionsList {
        objectName: "optionsList"
        x: 552
        y: 77
        z: 11
        visible: frame.optionsOpen && frame.idle
        dimmedExcept: frame.resetOpen ? "optionReset" : null
        entries: [
            { name: "optionEdit", text: qsTr("Kanäle bearbeiten") + languageUpdateList.emptyString },
            { name: "optionSaveTemplate", text: qsTr("Vorlage speichern") + languageUpdateList.emptyString },
            { name: "optionReset", text: qsTr("Zurücksetzen") + languageUpdateList.emptyString },
            { name: "optionInfo", text: qsTr("Info") + languageUpdateList.emptyString }
        ]
        onChosen: frame.optionChosen(name)
    }
    ChannelOptionsList {
        objectName: "resetList"
        x: 393
        y: 77
        z: 11
        visible: frame.optionsOpen && frame.resetOpen && frame.idle && !frame.held
        entries: [
            { name: "resetVolume", text: qsTr("Volumen auf 0") + languageUpdateList.emptyString },
            { name: "resetMinMax", text: "MIN/MAX" },
            { name: "resetChannels", text: qsTr("CH. auf 0") + languageUpdateList.emptyString },
            { name: "resetDelta", text: qsTr("Delta auf 0") + languageUpdateList.emptyString }
        ]
        onChosen: frame.resetChosen(name)
    }

    // The stop confirmation over the view.
    Rectangle {
        objectName: "stopConfirmation"
        x: 0
        y: 45
        z: 12
        width: 711
        height: 435
        visible: frame.confirming && frame.running
        color: Shell.background
        border.color: Shell.accent
        border.width: 3
        MouseArea { anchors.fill: parent }
        Column {
            anchors.centerIn: parent
            width: parent.width - 80
            spacing: 20
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "\u26a0"
                color: Shell.accent
                font.pixelSize: 70
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: qsTr("Wollen Sie die aktuelle Messung wirklich beenden?") + languageUpdateList.emptyString
                font.family: Shell.fontName
                font.bold: true
                font.pixelSize: 45
            }
        }
    }

    // The start/stop button.
    Rectangle {
        objectName: "startStopButton"
        x: 711
        y: 0
        z: 13
        width: 89
        height: 89
        color: frame.running ? "#d12b43" : frame.waiting ? Shell.accent : "#2dc674"
        Text {
            anchors.centerIn: parent
            text: frame.idle ? "\u25b6" : "\u25a0"
            color: "white"
            font.pixelSize: 40
        }
        MouseArea {
            anchors.fill: parent
            onClicked: frame.startStop()
        }
    }

    // The soft keys.
    Rectangle {
        objectName: "keyColumn"
        x: 711
        y: 89
        z: 13
        width: 89
        height: 391
        color: Shell.menuPanel

        Text {
            objectName: "columnRecordingTime"
            width: 89
            y: 2
            horizontalAlignment: Text.AlignHCenter
            visible: frame.showTimeInColumn && Shell.read(frame.view, "channelsViewCurrentIndex", 1) === 2
                     && !frame.idle && !frame.confirming
            text: "" + Shell.read(frame.measurement, "recordingTime", "")
            color: frame.waiting ? Shell.accent : Shell.recording
            font.family: Shell.fontName
            font.bold: true
            font.pixelSize: 17
        }
        SoftKey {
            objectName: "menuKey"
            y: 24
            visible: !frame.confirming
            symbol: "\u2630"
            opacity: frame.idle ? 1 : 0.4
            onClicked: {
                if (frame.idle)
                    frame.leaveTo(Shell.mainMenu)
                else
                    frame.sayHeld()
            }
        }
        SoftKey {
            objectName: "backKey"
            y: 24
            visible: frame.confirming && frame.running
            symbol: "\u2190"
            onClicked: Shell.write(frame.measurement, "measurementStopEnableFlag", false)
        }
        SoftKey {
            objectName: "screenshotKey"
            y: 119
            symbol: "\u25a3"
            onClicked: Shell.call(typeof screenShot !== "undefined" ? screenShot : null, "createScreenshot")
        }
        SoftKey {
            objectName: "optionsKey"
            y: 214
            visible: frame.idle
            symbol: "\u22ee"
            onClicked: frame.toggleOptions()
        }
        SoftKey {
            objectName: "informationKey"
            y: 214
            visible: !frame.idle && !frame.confirming
            symbol: "\u2139"
            onClicked: frame.leaveTo(frame.informationScreen)
        }
        SoftKey {
            objectName: "confirmKey"
            y: 309
            visible: frame.confirming && frame.running
            symbol: "\u2713"
            onClicked: frame.confirmStop()
        }
    }

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF1Pressed() {
            if (!frame.keyLeader)
                return
            if (frame.idle) {
                // Both tile views' lists close before a start.
                for (var k of ["4Tile", "9Tile"]) {
                    Shell.write(frame.view, "optionListVertical" + k + "ChannelView", false)
                    Shell.write(frame.view, "optionListVerticalReset" + k + "ChannelView", false)
                    Shell.write(frame.view, "comboBox" + k + "ChannelView", false)
                }
            }
            frame.startStop()
        }
        function onOnF2Pressed() {
            if (frame.idle) {
                frame.closeLists()
                if (frame.keyLeader)
                    frame.leaveTo(Shell.mainMenu)
            } else if (frame.confirming) {
                Shell.write(frame.measurement, "measurementStopEnableFlag", false)
            } else if (frame.keyLeader) {
                // The menu key's: once, from the view that leads the keys.
                frame.sayHeld()
            }
        }
        function onOnF4Pressed() {
            if (frame.running) {
                if (!frame.keyLeader)
                    return
                if (frame.confirming)
                    frame.confirmStop()
                else
                    frame.leaveTo(frame.informationScreen)
            } else if (frame.waiting) {
                if (frame.keyLeader)
                    frame.leaveTo(frame.informationScreen)
            } else {
                frame.toggleOptions()
            }
        }
    }
    Connections {
        target: frame.measurement
        ignoreUnknownSignals: true
        function onLoadMeasurementSaveScreen() {
            if (!frame.keyLeader)
                return
            Shell.write(frame.measurement, "measurementStopEnableFlag", false)
            frame.openSaveScreen()
        }
    }
}
