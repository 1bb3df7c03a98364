import QtQuick 2.15
import "Shell.js" as Shell

// The start-up and shutdown layout: device data at the top left, a progress bar and its text.
Rectangle {
    id: screen
    width: 800
    height: 480
    color: "white"

    property real progress: 0
    property string label: ""

    readonly property var info: typeof deviceInformationHandle !== "undefined" ? deviceInformationHandle : null

    Column {
        x: 15
        y: 30
        Repeater {
            model: [
                qsTr("SN: ") + languageUpdateList.emptyString + Shell.read(screen.info, "DeviceInformation_Serial", ""),
                qsTr("HW: ") + languageUpdateList.emptyString + Shell.read(screen.info, "DeviceInformation_HwVersion", ""),
                qsTr("FW: ") + languageUpdateList.emptyString + Shell.read(screen.info, "DeviceInformation_FwVersion", ""),
                qsTr("Last Calib: ") + languageUpdateList.emptyString + Shell.read(screen.info, "DeviceInformation_CalibrationDate", "")
            ]
            Text {
                text: modelData
                font.family: Shell.fontName
                font.pixelSize: 25
                color: "black"
            }
        }
    }

    Rectangle {
        id: progressFrame
        objectName: "progressFrame"
        width: 500
        height: 55
        x: (parent.width - width) / 2 - 15
        y: (parent.height - height) / 2 + 150
        color: "white"
        border.width: 1
        border.color: Shell.border

        Rectangle {
            objectName: "progressFill"
            x: 7
            y: 7
            height: 40
            width: Math.max(0, Math.min(1, screen.progress)) * 486
            color: Shell.accent
        }
    }

    Text {
        objectName: "progressLabel"
        anchors.horizontalCenter: progressFrame.horizontalCenter
        anchors.top: progressFrame.bottom
        anchors.topMargin: 10
        text: screen.label
        font.family: Shell.fontName
        font.pixelSize: 25
        color: "black"
    }
}
