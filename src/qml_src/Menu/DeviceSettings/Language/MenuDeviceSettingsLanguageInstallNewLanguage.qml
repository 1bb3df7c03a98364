import QtQuick 2.15
import "../../../Components"
import "../../../Components/Shell.js" as Shell
import ".."

// The question whether to install the language found on the stick.
SettingsPage {
    id: page
    objectName: "languageInstallPage"
    title: qsTr("Sprachaktualisierung") + languageUpdateList.emptyString
    backTarget: "qrc:/qml_src/Menu/DeviceSettings/Language/MenuDeviceSettingsLanguageSelection.qml"
    showConfirm: true

    function install() {
        Shell.call(typeof languageUpdateList !== "undefined" ? languageUpdateList : null, "startInstalationOfNewLaguage")
        open(backTarget)
    }
    onConfirmRequested: install()

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF4Pressed() { page.install() }
    }

    Rectangle {
        objectName: "question"
        x: 10
        y: 10
        width: 690
        height: 370
        color: "transparent"
        border.color: "#ffb81c"
        border.width: 3
        Column {
            anchors.centerIn: parent
            width: parent.width - 40
            spacing: 20
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "\u26a0"
                color: "#ffb81c"
                font.pixelSize: 70
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: qsTr("Neue Sprache auf USB-Stick gefunden. Möchten Sie es installieren?") + languageUpdateList.emptyString
                font.family: Shell.fontName
                font.bold: true
                font.pixelSize: 45
            }
        }
    }
}
