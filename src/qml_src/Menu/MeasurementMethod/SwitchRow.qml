import QtQuick 2.15
import "../../Components"

// A row with an on/off switch at its right; the switch follows the bound value, so a change the
// configuration refuses puts it back.
MenuListRow {
    id: row
    property alias checked: toggle.checked
    property alias toggle: toggle
    signal toggled(bool value)
    leads: false

    SlideSwitch {
        id: toggle
        objectName: row.objectName + "Switch"
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        onToggled: row.toggled(value)
    }
}
