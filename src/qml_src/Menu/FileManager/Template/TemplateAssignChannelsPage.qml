import QtQuick 2.15
import QtQuick.Controls 2.15
import qov2.qmlcomponents 1.0
import "../../../Components"
import "../../../Components/Shell.js" as Shell
import "../FileManager.js" as Files
import "../Screenshots"

// The opened template's channels against the connected ones: green rows found their channel,
// red rows have none, grey rows are connected channels the template lacks. The box of a row
// switches its channel on or off; a tap selects the row (a CAN sensor's LED lights); F4 or the
// confirm key applies the template and its method, F2 or the back key returns to the template
// list, F1 or the yellow key to the channel views.
MenuPageFrame {
    id: page
    objectName: "templateAssignChannelsPage"
    title: qsTr("Kanalzuordnung") + languageUpdateList.emptyString
    icon: "\u21c4"
    showConfirm: true

    // The template list of the storage the template came from.
    property string templateList: Files.internalTemplates

    readonly property var manager: typeof templateChannelManager !== "undefined" ? templateChannelManager : null
    property alias model: channelModel
    property alias list: listView

    function number(value) {
        return Shell.number(Number(Number(value).toPrecision(6)).toString(), languageUpdateList.decimalMark)
    }
    function rangeText(min, max, unit) {
        return number(min) + " ... " + number(max) + (unit !== "" ? " " + unit : "")
    }

    // Leaving without applying, also through the top drawer: no LED stays lit, nothing of the
    // comparison stays.
    function discardChanges() {
        channelModel.selectedChannel = -1
        Shell.call(manager, "clearTemplateChannelList")
    }
    function leave(url) {
        discardChanges()
        if (!Shell.navigate(loaderQOV, url))
            Shell.navigate(loaderQOV, Files.fileManager)
    }
    function apply() {
        channelModel.selectedChannel = -1
        Shell.call(manager, "updateListBasedOnTemplateAssignement")
        Shell.call(typeof measurementHandling !== "undefined" ? measurementHandling : null,
                   "handleUpdateMeasurementConfigurationTemplate")
        Shell.navigate(loaderQOV, Shell.channelViews)
    }

    onChannelViewsRequested: leave(Shell.channelViews)
    onBackRequested: leave(templateList)
    onConfirmRequested: apply()

    Component.onCompleted: Shell.write(manager, "templateCompareScreenActive", true)
    Component.onDestruction: Shell.write(manager, "templateCompareScreenActive", false)

    TemplateChannelDataModel {
        id: channelModel
        list: page.manager
    }

    ListView {
        id: listView
        objectName: "assignList"
        x: 7
        y: 7
        width: 697
        height: 377
        clip: true
        spacing: 6
        model: channelModel
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: listView.contentHeight > listView.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        delegate: Rectangle {
            id: row
            objectName: "assignRow" + index
            width: 685
            height: 84
            color: "white"
            border.color: channelModel.selectedChannel === index ? Shell.accent : Shell.border
            border.width: channelModel.selectedChannel === index ? 3 : 1
            readonly property bool found: model.colorString !== "#d12b43"
            readonly property color boxText: model.colorString === "#cfd4d9" ? "#1f272e" : "white"

            MouseArea {
                anchors.fill: parent
                onClicked: channelModel.selectedChannel = index
            }

            Rectangle {
                x: 0
                width: 8
                height: parent.height
                color: model.channelColor !== "" ? model.channelColor : "transparent"
            }

            CheckMark {
                objectName: "ioBox"
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                checked: model.channelIOActive === true
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -10
                    onClicked: model.channelIOActive = !model.channelIOActive
                }
            }

            Column {
                x: 76
                y: 8
                width: 330
                spacing: 2
                Text {
                    text: model.descriptor
                    font.family: Shell.fontName
                    font.bold: true
                    font.pixelSize: 22
                    color: "#1f272e"
                }
                Text {
                    width: parent.width
                    elide: Text.ElideRight
                    text: model.name + (model.serialNumber !== "" && model.serialNumber !== "-" ? "  " + model.serialNumber : "")
                    font.family: Shell.fontName
                    font.pixelSize: 18
                    color: "#434d58"
                }
                Text {
                    text: page.rangeText(model.minRange, model.maxRange, model.unitString)
                    font.family: Shell.fontName
                    font.pixelSize: 18
                    color: "#434d58"
                }
            }

            Rectangle {
                objectName: "matchBox"
                x: 420
                y: 8
                width: 255
                height: 68
                radius: 4
                color: model.colorString
                Column {
                    anchors.centerIn: parent
                    spacing: 2
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: row.found
                        text: page.rangeText(model.actualMinRange, model.actualMaxRange, model.unitString)
                        font.family: Shell.fontName
                        font.pixelSize: 20
                        color: row.boxText
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: row.found ? model.boxInformation : qsTr("Nicht gefunden") + languageUpdateList.emptyString
                        font.family: Shell.fontName
                        font.pixelSize: 18
                        color: row.boxText
                    }
                }
            }
        }
    }

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF1Pressed() { page.leave(Shell.channelViews) }
        function onOnF2Pressed() { page.leave(page.templateList) }
        function onOnF4Pressed() { page.apply() }
    }
}
