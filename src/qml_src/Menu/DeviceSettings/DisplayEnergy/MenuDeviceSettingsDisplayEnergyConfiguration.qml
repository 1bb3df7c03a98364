import QtQuick 2.15
import qov2.enums 1.0
import "../../../Components"
import "../../../Components/Shell.js" as Shell
import ".."

// Brightness, dimming, display filter and automatic power-off.
SettingsPage {
    id: page
    objectName: "displayEnergyPage"
    title: qsTr("Anzeige/Energie") + languageUpdateList.emptyString

    readonly property var backlight: typeof backlightManager !== "undefined" ? backlightManager : null
    readonly property var filter: typeof displayFiltering !== "undefined" ? displayFiltering : null
    readonly property var power: typeof systemStateManager !== "undefined" ? systemStateManager : null
    readonly property var filterValues: [DisplayFilteringEnums.DISPLAY_FILETRING_LOW, DisplayFilteringEnums.DISPLAY_FILETRING_MEDIUM,
                                         DisplayFilteringEnums.DISPLAY_FILETRING_HIGH, DisplayFilteringEnums.DISPLAY_FILETRING_OFF]
    readonly property var filterLabels: [qsTr("Niedrig") + languageUpdateList.emptyString, qsTr("Mittel") + languageUpdateList.emptyString,
                                         qsTr("Hoch") + languageUpdateList.emptyString, qsTr("Aus") + languageUpdateList.emptyString]
    readonly property var dimmingLabels: ["1 min", "10 min", "30 min", "60 min", qsTr("Aus") + languageUpdateList.emptyString]

    function label(labels, values, v) {
        var i = values.indexOf(v)
        return i < 0 ? "-" : labels[i]
    }

    rows: [
        SettingsSection {
            objectName: "brightnessSection"
            title: qsTr("Helligkeit") + languageUpdateList.emptyString
            labels: Shell.brightnessTexts
            values: [0, 1, 2, 3, 4]
            current: Shell.read(page.backlight, "backlightBrightnessOption", -1)
            onChosen: Shell.write(page.backlight, "backlightBrightnessOption", value)
        },
        SettingsSection {
            objectName: "dimmingSection"
            title: qsTr("Dimmen des Displays") + languageUpdateList.emptyString
            labels: page.dimmingLabels
            values: [0, 1, 2, 3, 4]
            current: Shell.read(page.backlight, "dimmingIntervalOption", -1)
            onChosen: Shell.write(page.backlight, "dimmingIntervalOption", value)
        },
        SettingsSection {
            objectName: "filterSection"
            title: qsTr("Anzeigefilter") + languageUpdateList.emptyString
            labels: page.filterLabels
            values: page.filterValues
            current: Shell.read(page.filter, "displayFilter", -1)
            onChosen: Shell.write(page.filter, "displayFilter", value)
        },
        MenuListRow {
            objectName: "autoPowerOffRow"
            title: qsTr("Automatische Abschaltung") + languageUpdateList.emptyString
            subtitle: "" + Shell.read(page.power, "idleTimeString", "")
            leads: false
            SlideSwitch {
                objectName: "autoPowerOffSwitch"
                anchors.right: parent.right
                anchors.rightMargin: 30
                anchors.verticalCenter: parent.verticalCenter
                checked: Shell.read(page.power, "autoPowerOff", false) === true
                onToggled: Shell.write(page.power, "autoPowerOff", value)
            }
        }
    ]
}
