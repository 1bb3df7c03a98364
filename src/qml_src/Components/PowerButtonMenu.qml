import QtQuick 2.15
import "Shell.js" as Shell

// The menu of the power key: power off, lock touch, display off. While it shows it takes every
// touch: one beside it closes it and never reaches the page under it.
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

    MouseArea {
        objectName: "powerMenuShield"
        x: -menu.x
        y: -menu.y
        z: -1
        width: menu.parent ? menu.parent.width : 800
        height: menu.parent ? menu.parent.height : 480
        onClicked: menu.close()
    }

    Column {
        x: 2
        y: 10
        spacing: 12
        Repeater {
            model: [
                { name: "powerOffButton", icon: Qt.resolvedUrl("icons/power.svg"), label: qsTr("Aus") + languageUpdateList.emptyString },
                { name: "lockTouchButton", icon: Qt.resolvedUrl("icons/hand-light.svg"), label: qsTr("Sperren") + languageUpdateList.emptyString },
                { name: "displayOffButton", icon: Qt.resolvedUrl("icons/display-off.svg"), label: qsTr("Anzeige aus") + languageUpdateList.emptyString }
            ]
            Rectangle {
                objectName: modelData.name
                width: 100
                height: 100
                radius: 6
                color: area.pressed ? "#38434d" : "#2b343d"
                Column {
                    anchors.centerIn: parent
                    // Pictures: no font the instrument carries has these signs.
                    Image {
                        objectName: modelData.name + "Icon"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 44
                        height: 44
                        sourceSize: Qt.size(44, 44)
                        source: modelData.icon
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
