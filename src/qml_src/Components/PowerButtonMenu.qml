import QtQuick 2.15
import "Shell.js" as Shell

// The menu of the power key: power off, lock touch, display off.
Rectangle {
    id: menu
    x: 696
    y: 0
    width: 104
    height: 344
    color: Shell.menuPanel

    readonly property var power: typeof systemStateManager !== "undefined" ? systemStateManager : null
    visible: Shell.read(power, "powerButtonOptionsEnabled", false) === true

    function close() {
        Shell.write(power, "powerButtonOptionsEnabled", false)
    }

    Column {
        x: 2
        y: 10
        spacing: 12
        Repeater {
            model: [
                { name: "powerOffButton", symbol: "\u23fb", label: qsTr("Aus") + languageUpdateList.emptyString },
                { name: "lockTouchButton", symbol: "\u270b", label: qsTr("Sperren") + languageUpdateList.emptyString },
                { name: "displayOffButton", symbol: "\u25d0", label: qsTr("Anzeige aus") + languageUpdateList.emptyString }
            ]
            Rectangle {
                objectName: modelData.name
                width: 100
                height: 100
                radius: 6
                color: area.pressed ? "#38434d" : "#2b343d"
                Column {
                    anchors.centerIn: parent
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: modelData.symbol
                        color: "white"
                        font.pixelSize: 40
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: modelData.label
                        color: "white"
                        font.family: Shell.fontName
                        font.pixelSize: 16
                    }
                }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    onClicked: {
                        menu.close()
                        if (index === 0)
                            Shell.call(menu.power, "shutDownDeviceGUI")
                        else if (index === 1)
                            Shell.write(menu.power, "touchEnableDisable", true)
                        else
                            Shell.write(menu.power, "displayEnableDisable", true)
                    }
                }
            }
        }
    }
}
