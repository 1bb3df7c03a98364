import QtQuick 2.15
import qov2.enums 1.0
import "Components"
import "Components/Shell.js" as Shell

// The main screen: status bar, content loader, keyboard, pop-up bar, power-key menu, the
// full-screen layers for online mode, tests and locks, and the top drawer.
Item {
    id: backgroundScreen
    width: 800
    height: 480

    readonly property var power: typeof systemStateManager !== "undefined" ? systemStateManager : null
    readonly property var measurement: typeof measurementHandling !== "undefined" ? measurementHandling : null
    readonly property var update: typeof updateManager !== "undefined" ? updateManager : null
    readonly property var template: typeof defaultTemplate !== "undefined" ? defaultTemplate : null
    readonly property var loadData: typeof measurementLoadDataList !== "undefined" ? measurementLoadDataList : null
    readonly property bool touchLocked: Shell.read(power, "touchEnableDisable", false) === true
    readonly property bool displayOff: Shell.read(power, "displayEnableDisable", false) === true
    readonly property bool onlineMode: Shell.read(measurement, "onlineMode", false) === true
    readonly property int measurementState: Shell.read(measurement, "measurementState", MeasurementEnums.NOT_RUNNING)
    // A recording holds the screens (running, waiting, on its save screen, between a series'
    // recordings, the PC's online measurement): its keys stay its own, F1 the stop.
    readonly property bool recordingHeld: Shell.read(measurement, "configurationHeld", false) === true || onlineMode
        || measurementState !== MeasurementEnums.NOT_RUNNING
        || Shell.read(measurement, "recordingWaitsForSave", false) === true
    // What comes by itself and waits while a recording is held: the firmware offer, then the
    // start-up question until it is answered.
    readonly property bool offerWaits: Shell.read(update, "updateFound", false) === true
    readonly property bool questionWaits: Shell.read(template, "questionOpen", false) === true

    property alias contentLoader: loaderQOV
    property alias drawer: topDrawer
    property alias popUpBar: popUpBar
    property alias statusBar: statusBar
    property alias powerMenu: powerMenu
    property alias inputPanel: inputPanel

    function show(url) {
        return Shell.navigate(loaderQOV, url)
    }

    // The screen that waits for the recording to let go, or "" (none waits, or a recording is
    // held).
    function waitingScreen() {
        if (recordingHeld)
            return ""
        if (offerWaits)
            return Shell.firmwareUpdate
        if (questionWaits)
            return Shell.standardTemplate
        return ""
    }
    // Shown in place of the home screen, where a recording's end leads.
    function showWaitingOverHome() {
        var url = waitingScreen()
        if (url !== "" && String(loaderQOV.source) === Shell.channelViews)
            show(url)
    }
    onRecordingHeldChanged: {
        if (!recordingHeld)
            showWaitingOverHome()
    }

    // The keyboard's locale is the main window's to set (MainWindow.followLanguage): a change
    // from here would come while the keyboard's layout may still be building.
    Component.onCompleted: {
        show(Shell.channelViews)
    }

    // 1
    Rectangle {
        id: background
        y: 89
        width: 800
        height: 391
        color: Shell.background
    }

    // 2
    StatusBar {
        id: statusBar
        objectName: "statusBar"
    }

    // 5: the screens
    Loader {
        id: loaderQOV
        objectName: "loaderQOV"
        x: 0
        y: 0
        width: 800
        height: 480

        // The screens that change what a recording rests on: the main menu and its pages (but
        // the file manager, whose templates ask again as they are applied, and the device
        // information) and the channel editor.
        function changesConfiguration(url) {
            var u = String(url)
            return (u.indexOf("qrc:/qml_src/Menu/") === 0 && u.indexOf("qrc:/qml_src/Menu/FileManager/") !== 0
                    && u !== Shell.deviceInformation)
                || u.indexOf("qrc:/qml_src/ChannelsEdit/") === 0
        }
        // True, with a message to the user, for such a screen while a recording holds its
        // configuration (running, waiting, on the save screen, between a series' recordings).
        function refuses(url) {
            return changesConfiguration(url) && Shell.call(backgroundScreen.measurement, "refuseWhileHeld") === true
        }
        // The screens that come by themselves wait while a recording is held: over its screens
        // they would take its keys (F1 would leave them rather than stop the recording).
        function waitsForTheRecording(url) {
            var u = String(url)
            return (u === Shell.firmwareUpdate || u === Shell.standardTemplate) && backgroundScreen.recordingHeld
        }
        // A stopped recording left on its save screen through the drawer is never dropped: the
        // way home leads back to it. Otherwise the way home leads to what waited for the
        // recording. A refused screen leaves the one shown.
        function screenFor(url) {
            if (refuses(url) || waitsForTheRecording(url))
                return ""
            if (String(url) === Shell.channelViews) {
                if (Shell.read(backgroundScreen.measurement, "recordingWaitsForSave", false) === true)
                    return Shell.saveMeasurement
                var waiting = backgroundScreen.waitingScreen()
                if (waiting !== "")
                    return waiting
            }
            return url
        }
    }

    // 4
    OnScreenKeyboard {
        id: inputPanel
        objectName: "inputPanel"
    }

    // 8: under the pop-up bar: a message during the PC's measurement is read above it
    Rectangle {
        id: onlineLayer
        objectName: "onlineLayer"
        anchors.fill: parent
        visible: backgroundScreen.onlineMode
        color: Qt.rgba(0x79 / 255, 0x7e / 255, 0x83 / 255, 0.8)
        MouseArea { anchors.fill: parent }
        Rectangle {
            y: 45
            width: 711
            height: 44
            color: Shell.titleBar
            Text {
                x: 15
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("PC-Modus") + languageUpdateList.emptyString
                color: "white"
                font.family: Shell.fontName
                font.bold: true
                font.pixelSize: 26
            }
            Text {
                anchors.right: parent.right
                anchors.rightMargin: 15
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Online") + languageUpdateList.emptyString
                color: "white"
                font.family: Shell.fontName
                font.pixelSize: 26
            }
        }
        Text {
            objectName: "onlineRecordingTime"
            anchors.centerIn: parent
            visible: backgroundScreen.measurementState !== MeasurementEnums.NOT_RUNNING
            text: "" + Shell.read(backgroundScreen.measurement, "recordingTime", "")
            color: backgroundScreen.measurementState === MeasurementEnums.WAITING_FOR_TRIGGER ? Shell.accent : Shell.recording
            font.family: Shell.fontName
            font.bold: true
            font.pixelSize: 60
        }
    }

    // A pull on the drawer while it cannot be pulled (a recording runs or waits) says why, as
    // its settings key would: the drawer's own margin at the top edge, beside the start/stop key.
    MouseArea {
        id: drawerRefusal
        objectName: "drawerRefusal"
        width: 711
        height: Math.max(1, topDrawer.dragMargin)
        enabled: !topDrawer.allowed
        visible: enabled
        preventStealing: true
        property real pressedY: 0
        property bool told: false
        onPressed: {
            pressedY = mouse.y
            told = false
        }
        onPositionChanged: {
            if (told || mouse.y - pressedY < Qt.styleHints.startDragDistance)
                return
            told = true
            Shell.call(backgroundScreen.measurement, "refuseWhileHeld")
        }
    }

    // 6
    PopUpBar {
        id: popUpBar
        objectName: "popUpBar"
        // Only while the question or the offer is shown: either may wait behind a recording,
        // whose messages are confirmed meanwhile.
        templateQuestionShown: loaderQOV.item !== null && loaderQOV.item.objectName === "loadedStandardTemplatePage"
        updateOfferShown: loaderQOV.item !== null && loaderQOV.item.objectName === "firmwareUpdatePage"
    }

    // 7
    PowerButtonMenu {
        id: powerMenu
        objectName: "powerMenu"
    }

    // 9
    TouchTestLayer {
        objectName: "touchTestLayer"
    }

    // 10
    Rectangle {
        id: touchLockLayer
        objectName: "touchLockLayer"
        anchors.fill: parent
        visible: backgroundScreen.touchLocked
        color: Qt.rgba(0x79 / 255, 0x7e / 255, 0x83 / 255, 0.5)
        MouseArea {
            anchors.fill: parent
            onPressed: {
                Shell.write(backgroundScreen.power, "noTouchDisplayImage", true)
                noTouchTimer.restart()
            }
        }
        Timer {
            id: noTouchTimer
            interval: 3000
            onTriggered: Shell.write(backgroundScreen.power, "noTouchDisplayImage", false)
        }
        Item {
            objectName: "noTouchPicture"
            anchors.centerIn: parent
            width: 200
            height: 200
            visible: Shell.read(backgroundScreen.power, "noTouchDisplayImage", false) === true
            Rectangle {
                anchors.fill: parent
                radius: 100
                color: "white"
                border.color: "#d12b43"
                border.width: 14
            }
            Text {
                anchors.centerIn: parent
                text: "\u270b"
                font.pixelSize: 100
            }
            Rectangle {
                anchors.centerIn: parent
                width: 190
                height: 14
                rotation: -45
                color: "#d12b43"
            }
        }
    }

    // 11
    MouseArea {
        id: displayOffLayer
        objectName: "displayOffLayer"
        anchors.fill: parent
        visible: backgroundScreen.displayOff
        enabled: visible
    }

    // 12
    DisplayTestLayer {
        objectName: "displayTestLayer"
    }

    // 3: opens in the window's overlay above everything
    TopDrawer {
        id: topDrawer
        contentLoader: loaderQOV
    }

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF3Pressed() {
            if (Shell.read(backgroundScreen.loadData, "measurementIsLoading", false) !== true
                    && typeof screenShot !== "undefined" && screenShot)
                screenShot.createScreenshot()
        }
    }
    Connections {
        target: backgroundScreen.update
        ignoreUnknownSignals: true
        function onUpdateFoundChanged() {
            if (Shell.read(backgroundScreen.update, "updateFound", false) === true)
                backgroundScreen.show(Shell.firmwareUpdate)
        }
    }
    Connections {
        target: backgroundScreen.template
        ignoreUnknownSignals: true
        // Announced at each end of sensor detection: asked while the question is open, after
        // the offer and once no recording is held.
        function onIsOneChannelMatchingChanged() {
            if (Shell.read(backgroundScreen.template, "questionOpen", false) === true && !backgroundScreen.offerWaits)
                backgroundScreen.show(Shell.standardTemplate)
        }
    }
    Connections {
        target: backgroundScreen.power
        ignoreUnknownSignals: true
        function onLoadShutDownScreenSignal() {
            Shell.write(backgroundScreen.power, "powerButtonOptionsEnabled", false)
            backgroundScreen.show(Shell.shutDown)
        }
    }
    Connections {
        target: backgroundScreen.measurement
        ignoreUnknownSignals: true
        function onOnlineModeChanged() {
            if (Shell.read(backgroundScreen.measurement, "onlineMode", false) === true)
                backgroundScreen.show(Shell.channelViews)
        }
    }
}
