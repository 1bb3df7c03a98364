import QtQuick 2.15
import qov2.qmlcomponents 1.0
import "../../Components"
import "../../Components/Shell.js" as Shell
import "CalcPages.js" as Pages

// The channels that may feed one input of a calculated channel; a tap binds the channel.
MenuPageFrame {
    id: page
    title: Shell.read(calc, Pages.key(calcIndex, "Name"), "") + " " + qsTr("Kanal %1").arg(slot + 1) + languageUpdateList.emptyString
    icon: "\u2211"
    showConfirm: true

    property int calcIndex: 0
    property int slot: 0
    readonly property var calc: typeof calculationChannels !== "undefined" ? calculationChannels : null
    property alias list: channelList
    property alias inputs: inputModel

    function discardChanges() {
    }

    function back() {
        Shell.navigate(loaderQOV, Pages.configuration(calcIndex))
    }

    CalculationChannelsChannelInputDataModel {
        id: inputModel
    }

    Component.onCompleted: {
        if (!calc)
            return
        calc.setSelectedCalculationChannel(calcIndex)
        calc.setSelectedChannelInCalculationChannel(slot)
        // The filter comes from the configuration: it must be set before the channel list.
        inputModel.calculationChannelsGui = calc
        inputModel.list = typeof channelsManager !== "undefined" ? channelsManager : null
    }

    onChannelViewsRequested: Shell.navigate(loaderQOV, Shell.channelViews)
    onBackRequested: back()
    onConfirmRequested: back()

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF1Pressed() { Shell.navigate(loaderQOV, Shell.channelViews) }
        function onOnF2Pressed() { page.back() }
        function onOnF4Pressed() { page.back() }
    }

    Text {
        objectName: "emptyText"
        anchors.centerIn: parent
        visible: channelList.count === 0
        text: qsTr("Keine passenden Kanäle") + languageUpdateList.emptyString
        color: "#5d666f"
        font.family: Shell.fontName
        font.pixelSize: 26
    }

    ListView {
        id: channelList
        objectName: "channelList"
        x: 7
        width: 696
        height: 391
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: inputModel
        delegate: MenuListRow {
            objectName: "channelRow" + index
            title: model.name
            subtitle: model.description
            value: model.fullScale + " " + model.unit + (model.isSelected ? "   \u2713" : "")
            leads: true
            color: model.isSelected ? "#fff1cf" : "white"
            onClicked: model.isSelected = true
        }
    }
}
