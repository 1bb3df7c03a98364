import QtQuick 2.15

Item {
    id: backgroundScreen
    width: 800
    height: 480

    readonly property var popUps: typeof popUpManager !== "undefined" ? popUpManager : null

    Rectangle {
        id: statusBar
        x: 0
        y: 0
        width: 800
        height: 89
        color: "white"
    }

    Rectangle {
        id: background
        y: 89
        width: 800
        height: 391
        color: "#e9eaec"
    }

    Loader {
        id: loaderQOV
        x: 0
        y: 0
        width: 800
        height: 480
    }

    Connections {
        target: typeof systemStateManager !== "undefined" ? systemStateManager : null
        function onLoadShutDownScreenSignal() {
            systemStateManager.powerButtonOptionsEnabled = false
            loaderQOV.source = "qrc:/qml_src/StartUpAndShutDown/ShutDownScreen.qml"
        }
    }

    Rectangle {
        id: popUpBar
        x: 0
        y: 0
        width: 711
        height: 89
        visible: backgroundScreen.popUps ? backgroundScreen.popUps.showMessage : false
        color: {
            switch (backgroundScreen.popUps ? backgroundScreen.popUps.type : "") {
            case "Information": return "#2dc674"
            case "InProgress": return "#cfd4d9"
            case "Warning": return "#ffb81c"
            case "Error": return "#d12b43"
            default: return "transparent"
            }
        }

        Text {
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: backgroundScreen.popUps && backgroundScreen.popUps.confirmation ? 100 : 20
            verticalAlignment: Text.AlignVCenter
            text: backgroundScreen.popUps ? backgroundScreen.popUps.message : ""
            color: backgroundScreen.popUps && backgroundScreen.popUps.type === "Error" ? "white" : "black"
            font.family: "Roboto Condensed"
            font.pixelSize: 25
            wrapMode: Text.Wrap
            elide: Text.ElideRight
        }

        MouseArea {
            anchors.fill: parent
            enabled: backgroundScreen.popUps ? !backgroundScreen.popUps.confirmation : false
            onClicked: backgroundScreen.popUps.pressPopUp = true
        }

        Rectangle {
            id: confirmButton
            x: 622
            width: 89
            height: 89
            visible: backgroundScreen.popUps ? backgroundScreen.popUps.confirmation : false
            color: popUpBar.color
            border.color: "white"
            border.width: 2

            Text {
                anchors.centerIn: parent
                text: "\u2713"
                color: "white"
                font.pixelSize: 40
            }

            MouseArea {
                anchors.fill: parent
                onClicked: backgroundScreen.popUps.pressPopUp = true
            }
        }
    }
}
