import QtQuick 2.15
import "../../Components"
import "../../Components/Shell.js" as Shell

// The two AUX inputs: name, signal, range and unit of each, a switch that turns the input on or
// off, and the way to its configuration while it is on.
AuxPage {
    id: page
    objectName: "auxChannelsPage"
    title: qsTr("AUX-Kanäle") + languageUpdateList.emptyString

    function line(n) {
        var p = "AUX" + n
        return Shell.read(aux, p + "InputSignalText", "") + ", " + Shell.read(aux, p + "MesRange", "")
            + Shell.read(aux, p + "UnitText", "")
    }
    function enabled(n) { return Shell.read(aux, "AUX" + n + "Enable", false) === true }

    rows: [
        MenuListRow {
            objectName: "aux1Row"
            title: Shell.read(page.aux, "AUX1Name", "")
            subtitle: page.line(1)
            onClicked: if (page.enabled(1)) page.open("qrc:/qml_src/Menu/AuxChannels/MenuAuxChannelsAUX1Configuration.qml")
            SlideSwitch {
                objectName: "aux1Switch"
                anchors.right: parent.right
                anchors.rightMargin: 60
                anchors.verticalCenter: parent.verticalCenter
                checked: page.enabled(1)
                onToggled: Shell.write(page.aux, "AUX1Enable", value)
            }
        },
        MenuListRow {
            objectName: "aux2Row"
            title: Shell.read(page.aux, "AUX2Name", "")
            subtitle: page.line(2)
            onClicked: if (page.enabled(2)) page.open("qrc:/qml_src/Menu/AuxChannels/MenuAuxChannelsAUX2Configuration.qml")
            SlideSwitch {
                objectName: "aux2Switch"
                anchors.right: parent.right
                anchors.rightMargin: 60
                anchors.verticalCenter: parent.verticalCenter
                checked: page.enabled(2)
                onToggled: Shell.write(page.aux, "AUX2Enable", value)
            }
        }
    ]
}
