import QtQuick 2.15
import "../../../Components"
import "../../../Components/Shell.js" as Shell
import ".."

// The remote view's settings as the instrument shows them: service, address and port are fixed
// values, and the pass phrase can be typed and shown here. The page reaches no remote view: the
// typed pass phrase lives only while the page is shown, nothing stores it or hands it on.
SettingsPage {
    id: page
    objectName: "remoteControlPage"
    title: qsTr("Fernbedienung") + languageUpdateList.emptyString
    property string password: ""

    function editPassword() {
        editor.inputMask = ""
        editor.check = ""
        editor.masked = true
        editor.placeholder = Qt.binding(function() { return qsTr("< Kennwort eingeben >") + languageUpdateList.emptyString })
        edit("password", function() { return qsTr("Passwort") + languageUpdateList.emptyString }, page.password,
             function(text) { page.password = text })
    }

    rows: [
        MenuListRow {
            objectName: "serviceRow"
            title: qsTr("Service") + languageUpdateList.emptyString
            value: "VNC"
            leads: false
        },
        MenuListRow {
            objectName: "addressRow"
            title: qsTr("IP Adresse") + languageUpdateList.emptyString
            value: "-"
            leads: false
        },
        MenuListRow {
            objectName: "portRow"
            title: qsTr("Port") + languageUpdateList.emptyString
            value: "5900"
            leads: false
        },
        PasswordRow {
            secret: page.password
            onClicked: page.editPassword()
        }
    ]
}
