import QtQuick 2.15
import "Shell.js" as Shell

// The frame every menu page shares: the yellow key to the channel views at the top right, a dark
// title bar with icon and title, the light grey work area and the soft-key column (back or
// cancel, screenshot, confirm).
Item {
    id: frame
    width: 800
    height: 480

    property string title: ""
    property string icon: "\u2630"
    property bool showConfirm: false
    // A shown confirm key that cannot be used yet is dimmed and ignores touches.
    property bool confirmEnabled: true
    // False while the page must not be left or waits for work it started (an installation, a
    // load): every key is dimmed and ignores touches.
    property bool keysEnabled: true
    property string backLabel: ""
    property string confirmSymbol: "\u2713"
    property string confirmLabel: ""
    default property alias content: workArea.data

    signal channelViewsRequested()
    signal backRequested()
    signal confirmRequested()

    Rectangle {
        id: titleBar
        objectName: "titleBar"
        x: 0
        y: 45
        width: 711
        height: 44
        color: Shell.titleBar
        Text {
            id: titleIcon
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            text: frame.icon
            color: Shell.accent
            font.pixelSize: 26
        }
        Text {
            objectName: "titleText"
            anchors.left: titleIcon.right
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: frame.title
            color: "white"
            font.family: Shell.fontName
            font.bold: true
            font.pixelSize: 26
        }
    }

    Rectangle {
        id: workArea
        objectName: "workArea"
        x: 0
        y: 89
        width: 711
        height: 391
        color: Shell.background
        clip: true
    }

    Rectangle {
        id: channelViewsKey
        objectName: "channelViewsKey"
        x: 711
        y: 0
        width: 89
        height: 89
        color: Shell.accent
        enabled: frame.keysEnabled
        Grid {
            anchors.centerIn: parent
            columns: 2
            spacing: 5
            Repeater {
                model: 4
                Rectangle { width: 16; height: 16; color: "white" }
            }
        }
        MouseArea {
            anchors.fill: parent
            enabled: frame.keysEnabled
            onClicked: frame.channelViewsRequested()
        }
    }

    Rectangle {
        id: keyColumn
        x: 711
        y: 89
        width: 89
        height: 391
        color: Shell.menuPanel
        enabled: frame.keysEnabled

        SoftKey {
            objectName: "backKey"
            y: 50
            opacity: frame.keysEnabled ? 1 : 0.4
            symbol: "\u2190"
            label: frame.backLabel
            onClicked: frame.backRequested()
        }
        SoftKey {
            objectName: "screenshotKey"
            y: 180
            opacity: frame.keysEnabled ? 1 : 0.4
            symbol: "\u25a3"
            onClicked: {
                if (typeof screenShot !== "undefined" && screenShot)
                    screenShot.createScreenshot()
            }
        }
        SoftKey {
            objectName: "confirmKey"
            y: 310
            visible: frame.showConfirm
            enabled: frame.confirmEnabled
            opacity: enabled ? 1 : 0.4
            symbol: frame.confirmSymbol
            label: frame.confirmLabel
            onClicked: frame.confirmRequested()
        }
    }
}
