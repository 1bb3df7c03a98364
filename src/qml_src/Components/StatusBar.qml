import QtQuick 2.15
import qov2.enums 1.0
import "Shell.js" as Shell

// The top 89 pixels: date and time, the indicators from the right (battery, active channels,
// stick, Wi-Fi, touch lock, recording) and the grip of the drawer.
Rectangle {
    id: bar
    width: 800
    height: 89
    color: "white"

    readonly property var bat: typeof battery !== "undefined" ? battery : null
    readonly property var channels: typeof channelsManager !== "undefined" ? channelsManager : null
    readonly property var usb: typeof usbManager !== "undefined" ? usbManager : null
    readonly property var wifi: typeof wifiConnectivityHandling !== "undefined" ? wifiConnectivityHandling : null
    readonly property var power: typeof systemStateManager !== "undefined" ? systemStateManager : null
    readonly property var clock: typeof timeDateHandling !== "undefined" ? timeDateHandling : null
    readonly property var measurement: typeof measurementHandling !== "undefined" ? measurementHandling : null

    readonly property int batteryStatus: Shell.read(bat, "status", 0)
    readonly property bool charging: Shell.read(bat, "isBatteryCharging", false) === true
    readonly property int activeChannels: Shell.read(channels, "numberOfActiveChannels", 0)
    readonly property bool stick: Shell.read(usb, "usbConnected", false) === true
    readonly property bool wifiStick: Shell.read(wifi, "wifiStickConnected", false) === true
    readonly property bool touchLocked: Shell.read(power, "touchEnableDisable", false) === true
    readonly property int measurementState: Shell.read(measurement, "measurementState", MeasurementEnums.NOT_RUNNING)
    readonly property bool recording: measurementState === MeasurementEnums.RUNNING
                                      || measurementState === MeasurementEnums.WAITING_FOR_TRIGGER

    Text {
        id: dateText
        objectName: "dateText"
        x: 15
        y: 8
        text: "" + Shell.read(bar.clock, "date", "")
        font.family: Shell.fontName
        font.pixelSize: 25
        color: "black"
    }
    Text {
        id: timeText
        objectName: "timeText"
        anchors.left: dateText.right
        anchors.leftMargin: dateText.text !== "" ? 15 : 0
        y: 8
        text: "" + Shell.read(bar.clock, "time", "")
        font.family: Shell.fontName
        font.pixelSize: 25
        color: "black"
    }

    Rectangle {
        objectName: "drawerGrip"
        x: 350
        y: 6
        width: 100
        height: 8
        radius: 4
        color: Shell.border
    }

    // From the right; a hidden indicator takes no room, so the others move right.
    Row {
        id: indicators
        objectName: "indicators"
        layoutDirection: Qt.RightToLeft
        anchors.right: parent.right
        anchors.rightMargin: 96
        y: 6
        height: 34
        spacing: 14

        BatteryIcon {
            objectName: "batteryIcon"
            anchors.verticalCenter: parent.verticalCenter
            status: bar.batteryStatus
            charging: bar.charging
        }
        Rectangle {
            objectName: "sensorIndicator"
            visible: bar.activeChannels > 0
            width: 34
            height: 34
            radius: 17
            color: "#1f272e"
            Text {
                anchors.centerIn: parent
                text: bar.activeChannels
                color: "white"
                font.family: Shell.fontName
                font.bold: true
                font.pixelSize: 20
            }
        }
        Rectangle {
            objectName: "usbIndicator"
            width: 50
            height: 28
            anchors.verticalCenter: parent.verticalCenter
            radius: 4
            color: bar.stick ? "#1f272e" : "transparent"
            border.color: bar.stick ? "#1f272e" : "#a0a6ad"
            border.width: 2
            Text {
                anchors.centerIn: parent
                text: "USB"
                color: bar.stick ? "white" : "#a0a6ad"
                font.family: Shell.fontName
                font.bold: true
                font.pixelSize: 18
                font.strikeout: !bar.stick
            }
        }
        Text {
            objectName: "wifiIndicator"
            visible: bar.wifiStick
            anchors.verticalCenter: parent.verticalCenter
            text: "WLAN"
            color: "#1f272e"
            font.family: Shell.fontName
            font.bold: true
            font.pixelSize: 18
        }
        Item {
            objectName: "noTouchIndicator"
            visible: bar.touchLocked
            width: 34
            height: 34
            Image {
                objectName: "noTouchIcon"
                anchors.centerIn: parent
                width: 28
                height: 28
                sourceSize: Qt.size(28, 28)
                source: "icons/hand-dark.svg"
            }
            Rectangle {
                anchors.centerIn: parent
                width: 38
                height: 4
                rotation: -45
                color: "#d12b43"
            }
        }
        Row {
            objectName: "recordingIndicator"
            visible: bar.recording
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                radius: 9
                color: bar.measurementState === MeasurementEnums.WAITING_FOR_TRIGGER ? Shell.accent : "#d12b43"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "" + Shell.read(bar.measurement, "recordingTime", "")
                font.family: Shell.fontName
                font.pixelSize: 22
                color: "black"
            }
        }
    }
}
