import QtQuick 2.15
import QtQuick.Controls 2.15
import qov2.qmlcomponents 1.0
import "../Components"
import "../Components/Shell.js" as Shell

// The sensor information page: the active channels at the left, the identification data of the
// chosen one at the right. The channel list counts its details over all channels, so a row is
// carried over to that index through the channel itself.
Item {
    id: page
    objectName: "sensorInformationPage"
    width: 800
    height: 480

    property int selectedChannel: 0
    readonly property var channels: typeof channelsManager !== "undefined" ? channelsManager : null
    property alias model: infoModel

    function select(row) {
        selectedChannel = row
        Shell.write(channels, "sensorInformationIndex", infoModel.channelIndexOfRow(row))
    }
    function discardChanges() {
        Shell.write(channels, "sensorInformationIndex", -1)
    }
    function leave() {
        discardChanges()
        Shell.navigate(loaderQOV, Shell.channelViews)
    }
    function detail(name) {
        return "" + Shell.read(channels, name, "")
    }

    SensorInformationDataModel {
        id: infoModel
        list: page.channels
        // The rows changed under the page: the highlighted row keeps its details.
        onModelReset: page.select(Math.min(page.selectedChannel, Math.max(0, rowCount() - 1)))
    }

    Component.onCompleted: {
        // The views ask for the first channel; a row shown here is what the details follow.
        var row = infoModel.rowOfChannelIndex(Shell.read(channels, "sensorInformationIndex", -1))
        select(row >= 0 ? row : 0)
    }

    Rectangle {
        x: 0
        y: 89
        width: 800
        height: 391
        color: Shell.background
    }

    Rectangle {
        objectName: "titleBar"
        x: 0
        y: 45
        width: 445
        height: 44
        color: "#1f272e"
        Text {
            id: titleIcon
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            text: "\u2139"
            color: Shell.accent
            font.pixelSize: 26
        }
        Text {
            objectName: "titleText"
            anchors.left: titleIcon.right
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Sensorinformationen") + languageUpdateList.emptyString
            color: "white"
            font.family: Shell.fontName
            font.bold: true
            font.pixelSize: 26
        }
    }

    ListView {
        objectName: "channelButtons"
        x: 10
        y: 99
        width: 110
        height: 371
        spacing: 8
        clip: true
        model: infoModel
        boundsBehavior: Flickable.StopAtBounds
        delegate: Rectangle {
            objectName: "channelButton" + index
            width: 110
            height: 90
            color: model.color
            opacity: index === page.selectedChannel ? 1 : 0.5
            Text {
                anchors.centerIn: parent
                text: model.name
                color: model.textColor
                font.family: Shell.fontName
                font.bold: true
                font.pixelSize: 30
                fontSizeMode: Text.HorizontalFit
                width: parent.width - 8
                horizontalAlignment: Text.AlignHCenter
            }
            MouseArea {
                anchors.fill: parent
                onClicked: page.select(index)
            }
        }
    }

    Flickable {
        objectName: "detailList"
        x: 130
        y: 89
        width: 575
        height: 391
        contentHeight: details.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        Column {
            id: details
            width: 565
            Repeater {
                model: [
                    ["", "channelNameAtIndex", "channelDescriptionAtIndex"],
                    [qsTr("Typ") + languageUpdateList.emptyString, "channelTypeAtIndex"],
                    [qsTr("Einheit") + languageUpdateList.emptyString, "channelUnitAtIndex"],
                    [qsTr("Messbereich") + languageUpdateList.emptyString, "channelRangeAtIndex"],
                    [qsTr("Produktcode") + languageUpdateList.emptyString, "channelProductCodeAtIndex"],
                    [qsTr("Revisionsnummer") + languageUpdateList.emptyString, "channelRevisionNumberAtIndex"],
                    [qsTr("Seriennummer") + languageUpdateList.emptyString, "channelSerialNumberAtIndex"],
                    [qsTr("Baudrate") + languageUpdateList.emptyString, "channelBaudrateAtIndex"],
                    [qsTr("SW-Version") + languageUpdateList.emptyString, "channelSWVersionAtIndex"],
                    [qsTr("HW-Version") + languageUpdateList.emptyString, "channelHWVersionAtIndex"],
                    [qsTr("Hersteller-ID") + languageUpdateList.emptyString, "channelVendorIDAtIndex"],
                    [qsTr("Nachrichten ID") + languageUpdateList.emptyString, "channelMessageIDAtIndex"],
                    [qsTr("Knoten-ID") + languageUpdateList.emptyString, "channelNodeIdAtIndex"]
                ]
                Item {
                    objectName: "detail_" + modelData[1]
                    width: 565
                    height: 80
                    readonly property bool first: modelData[0] === ""
                    // Read through the property so that its change signal refreshes the row.
                    readonly property string raw: page.channels ? page.channels[modelData[first ? 2 : 1]] || "" : ""
                    // The range as the screen writes numbers: with the language's decimal mark.
                    readonly property string value: modelData[1] === "channelRangeAtIndex"
                                                    ? Shell.number(raw, languageUpdateList.decimalMark) : raw
                    readonly property string label: first ? (page.channels ? page.channels.channelNameAtIndex || "" : "")
                                                          : modelData[0] + languageUpdateList.emptyString
                    Text {
                        objectName: "label"
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: parent.label
                        color: "#434d58"
                        font.family: Shell.fontName
                        font.bold: parent.first
                        font.pixelSize: 35
                    }
                    Text {
                        objectName: "value"
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        width: 330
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
                        height: 1
                        color: "white"
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "channelViewsKey"
        x: 711
        y: 0
        width: 89
        height: 89
        color: "#ffc003"
        Text {
            anchors.centerIn: parent
            text: "\u21a9"
            color: "white"
            font.pixelSize: 44
        }
        MouseArea {
            anchors.fill: parent
            onClicked: page.leave()
        }
    }

    Rectangle {
        x: 711
        y: 89
        width: 89
        height: 391
        color: Shell.menuPanel
        SoftKey {
            objectName: "backKey"
            y: 50
            symbol: "\u2190"
            onClicked: page.leave()
        }
        SoftKey {
            objectName: "screenshotKey"
            y: 180
            symbol: "\u25a3"
            onClicked: Shell.call(typeof screenShot !== "undefined" ? screenShot : null, "createScreenshot")
        }
    }

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF1Pressed() { page.leave() }
        function onOnF2Pressed() { page.leave() }
    }
}
