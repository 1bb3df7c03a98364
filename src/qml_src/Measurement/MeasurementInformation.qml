import QtQuick 2.15
import QtQuick.Controls 2.15
import qov2.enums 1.0
import "../Components"
import "../Components/Shell.js" as Shell

// What the running (or last) recording is: method, start, elapsed time, interval and the
// method's settings. The start/stop key at the top right works as on the channel views, with
// the stop confirmation when it is asked for.
MenuPageFrame {
    id: page
    objectName: "measurementInformationPage"
    title: qsTr("Messinformationen") + languageUpdateList.emptyString
    icon: "\u2139"
    showConfirm: confirming

    readonly property var measurement: typeof measurementHandling !== "undefined" ? measurementHandling : null
    readonly property var logger: typeof dataLogger !== "undefined" ? dataLogger : null
    readonly property var channels: typeof channelsManager !== "undefined" ? channelsManager : null
    readonly property int measurementState: Shell.read(measurement, "measurementState", MeasurementEnums.NOT_RUNNING)
    readonly property bool running: measurementState === MeasurementEnums.RUNNING
    readonly property bool waiting: measurementState === MeasurementEnums.WAITING_FOR_TRIGGER
    readonly property bool confirming: Shell.read(measurement, "measurementStopEnableFlag", false) === true
    readonly property bool datalogger: Shell.read(measurement, "activeMeasurement", -1) === MeasurementEnums.DATALOGGER_MEASUREMENT
    // Read when the screen opens; the start again when a trigger dates it.
    property string dataFormat: ""
    property string startText: ""
    readonly property string saveScreen: "qrc:/qml_src/Measurement/SaveMeasurement.qml"

    function logged(name, fallback) { return Shell.read(logger, name, fallback) }
    function methodText() {
        switch (Shell.read(measurement, "activeMeasurement", -1)) {
        case MeasurementEnums.STARTSTOP_MEASUREMENT: return qsTr("Start/Stopp") + languageUpdateList.emptyString
        case MeasurementEnums.DATALOGGER_MEASUREMENT: return qsTr("Datenlogger") + languageUpdateList.emptyString
        default: return ""
        }
    }
    function setFlag(on) { Shell.write(measurement, "measurementStopEnableFlag", on) }
    function press() { Shell.call(measurement, "measurementButtonPressed") }
    function showViews() { Shell.navigate(loaderQOV, Shell.channelViews) }
    function showSave() { Shell.navigate(loaderQOV, saveScreen) }
    function startStop() {
        if (running) {
            if (Shell.read(measurement, "measurementStopEnable", false) === true) {
                setFlag(true)
            } else {
                press()
                showSave()
            }
        } else {
            press()
            showViews()
        }
    }
    function confirmStop() {
        if (!confirming)
            return
        press()
        setFlag(false)
        showSave()
    }
    function back() {
        if (confirming)
            setFlag(false)
        else
            showViews()
    }
    function discardChanges() {
    }

    onBackRequested: back()
    onConfirmRequested: confirmStop()

    Component.onCompleted: {
        dataFormat = "" + Shell.read(measurement, "dataFormat", "")
        startText = "" + Shell.read(measurement, "startMeasDateTime", "")
    }

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF1Pressed() { page.startStop() }
        // As the back key it is shown as, in every state the page shows: running, waiting for
        // the trigger, a series waiting for its next one.
        function onOnF2Pressed() { page.back() }
        function onOnF4Pressed() { page.confirmStop() }
    }
    Connections {
        target: page.measurement
        ignoreUnknownSignals: true
        function onLoadMeasurementSaveScreen() {
            page.setFlag(false)
            page.showSave()
        }
        // A triggered recording starts at its first stored point, known once the trigger came.
        function onStartMeasDateTimeChanged() {
            page.startText = "" + Shell.read(page.measurement, "startMeasDateTime", "")
        }
    }

    Flickable {
        objectName: "informationList"
        width: 711
        height: 391
        contentWidth: 711
        contentHeight: page.datalogger ? 702 : 468
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AlwaysOn
            width: 12
            contentItem: Rectangle { implicitWidth: 8; radius: 4; color: Shell.menuPanel }
            background: Rectangle { color: "#d6d8dc" }
        }
        Column {
            x: 2
            Repeater {
                model: page.datalogger
                    ? [
                        ["methodInfo", qsTr("Messmethode") + languageUpdateList.emptyString, page.methodText()],
                        ["startInfo", qsTr("Startdatum/-uhrzeit") + languageUpdateList.emptyString, page.startText],
                        ["elapsedInfo", qsTr("Speicherzeit") + languageUpdateList.emptyString + " (dd:hh:mm:ss)", "" + Shell.read(page.measurement, "measurementTime", "")],
                        ["intervalInfo", qsTr("Speicherintervall") + languageUpdateList.emptyString, Shell.commaNumber(page.logged("storageRateText", ""), languageUpdateList.decimalMark)],
                        ["storageTimeInfo", qsTr("Speicherzeit") + languageUpdateList.emptyString, "" + page.logged("storageTimeText", "")],
                        ["triggerChannelInfo", qsTr("Trigger-Kanal") + languageUpdateList.emptyString,
                         page.logged("triggerEnable", false) === true ? "" + page.logged("triggerMeasInfo", "") : "- / -"],
                        ["triggerLevelInfo", qsTr("Trigger Level") + languageUpdateList.emptyString,
                         page.logged("triggerEnable", false) === true
                         ? Shell.commaNumber(page.logged("triggerLevelText", ""), languageUpdateList.decimalMark)
                           + " " + page.logged("triggerUnit", "") + " / "
                           + (page.logged("triggerSlope", MeasurementEnums.RISING_EDGE) === MeasurementEnums.RISING_EDGE
                              ? qsTr("Steigend") + languageUpdateList.emptyString : qsTr("Fallen") + languageUpdateList.emptyString)
                         : "- / -"],
                        ["ringBufferInfo", qsTr("Ringpuffer") + languageUpdateList.emptyString,
                         page.logged("ringBuffer", false) === true ? qsTr("Ein") + languageUpdateList.emptyString : qsTr("Aus") + languageUpdateList.emptyString],
                        ["autoRepeatInfo", qsTr("Automatische Wiederholung") + languageUpdateList.emptyString,
                         page.logged("autoRepeat", false) === true ? qsTr("An") + languageUpdateList.emptyString : qsTr("Aus") + languageUpdateList.emptyString]
                    ]
                    : [
                        ["methodInfo", qsTr("Messmethode") + languageUpdateList.emptyString, page.methodText()],
                        ["startInfo", qsTr("Startdatum/-uhrzeit") + languageUpdateList.emptyString, page.startText],
                        ["elapsedInfo", qsTr("Speicherzeit") + languageUpdateList.emptyString + " (dd:hh:mm:ss)", "" + Shell.read(page.measurement, "measurementTime", "")],
                        ["intervalInfo", qsTr("Speicherintervall") + languageUpdateList.emptyString,
                         Shell.read(page.measurement, "compressionRate", "") + " ms " + qsTr("(dynamisch)") + languageUpdateList.emptyString],
                        ["formatInfo", qsTr("Datei Format") + languageUpdateList.emptyString, page.dataFormat],
                        ["channelsInfo", qsTr("Kanäle") + languageUpdateList.emptyString, "" + Shell.read(page.channels, "numberOfActiveChannels", 0)]
                    ]
                Rectangle {
                    objectName: modelData[0]
                    readonly property string value: modelData[2]
                    width: 696
                    height: 78
                    color: "white"
                    Text {
                        x: 20
                        anchors.verticalCenter: parent.verticalCenter
                        width: 380
                        elide: Text.ElideRight
                        text: modelData[1]
                        font.family: Shell.fontName
                        font.bold: true
                        font.pixelSize: 26
                    }
                    Text {
                        anchors.right: parent.right
                        anchors.rightMargin: 24
                        anchors.verticalCenter: parent.verticalCenter
                        width: 290
                        horizontalAlignment: Text.AlignRight
                        elide: Text.ElideLeft
                        text: modelData[2]
                        font.family: Shell.fontName
                        font.pixelSize: 26
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: Shell.border
                    }
                }
            }
        }
    }

    // The stop confirmation over the content.
    Rectangle {
        objectName: "stopConfirmation"
        parent: page
        x: 0
        y: 89
        width: 713
        height: 391
        visible: page.confirming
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
                font.pixelSize: 40
            }
        }
    }

    // The method and the recording time in the title bar.
    Text {
        objectName: "methodField"
        parent: page
        x: 561
        y: 45
        width: 150
        height: 44
        verticalAlignment: Text.AlignVCenter
        text: page.methodText()
        color: "white"
        font.family: Shell.fontName
        font.pixelSize: 22
    }
    Text {
        objectName: "recordingTime"
        parent: page
        x: 400
        y: 45
        width: 150
        height: 44
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignRight
        visible: page.measurementState !== MeasurementEnums.NOT_RUNNING
        text: "" + Shell.read(page.measurement, "recordingTime", "")
        color: page.waiting ? Shell.accent : Shell.recording
        font.family: Shell.fontName
        font.bold: true
        font.pixelSize: 24
    }

    // The start/stop key over the frame's channel-views key.
    Rectangle {
        objectName: "startStopButton"
        parent: page
        x: 711
        y: 0
        z: 5
        width: 89
        height: 89
        color: page.running ? "#d12b43" : page.waiting ? "#ffb81c" : "#2dc674"
        Text {
            anchors.centerIn: parent
            text: page.running || page.waiting ? "\u25a0" : "\u25b6"
            color: "white"
            font.pixelSize: 40
        }
        MouseArea {
            anchors.fill: parent
            onClicked: page.startStop()
        }
    }
}
