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
    readonly property string emptyString: Shell.read(typeof languageUpdateList !== "undefined" ? languageUpdateList : null, "emptyString", "")
    readonly property int method: Shell.read(preview, "MeasurementMethod", 0)
    readonly property bool datalogger: method === 2
    readonly property bool trigger: datalogger && Shell.read(preview, "MeasurementTriggerEnabled", false) === true

    function text(name) { return "" + Shell.read(preview, name, "") }
    function onOff(name) {
        return Shell.read(preview, name, false) === true ? qsTr("Ein") + emptyString : qsTr("Aus") + emptyString
    }
    function methodText() {
        switch (method) {
        case 1: return qsTr("Start/Stopp") + emptyString
        case 2: return qsTr("Datenlogger") + emptyString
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
            model: [
                ["methodRow", qsTr("Messmethode") + rows.emptyString, rows.methodText(), true],
                ["startRow", qsTr("Startdatum/-zeit") + rows.emptyString, rows.text("MeasurementStartDate"), true],
                ["stopRow", qsTr("Stoppdatum/-zeit") + rows.emptyString, rows.text("MeasurementStopDate"), true],
                ["totalTimeRow", qsTr("Speicherzeit") + rows.emptyString + " (dd:hh:mm:ss)", rows.text("MeasurementTotalTime"), true],
                ["storageRateRow", qsTr("Speicherintervall") + rows.emptyString, rows.text("MeasurementStorageRate"), true],
                ["ringMemoryRow", qsTr("Ringspeicher") + rows.emptyString, rows.onOff("MeasurementRingMemory"), rows.datalogger],
                ["autoRepeatRow", qsTr("Automatische Wiederholung") + rows.emptyString, rows.onOff("MeasurementAutoRepeat"), rows.datalogger],
                ["preTriggerRow", qsTr("Pre-Triggerzeit") + rows.emptyString, rows.text("MeasurementTriggerPreTriggerTime"), rows.datalogger],
                ["triggerChannelRow", qsTr("Trigger-Kanal") + rows.emptyString, rows.text("MeasurementTriggerChannelName"), rows.trigger],
                ["triggerLevelRow", qsTr("Trigger-Level") + rows.emptyString, rows.text("MeasurementTriggerChannelLevel"), rows.trigger],
                ["channelsRow", qsTr("Kanäle") + rows.emptyString, "" + Shell.read(rows.preview, "MeasurementNumberOfChannels", 0), true]
            ]
            Rectangle {
                objectName: modelData[0]
                readonly property string value: modelData[2]
                width: 696
                height: visible ? 97 : 0
                visible: modelData[3]
                color: "#e9eaec"
                Text {
                    x: 20
                    anchors.verticalCenter: parent.verticalCenter
                    width: 420
                    elide: Text.ElideRight
                    text: modelData[1]
                    color: "#434d58"
                    font.family: Shell.fontName
                    font.bold: true
                    font.pixelSize: 35
                }
                Text {
                    anchors.right: parent.right
                    anchors.rightMargin: 24
                    anchors.verticalCenter: parent.verticalCenter
                    width: 250
                    horizontalAlignment: Text.AlignRight
                    elide: Text.ElideLeft
                    text: modelData[2]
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
                text: qsTr("Kommentar") + rows.emptyString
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
