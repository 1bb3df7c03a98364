import QtQuick 2.15
import "../Components"
import "../Components/Shell.js" as Shell

// Replaces the content for the rest of the run while the instrument powers off or restarts.
ProgressScreen {
    id: shutDownScreen
    readonly property var state: typeof systemStateManager !== "undefined" ? systemStateManager : null
    progress: Shell.read(state, "progressUpdate", 0)
    label: Shell.read(state, "powerOffRebootOption", false)
           ? qsTr("Neustart") + languageUpdateList.emptyString : qsTr("Abschalten") + languageUpdateList.emptyString
}
