import QtQuick 2.15
import "../Components"
import "../Components/Shell.js" as Shell

// After a stop, while the save screen is not there: save the recording under its recommended
// name or discard it (F4 saves, F2 discards, as the confirm and back keys).
Item {
    id: offer
    objectName: "saveOffer"
    width: 800
    height: 480
    visible: false
    z: 20

    readonly property var measurement: typeof measurementHandling !== "undefined" ? measurementHandling : null
    readonly property string emptyString: Shell.read(typeof languageUpdateList !== "undefined" ? languageUpdateList : null, "emptyString", "")

    signal closed()

    function open() {
        visible = true
    }
    function save() {
        // A full internal storage says so and keeps the offer, so that discarding stays possible.
        if (Shell.call(measurement, "checkMeasurementPosbile") === false)
            return
        Shell.call(measurement, "confirmMeasurementSave")
        visible = false
        closed()
    }
    function discard() {
        Shell.call(measurement, "discardCurrentMeasurement")
        visible = false
        closed()
    }

    MouseArea { anchors.fill: parent }

    Rectangle {
        x: 0
        y: 45
        width: 711
        height: 435
        color: Shell.background
        border.color: Shell.accent
        border.width: 3
        Column {
            anchors.centerIn: parent
            width: parent.width - 80
            spacing: 20
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: qsTr("Messung speichern?") + offer.emptyString
                font.family: Shell.fontName
                font.bold: true
                font.pixelSize: 45
            }
            Text {
                objectName: "offerName"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideMiddle
                text: "" + Shell.read(offer.measurement, "measurementName", "")
                font.family: Shell.fontName
                font.pixelSize: 30
            }
        }
    }

    // Covers the start/stop button as well: nothing starts before the recording is settled.
    Rectangle {
        x: 711
        y: 0
        width: 89
        height: 480
        color: Shell.menuPanel
        SoftKey {
            objectName: "discardKey"
            y: 113
            symbol: "\u2716"
            label: qsTr("Verwerfen") + offer.emptyString
            onClicked: offer.discard()
        }
        SoftKey {
            objectName: "saveKey"
            y: 398
            symbol: "\u2713"
            label: qsTr("Speichern") + offer.emptyString
            onClicked: offer.save()
        }
    }
}
