import QtQuick 2.15
import "../../Components"
import "../../Components/Shell.js" as Shell

// The pass phrase row of a settings page: the text masked, and an eye key that shows it while
// held. A tap on the row starts editing it.
MenuListRow {
    id: row
    objectName: "passwordRow"
    property string secret: ""
    title: qsTr("Passwort") + languageUpdateList.emptyString
    value: eye.pressed ? secret : "\u2022".repeat(secret.length)
    Rectangle {
        objectName: "passwordEye"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        radius: 20
        color: eye.pressed ? Shell.accent : "#e9eaec"
        Text { anchors.centerIn: parent; text: "\u25c9"; font.pixelSize: 22 }
        MouseArea { id: eye; anchors.fill: parent }
    }
}
