import QtQuick 2.15

// Shown for the rest of the run once a power-off or restart has begun: the start-up screen's
// layout with the power handling's progress.
Rectangle {
    id: shutDownScreen
    width: 800
    height: 480
    color: "white"

    readonly property var info: typeof deviceInformationHandle !== "undefined" ? deviceInformationHandle : null
    readonly property var power: typeof systemStateManager !== "undefined" ? systemStateManager : null
    readonly property real progress: power ? power.progressUpdate : 0

    Column {
        x: 15
        y: 30
        Repeater {
            model: [
                qsTr("SN: ") + (shutDownScreen.info ? shutDownScreen.info.DeviceInformation_Serial : ""),
                qsTr("HW: ") + (shutDownScreen.info ? shutDownScreen.info.DeviceInformation_HwVersion : ""),
                qsTr("FW: ") + (shutDownScreen.info ? shutDownScreen.info.DeviceInformation_FwVersion : ""),
                qsTr("Last Calib: ") + (shutDownScreen.info ? shutDownScreen.info.DeviceInformation_CalibrationDate : "")
            ]
            Text {
                text: modelData
                font.family: "Roboto Condensed"
                font.pixelSize: 25
                color: "black"
            }
        }
    }

    Rectangle {
        id: progressFrame
        width: 500
        height: 55
        x: (parent.width - width) / 2 - 15
        y: (parent.height - height) / 2 + 150
        color: "white"
        border.width: 1
        border.color: "#cfd4d9"

        Rectangle {
            objectName: "progressFill"
            x: 7
            y: 7
            height: 40
            width: Math.max(0, Math.min(1, shutDownScreen.progress)) * 486
            color: "#ffb81c"
        }
    }

    Text {
        anchors.horizontalCenter: progressFrame.horizontalCenter
        anchors.top: progressFrame.bottom
        anchors.topMargin: 10
        text: shutDownScreen.power && shutDownScreen.power.powerOffRebootOption ? qsTr("Neustart") : qsTr("Abschalten")
        font.family: "Roboto Condensed"
        font.pixelSize: 25
        color: "black"
    }
}
