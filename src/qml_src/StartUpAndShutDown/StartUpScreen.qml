import QtQuick 2.15

Rectangle {
    id: startUpScreen
    width: 800
    height: 480
    color: "white"

    readonly property var info: typeof deviceInformationHandle !== "undefined" ? deviceInformationHandle : null
    readonly property real progress: typeof startUpManager !== "undefined" && startUpManager ? startUpManager.progress : 0

    Column {
        x: 15
        y: 30
        Repeater {
            model: [
                qsTr("SN: ") + (startUpScreen.info ? startUpScreen.info.DeviceInformation_Serial : ""),
                qsTr("HW: ") + (startUpScreen.info ? startUpScreen.info.DeviceInformation_HwVersion : ""),
                qsTr("FW: ") + (startUpScreen.info ? startUpScreen.info.DeviceInformation_FwVersion : ""),
                qsTr("Last Calib: ") + (startUpScreen.info ? startUpScreen.info.DeviceInformation_CalibrationDate : "")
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
            x: 7
            y: 7
            height: 40
            width: Math.min(1, startUpScreen.progress) * 486
            color: "#ffb81c"
        }
    }

    Text {
        anchors.horizontalCenter: progressFrame.horizontalCenter
        anchors.top: progressFrame.bottom
        anchors.topMargin: 10
        text: qsTr("Hochfahren")
        font.family: "Roboto Condensed"
        font.pixelSize: 25
        color: "black"
    }
}
