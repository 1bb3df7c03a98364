import QtQuick 2.15

// Battery symbol by charge step (0 empty .. 4 full); a filling animation while charging.
Item {
    id: icon
    width: 54
    height: 28
    property int status: 0
    property bool charging: false
    property int shownSteps: charging ? chargeStep : Math.max(0, Math.min(4, status))
    property int chargeStep: 0

    Rectangle {
        id: body
        width: 48
        height: 28
        radius: 4
        color: "transparent"
        border.color: "black"
        border.width: 3
        Row {
            x: 5
            y: 5
            spacing: 2
            Repeater {
                model: 4
                Rectangle {
                    width: 8
                    height: 18
                    visible: index < icon.shownSteps
                    color: icon.status === 0 && !icon.charging ? "#d12b43"
                         : icon.charging ? "#2dc674" : "black"
                }
            }
        }
    }
    Rectangle {
        x: 48
        y: 8
        width: 5
        height: 12
        color: "black"
    }
    Text {
        anchors.centerIn: body
        visible: icon.charging
        text: "\u26a1"
        color: "black"
        font.pixelSize: 20
    }
    Timer {
        running: icon.charging
        repeat: true
        interval: 500
        onTriggered: icon.chargeStep = (icon.chargeStep + 1) % 5
    }
}
