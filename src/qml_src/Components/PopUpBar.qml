import QtQuick 2.15
import "Shell.js" as Shell

// The pop-up message bar in the colour of its message type. Without confirmation a touch on
// the bar closes it; with confirmation only the button does, and not while the firmware offer
// or the start-up question about the last setup is shown. A question has a cancel key beside it,
// which closes it unconfirmed.
Rectangle {
    id: popUpBar
    x: 0
    y: 0
    width: 711
    height: 89

    readonly property var popUps: typeof popUpManager !== "undefined" ? popUpManager : null
    // Set by the main screen while it shows the start-up question or the firmware offer.
    property bool templateQuestionShown: false
    property bool updateOfferShown: false
    readonly property string type: "" + Shell.read(popUps, "type", "")
    readonly property bool needsConfirmation: Shell.read(popUps, "confirmation", false) === true
    readonly property bool question: Shell.read(popUps, "question", false) === true
    readonly property bool confirmInert: updateOfferShown || templateQuestionShown

    visible: Shell.read(popUps, "showMessage", false) === true
    color: Shell.popUpColour(type)

    function press() {
        Shell.write(popUps, "pressPopUp", true)
    }

    Text {
        objectName: "popUpIcon"
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        horizontalAlignment: Text.AlignHCenter
        text: popUpBar.type === "Error" ? "\u2716"
            : popUpBar.type === "Warning" ? "\u26a0"
            : popUpBar.type === "InProgress" ? "\u21bb" : "\u2139"
        color: popUpBar.type === "Error" ? "white" : "black"
        font.pixelSize: 30
    }

    Text {
        objectName: "popUpText"
        x: 75
        width: parent.width - x - (popUpBar.question ? 189 : popUpBar.needsConfirmation ? 100 : 20)
        height: parent.height
        verticalAlignment: Text.AlignVCenter
        text: "" + Shell.read(popUpBar.popUps, "message", "")
        color: popUpBar.type === "Error" ? "white" : "black"
        font.family: Shell.fontName
        font.pixelSize: 25
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        maximumLineCount: 2
    }

    MouseArea {
        objectName: "popUpArea"
        anchors.fill: parent
        enabled: !popUpBar.needsConfirmation
        onClicked: popUpBar.press()
    }

    Rectangle {
        id: cancelButton
        objectName: "popUpCancel"
        x: 533
        width: 89
        height: 89
        visible: popUpBar.question
        color: popUpBar.color
        border.color: confirmButton.border.color
        border.width: 2

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 8
            text: "\u2715"
            color: confirmButton.symbolColour
            font.pixelSize: 40
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 58
            text: qsTr("Nein") + languageUpdateList.emptyString
            color: confirmButton.symbolColour
            font.family: Shell.fontName
            font.pixelSize: 20
        }

        MouseArea {
            anchors.fill: parent
            onClicked: {
                if (popUpBar.popUps)
                    popUpBar.popUps.declineQuestion()
            }
        }
    }

    Rectangle {
        id: confirmButton
        objectName: "popUpConfirm"
        x: 622
        width: 89
        height: 89
        visible: popUpBar.needsConfirmation
        color: popUpBar.color
        border.color: symbolColour
        border.width: 2
        readonly property color symbolColour: popUpBar.type === "Error" ? "white" : "black"

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            y: popUpBar.question ? 8 : (parent.height - height) / 2
            text: "\u2713"
            color: confirmButton.symbolColour
            font.pixelSize: 40
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 58
            visible: popUpBar.question
            text: qsTr("Ja") + languageUpdateList.emptyString
            color: confirmButton.symbolColour
            font.family: Shell.fontName
            font.pixelSize: 20
        }

        MouseArea {
            anchors.fill: parent
            onClicked: {
                if (!popUpBar.confirmInert)
                    popUpBar.press()
            }
        }
    }
}
