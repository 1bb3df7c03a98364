import QtQuick 2.15
import qov2.enums 1.0
import "../../Components"
import "../../Components/Shell.js" as Shell

// The device settings: display and energy, units, language, time and date, keyboard, the stop
// confirmation, CSV format and, while a Wi-Fi stick is plugged, the access point.
SettingsPage {
    id: page
    objectName: "deviceSettingsPage"
    title: qsTr("Geräteeinstellungen") + languageUpdateList.emptyString
    backTarget: Shell.mainMenu

    readonly property string dir: "qrc:/qml_src/Menu/DeviceSettings/"
    readonly property var backlight: typeof backlightManager !== "undefined" ? backlightManager : null
    readonly property var filter: typeof displayFiltering !== "undefined" ? displayFiltering : null
    readonly property var energy: typeof displayEnergyHandling !== "undefined" ? displayEnergyHandling : null
    readonly property var units: typeof unitsHandling !== "undefined" ? unitsHandling : null
    readonly property var languages: typeof languageUpdateList !== "undefined" ? languageUpdateList : null
    readonly property var clock: typeof timeDateHandling !== "undefined" ? timeDateHandling : null
    readonly property var keyboard: typeof keyboardHandling !== "undefined" ? keyboardHandling : null
    readonly property var measurement: typeof measurementHandling !== "undefined" ? measurementHandling : null
    readonly property var csv: typeof csvFormatHandling !== "undefined" ? csvFormatHandling : null
    readonly property var wifi: typeof wifiConnectivityHandling !== "undefined" ? wifiConnectivityHandling : null
    readonly property bool wifiStick: Shell.read(wifi, "wifiStickConnected", false) === true

    function joined(values) {
        return values.filter(function(v) { return v !== undefined && v !== "" }).join(", ")
    }

    rows: [
        MenuListRow {
            objectName: "displayEnergyRow"
            title: qsTr("Anzeige/Energie") + languageUpdateList.emptyString
            subtitle: page.joined([Shell.read(page.backlight, "brightnessString", ""),
                                   Shell.read(page.backlight, "displayDimmingString", ""),
                                   Shell.read(page.filter, "displayFilterString", ""),
                                   Shell.read(page.energy, "autoPowerOffString", "")])
            onClicked: page.open(page.dir + "DisplayEnergy/MenuDeviceSettingsDisplayEnergyConfiguration.qml")
        },
        MenuListRow {
            objectName: "unitsRow"
            title: qsTr("Einheiten") + languageUpdateList.emptyString
            subtitle: page.joined(["pressureString", "temperatureString", "flowString", "rotationalSpeedString",
                                   "volumeString", "powerString"].map(function(n) { return Shell.read(page.units, n, "") }))
            onClicked: page.open(page.dir + "Units/MenuDeviceSettingsUnits.qml")
        },
        MenuListRow {
            objectName: "languageRow"
            title: qsTr("Sprache") + languageUpdateList.emptyString
            subtitle: "" + Shell.read(page.languages, "languageSelectedNameQString", "")
            onClicked: page.open(page.dir + "Language/MenuDeviceSettingsLanguageSelection.qml")
        },
        MenuListRow {
            objectName: "timeDateRow"
            title: qsTr("Zeit/Datum") + languageUpdateList.emptyString
            subtitle: Shell.read(page.clock, "time", "") + " / " + Shell.read(page.clock, "date", "")
            onClicked: page.open(page.dir + "TimeDate/MenuDeviceSettingsTimeDateConfiguration.qml")
        },
        MenuListRow {
            objectName: "keyboardRow"
            title: qsTr("Tastatur") + languageUpdateList.emptyString
            subtitle: "" + Shell.read(page.keyboard, "keyboardFormatQString", "")
            onClicked: page.open(page.dir + "Keyboard/MenuDeviceSettingsKeyboardConfiguration.qml")
        },
        MenuListRow {
            objectName: "stopConfirmationRow"
            title: qsTr("Messungsstopp aktivieren") + languageUpdateList.emptyString
            leads: false
            SlideSwitch {
                objectName: "stopConfirmationSwitch"
                anchors.right: parent.right
                anchors.rightMargin: 30
                anchors.verticalCenter: parent.verticalCenter
                checked: Shell.read(page.measurement, "measurementStopEnable", false) === true
                onToggled: Shell.write(page.measurement, "measurementStopEnable", value)
            }
        },
        MenuListRow {
            objectName: "csvRow"
            title: qsTr("CSV-Format") + languageUpdateList.emptyString
            subtitle: "" + Shell.read(page.csv, "csvFormatString", "")
            onClicked: page.open(page.dir + "CSVFormat/MenuDeviceSettingsCSVFormat.qml")
        },
        MenuListRow {
            objectName: "wifiRow"
            visible: page.wifiStick
            height: visible ? 97 : 0
            title: qsTr("WLAN Verbindung") + languageUpdateList.emptyString
            subtitle: Shell.read(page.wifi, "wifiSSID", "") + ", " + Shell.read(page.wifi, "securityTypeString", "")
            onClicked: page.open(page.dir + "WiFiConnectivity/MenuDeviceSettingsWiFiConnectivityConfiguration.qml")
            SlideSwitch {
                objectName: "wifiSwitch"
                anchors.right: parent.right
                anchors.rightMargin: 60
                anchors.verticalCenter: parent.verticalCenter
                checked: Shell.read(page.wifi, "wifiEnable", false) === true
                onToggled: Shell.write(page.wifi, "wifiEnable", value)
            }
        }
    ]
}
