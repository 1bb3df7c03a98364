import QtQuick 2.15
import "../Components"
import "../Components/Shell.js" as Shell

ProgressScreen {
    id: startUpScreen
    progress: Shell.read(typeof startUpManager !== "undefined" ? startUpManager : null, "progress", 0)
    label: qsTr("Hochfahren") + languageUpdateList.emptyString
}
