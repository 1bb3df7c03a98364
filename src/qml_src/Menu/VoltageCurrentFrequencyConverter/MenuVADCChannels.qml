import QtQuick 2.15
import qov2.qmlcomponents 1.0
import "../../Components"
import "VADC.js" as VADC

// The converter's present channels, one row each: slot, name, signal range and measurement
// range. A row opens that channel's configuration.
VADCPage {
    id: page
    title: qsTr("Spannungs-Strom-Frequenz-Wandler") + languageUpdateList.emptyString

    ListView {
        id: channelList
        objectName: "vadcChannelList"
        x: 7
        width: 696
        height: 391
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: VADCDataModel {
            list: page.vadc
        }
        delegate: MenuListRow {
            objectName: "vadcRow" + index
            title: model.channelDescriptor + (model.channelName !== "" ? "  " + model.channelName : "")
            subtitle: VADC.signalText(model.signalconfigured) + "   |   "
                      + VADC.rangeText(model.minRange, model.maxRange,
                                       page.vadc ? page.vadc.unitText(model.unit, model.customUnit) : "",
                                       languageUpdateList.decimalMark)
            onClicked: {
                page.vadc.setIndexOfSelectedChannelByDescriptor(model.channelDescriptor)
                page.open(VADC.configuration)
            }
        }
    }

    Text {
        objectName: "noChannels"
        visible: channelList.count === 0
        x: 27
        y: 30
        width: 660
        wrapMode: Text.WordWrap
        text: qsTr("Kein Wandler-Kanal angeschlossen.") + languageUpdateList.emptyString
        color: "#5d666f"
        font.pixelSize: 26
    }
}
