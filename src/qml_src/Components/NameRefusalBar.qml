import QtQuick 2.15
import "Shell.js" as Shell

// Why a name being typed cannot be taken, white on red in a bar where the on-screen keyboard
// leaves it visible (the page places it above its edit row). `reason` is one of
// Shell.nameRefusal's answers ("empty", "dots"), "long" (a typed name longer than the field
// takes), "taken" (a stored file has that name) or "failed" (the rename did not take); the bar
// shows while there is one.
Rectangle {
    id: bar
    objectName: "nameRefusalBar"
    property string reason: ""
    x: 0
    y: 0
    width: 711
    height: 45
    visible: reason !== ""
    color: "#d12b43"

    function describe(reason) {
        switch (reason) {
        case "empty": return qsTr("Der Name darf nicht leer sein.")
        case "dots": return qsTr("Der Name darf nicht nur aus Punkten und Leerzeichen bestehen.")
        case "long": return qsTr("Der Name ist zu lang.")
        case "taken": return qsTr("Der Name ist bereits vergeben.")
        case "failed": return qsTr("Umbenennen fehlgeschlagen")
        default: return ""
        }
    }

    Text {
        objectName: "nameRefusalText"
        x: 20
        width: parent.width - 40
        anchors.verticalCenter: parent.verticalCenter
        text: bar.describe(bar.reason) + languageUpdateList.emptyString
        color: "white"
        elide: Text.ElideRight
        font.family: Shell.fontName
        font.pixelSize: 24
    }
}
