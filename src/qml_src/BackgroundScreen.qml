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

    property alias contentLoader: loaderQOV
    property alias drawer: topDrawer
    property alias popUpBar: popUpBar
    property alias statusBar: statusBar
    property alias powerMenu: powerMenu
    property alias inputPanel: inputPanel

    function show(url) {
        return Shell.navigate(loaderQOV, url)
    }

    // The keyboard's locale is the main window's to set (MainWindow.followLanguage): a change
    // from here would come while the keyboard's layout may still be building.
    Component.onCompleted: {
        show(Shell.read(update, "updateFound", false) === true ? Shell.firmwareUpdate : Shell.channelViews)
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
        // A stopped recording left on its save screen through the drawer is never dropped: the
        // way home leads back to it. A refused screen leaves the one shown.
        function screenFor(url) {
            if (refuses(url))
                return ""
            if (url === Shell.channelViews
                    && Shell.read(backgroundScreen.measurement, "recordingWaitsForSave", false) === true)
                return Shell.saveMeasurement
            return url
        }
    }

    // 4
    OnScreenKeyboard {
        id: inputPanel
        objectName: "inputPanel"
    }

    // 6
    PopUpBar {
        id: popUpBar
        objectName: "popUpBar"
        // Only while the question is open: the flag that asks it stays set for the whole run.
        templateQuestionShown: loaderQOV.item !== null && loaderQOV.item.objectName === "loadedStandardTemplatePage"
    }

    // 7
    PowerButtonMenu {
        id: powerMenu
        objectName: "powerMenu"
    }

    // 8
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
        function onIsOneChannelMatchingChanged() {
            if (Shell.read(backgroundScreen.template, "isOneChannelMatching", false) === true
                    && Shell.read(backgroundScreen.update, "updateFound", false) !== true)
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
