import QtQuick 2.15
import qov2.enums 1.0
import "../Components/Shell.js" as Shell

// The title bar of the tile views: state icon, the info line with the recommended name of the
// running measurement, the recording time, and the measurement-method field with its list.
Item {
    id: bar
    y: 45
    width: 711
    height: 44
    z: 5

    property var frame: null
    property int barWidth: 561
    property bool online: false
    property bool showMethod: true
    property bool methodEnabled: true
    property string methodFlag: ""

    readonly property var measurement: frame ? frame.measurement : null
    readonly property int state: frame ? frame.measurementState : MeasurementEnums.NOT_RUNNING
    readonly property bool methodOpen: Shell.read(frame ? frame.view : null, methodFlag, false) === true

    function methodText() {
        switch (Shell.read(measurement, "activeMeasurement", -1)) {
        case MeasurementEnums.STARTSTOP_MEASUREMENT: return qsTr("Start/Stopp") + languageUpdateList.emptyString
        case MeasurementEnums.DATALOGGER_MEASUREMENT: return qsTr("Datenlogger") + languageUpdateList.emptyString
        default: return ""
        }
    }

    Rectangle {
        id: titleBar
        objectName: "titleBar"
        width: bar.online ? 711 : bar.barWidth
        height: 44
        color: "#1f272e"
        Text {
            id: stateIcon
            objectName: "titleIcon"
            x: 10
            width: text === "" ? 0 : 34
            anchors.verticalCenter: parent.verticalCenter
            text: bar.online ? "\u2139"
                  : bar.state !== MeasurementEnums.NOT_RUNNING ? "\u25cf" : ""
            color: bar.state === MeasurementEnums.WAITING_FOR_TRIGGER ? Shell.accent : Shell.recording
            font.pixelSize: 26
        }
        Text {
            objectName: "infoLine"
            anchors.left: stateIcon.right
            anchors.leftMargin: 6
            anchors.right: recordingTime.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            visible: !bar.online
            text: "" + Shell.read(typeof infoLineManager !== "undefined" ? infoLineManager : null, "infoLineText", "")
            elide: Text.ElideRight
            color: "white"
            font.family: Shell.fontName
            font.pixelSize: 24
        }
        Text {
            id: recordingTime
            objectName: "recordingTime"
            anchors.right: onlineText.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            visible: bar.state !== MeasurementEnums.NOT_RUNNING
            width: visible ? implicitWidth : 0
            text: "" + Shell.read(bar.measurement, "recordingTime", "")
            color: bar.state === MeasurementEnums.WAITING_FOR_TRIGGER ? Shell.accent : Shell.recording
            font.family: Shell.fontName
            font.bold: true
            font.pixelSize: 26
        }
        Text {
            id: onlineText
            anchors.right: parent.right
            anchors.rightMargin: bar.online ? 15 : 0
            anchors.verticalCenter: parent.verticalCenter
            visible: bar.online
            width: visible ? implicitWidth : 0
            text: qsTr("Online") + languageUpdateList.emptyString
            color: "white"
            font.family: Shell.fontName
            font.pixelSize: 26
        }
    }

    Rectangle {
        id: methodField
        objectName: "methodField"
        x: titleBar.width
        width: 150
        height: 44
        visible: bar.showMethod && !bar.online
        color: "#434d58"
        opacity: bar.methodEnabled ? 1 : 0.4
        Text {
            objectName: "methodText"
            anchors.centerIn: parent
            text: bar.methodText()
            color: "white"
            font.family: Shell.fontName
            font.pixelSize: 24
        }
        MouseArea {
            anchors.fill: parent
            onClicked: {
                // Dimmed while a recording is held: the tap opens nothing, and says why.
                if (!bar.methodEnabled) {
                    if (bar.frame)
                        bar.frame.sayHeld()
                    return
                }
                var open = !bar.methodOpen
                Shell.write(bar.frame.view, bar.methodFlag, open)
                if (open)
                    bar.frame.closeOptions()
            }
        }
    }

    Column {
        objectName: "methodList"
        x: methodField.x
        y: 44
        visible: methodField.visible && bar.methodOpen
        Repeater {
            model: [
                { name: "methodStartStop", text: qsTr("Start/Stopp") + languageUpdateList.emptyString, type: MeasurementEnums.STARTSTOP_MEASUREMENT },
                { name: "methodDataLogger", text: qsTr("Datenlogger") + languageUpdateList.emptyString, type: MeasurementEnums.DATALOGGER_MEASUREMENT }
            ]
            Rectangle {
                objectName: modelData.name
                width: 150
                height: 60
                color: "#1f272e"
                border.color: "#434d58"
                Text {
                    anchors.centerIn: parent
                    text: modelData.text + languageUpdateList.emptyString
                    color: "white"
                    font.family: Shell.fontName
                    font.pixelSize: 24
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        Shell.write(bar.measurement, "activeMeasurement", modelData.type)
                        Shell.write(bar.frame.view, bar.methodFlag, false)
                        // A held recording refuses the method (and says so): nothing follows.
                        if (Shell.read(bar.measurement, "activeMeasurement", modelData.type) !== modelData.type)
                            return
                        if (modelData.type === MeasurementEnums.DATALOGGER_MEASUREMENT) {
                            Shell.call(typeof dataLogger !== "undefined" ? dataLogger : null, "updateTriggerChannelProperties")
                            bar.frame.leaveTo("qrc:/qml_src/Menu/MeasurementMethod/MenuMeasurementMethodDataloggerConfiguration.qml")
                        }
                    }
                }
            }
        }
    }
}
