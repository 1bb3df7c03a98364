import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../../Components/Shell.js" as Shell

// What a stored measurement is, read from its preview: method, start and stop, storage time and
// interval, the data logger's settings, the channels and the comment. The preview screens and
// the information pane of the curve view show it.
Flickable {
    id: rows
    objectName: "previewRows"
    width: 711
    height: 391
    contentWidth: 711
    contentHeight: column.height
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    readonly property var preview: typeof measurementLoadPreview !== "undefined" ? measurementLoadPreview : null
    readonly property int method: Shell.read(preview, "MeasurementMethod", 0)
    readonly property bool datalogger: method === 2
    readonly property bool trigger: datalogger && Shell.read(preview, "MeasurementTriggerEnabled", false) === true

    function text(name) { return "" + Shell.read(preview, name, "") }
    function onOff(name) {
        return Shell.read(preview, name, false) === true ? qsTr("Ein") + languageUpdateList.emptyString : qsTr("Aus") + languageUpdateList.emptyString
    }
    function labelOf(row) {
        switch (row) {
        case "methodRow": return qsTr("Messmethode") + languageUpdateList.emptyString
        case "startRow": return qsTr("Startdatum/-zeit") + languageUpdateList.emptyString
        case "stopRow": return qsTr("Stoppdatum/-zeit") + languageUpdateList.emptyString
        case "totalTimeRow": return qsTr("Speicherzeit") + languageUpdateList.emptyString + " (dd:hh:mm:ss)"
        case "storageRateRow": return qsTr("Speicherintervall") + languageUpdateList.emptyString
        case "ringMemoryRow": return qsTr("Ringspeicher") + languageUpdateList.emptyString
        case "autoRepeatRow": return qsTr("Automatische Wiederholung") + languageUpdateList.emptyString
        case "preTriggerRow": return qsTr("Pre-Triggerzeit") + languageUpdateList.emptyString
        case "triggerChannelRow": return qsTr("Trigger-Kanal") + languageUpdateList.emptyString
        case "triggerLevelRow": return qsTr("Trigger-Level") + languageUpdateList.emptyString
        case "channelsRow": return qsTr("Kanäle") + languageUpdateList.emptyString
        default: return ""
        }
    }
    function valueOf(row) {
        switch (row) {
        case "methodRow": return methodText()
        case "startRow": return text("MeasurementStartDate")
        case "stopRow": return text("MeasurementStopDate")
        case "totalTimeRow": return text("MeasurementTotalTime")
        case "storageRateRow": return text("MeasurementStorageRate")
        case "ringMemoryRow": return onOff("MeasurementRingMemory")
        case "autoRepeatRow": return onOff("MeasurementAutoRepeat")
        case "preTriggerRow": return text("MeasurementTriggerPreTriggerTime")
        case "triggerChannelRow": return text("MeasurementTriggerChannelName")
        case "triggerLevelRow": return Shell.number(text("MeasurementTriggerChannelLevel"), languageUpdateList.decimalMark)
        case "channelsRow": return "" + Shell.read(preview, "MeasurementNumberOfChannels", 0)
        default: return ""
        }
    }
    // The data logger's rows; its trigger rows only with the trigger on.
    function shown(row) {
        switch (row) {
        case "ringMemoryRow": case "autoRepeatRow": case "preTriggerRow": return datalogger
        case "triggerChannelRow": case "triggerLevelRow": return trigger
        default: return true
        }
    }
    function methodText() {
        switch (method) {
        case 1: return qsTr("Start/Stopp") + languageUpdateList.emptyString
        case 2: return qsTr("Datenlogger") + languageUpdateList.emptyString
        default: return ""
        }
    }

    ScrollBar.vertical: ScrollBar {
        policy: ScrollBar.AlwaysOn
        width: 15
        contentItem: Rectangle { implicitWidth: 15; color: "#1f272e" }
        background: Rectangle { color: "#d6d8dc" }
    }

    Column {
        id: column
        width: 696
        Repeater {
            model: ["methodRow", "startRow", "stopRow", "totalTimeRow", "storageRateRow", "ringMemoryRow",
                    "autoRepeatRow", "preTriggerRow", "triggerChannelRow", "triggerLevelRow", "channelsRow"]
            Rectangle {
                objectName: modelData
                readonly property string value: rows.valueOf(modelData)
                width: 696
                readonly property bool wanted: rows.shown(modelData)
                height: wanted ? 97 : 0
                visible: wanted
                color: "#e9eaec"
                Text {
                    id: label
                    x: 20
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, 440)
                    elide: Text.ElideRight
                    text: rows.labelOf(modelData)
                    color: "#434d58"
                    font.family: Shell.fontName
                    font.bold: true
                    font.pixelSize: 35
                }
                Text {
                    anchors.right: parent.right
                    anchors.rightMargin: 24
                    anchors.verticalCenter: parent.verticalCenter
                    // What the label leaves of the row.
                    width: 696 - 24 - label.x - label.width - 16
                    horizontalAlignment: Text.AlignRight
                    elide: Text.ElideLeft
                    text: parent.value
                    color: "#434d58"
                    font.family: Shell.fontName
                    font.pixelSize: 35
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 2
                    color: "white"
                }
            }
        }
        Item {
            objectName: "commentRow"
            width: 696
            height: 200
            Text {
                x: 20
                y: 24
                text: qsTr("Kommentar") + languageUpdateList.emptyString
                color: "#434d58"
                font.family: Shell.fontName
                font.bold: true
                font.pixelSize: 35
            }
            ScrollView {
                x: 696 - 400 - 24
                y: 0
                width: 400
                height: 200
                clip: true
                TextArea {
                    objectName: "commentText"
                    readOnly: true
                    wrapMode: TextEdit.Wrap
                    horizontalAlignment: TextEdit.AlignRight
                    text: rows.text("MeasurementComment")
                    color: "#434d58"
                    font.family: Shell.fontName
                    font.pixelSize: 35
                    background: null
                }
            }
        }
    }
}
