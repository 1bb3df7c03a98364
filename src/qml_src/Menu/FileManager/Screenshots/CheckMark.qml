import QtQuick 2.15
import "../../../Components/Shell.js" as Shell

// The check box of a selectable row.
Rectangle {
    property bool checked: false
    width: 40
    height: 40
    radius: 4
    color: checked ? Shell.accent : "white"
    border.color: checked ? Shell.accent : "#5d666f"
    border.width: 2
    Text {
        anchors.centerIn: parent
        visible: parent.checked
        text: "\u2713"
        color: "white"
        font.pixelSize: 30
    }
}
