import QtQuick 2.15
import QtQuick.Controls 2.15
import qov2.qmlcomponents 1.0
import "../../../Components"
import "../../../Components/Shell.js" as Shell
import ".."

// The languages of the user interface: a tap selects and loads one (the main window gives the
// keyboard its layout); the top row looks for a new language on the stick.
SettingsPage {
    id: page
    objectName: "languageSelectionPage"
    title: qsTr("Sprache") + languageUpdateList.emptyString
    readonly property var languages: typeof languageUpdateList !== "undefined" ? languageUpdateList : null

    function choose(row) {
        row.isSelected = true
    }

    Connections {
        target: page.languages
        ignoreUnknownSignals: true
        function onLoadUpdateNewLanguageScreen() {
            page.open("qrc:/qml_src/Menu/DeviceSettings/Language/MenuDeviceSettingsLanguageInstallNewLanguage.qml")
        }
    }

    rows: [
        Rectangle {
            objectName: "searchRow"
            width: 711
            height: 97
            color: "#cfd4d9"
            Text {
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                text: "+  " + qsTr("Nach einer neuen Sprache suchen") + languageUpdateList.emptyString
                font.family: Shell.fontName
                font.bold: true
                font.pixelSize: 35
            }
            MouseArea {
                anchors.fill: parent
                onClicked: Shell.call(page.languages, "findNewLanguage")
            }
        },
        ListView {
            id: languageList
            objectName: "languageList"
            width: 711
            height: 294
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: LanguageUpdateModel { list: page.languages }
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AlwaysOn
                visible: languageList.count > 0
                contentItem: Rectangle { implicitWidth: 8; radius: 4; color: "#434d58" }
            }
            delegate: Rectangle {
                objectName: "languageRow" + index
                width: 696
                height: 97
                color: model.isSelected ? "#ffb81c" : "white"
                readonly property string name: model.languageName
                Text {
                    x: 20
                    width: parent.width - 40
                    anchors.verticalCenter: parent.verticalCenter
                    text: model.languageName
                    elide: Text.ElideRight
                    font.family: Shell.fontName
                    font.bold: true
                    font.pixelSize: 35
                }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "white" }
                MouseArea {
                    anchors.fill: parent
                    onClicked: page.choose(model)
                }
            }
        }
    ]
}
