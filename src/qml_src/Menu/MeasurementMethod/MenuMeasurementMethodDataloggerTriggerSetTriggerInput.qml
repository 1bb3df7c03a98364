import QtQuick 2.15
import QtQuick.Controls 2.15
import qov2.qmlcomponents 1.0
import "../../Components"
import "../../Components/Shell.js" as Shell

// The channels that can trigger, with their live values; a tap marks one. Back and F2 take the
// marked channel; the channel-views key and F1 leave without it.
MethodPage {
    id: page
    objectName: "triggerInputPage"
    title: qsTr("Triggereingang") + languageUpdateList.emptyString
    backTarget: screen("DataloggerTriggerConfiguration")
    beforeBack: function() { triggerModel.confirmChanges() }
    property alias model: triggerModel
    property alias channelList: channelList

    MeasurementDataLoggerTriggerDataModel {
        id: triggerModel
        list: typeof channelsManager !== "undefined" ? channelsManager : null
        // After the list: only rows present when the configuration arrives can be marked, and
        // the rows are shown once they are marked.
        Component.onCompleted: {
            if (page.logger)
                dataLoggerSettings = page.logger
            channelList.model = triggerModel
        }
    }

    ListView {
        id: channelList
        objectName: "channelList"
        width: 711
        height: 391
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AlwaysOn
            width: 12
            contentItem: Rectangle { implicitWidth: 8; radius: 4; color: Shell.menuPanel }
            background: Rectangle { color: "#d6d8dc" }
        }
        delegate: Rectangle {
            objectName: "channelRow" + index
            x: 2
            width: 696
            height: 97
            color: model.isSelected ? Shell.accent : "white"
            readonly property bool marked: model.isSelected
            Column {
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                width: 420
                spacing: 4
                Text {
                    width: parent.width
                    text: model.name
                    elide: Text.ElideRight
                    font.family: Shell.fontName
                    font.bold: true
                    font.pixelSize: 28
                }
                Text {
                    width: parent.width
                    text: model.description
                    elide: Text.ElideRight
                    color: "#5d666f"
                    font.family: Shell.fontName
                    font.pixelSize: 21
                }
            }
            Text {
                objectName: "channelValue"
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                text: model.instantValue + " " + model.unit
                font.family: Shell.fontName
                font.pixelSize: 26
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: "white"
            }
            MouseArea {
                anchors.fill: parent
                onClicked: model.isSelected = true
            }
        }
    }
}
