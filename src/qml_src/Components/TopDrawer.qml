import QtQuick 2.15
import QtQuick.Controls 2.15
import qov2.enums 1.0
import "Shell.js" as Shell

// The drawer pulled down from the top edge: storage and settings, brightness, display filter
// and automatic power-off.
Drawer {
    id: drawer
    edge: Qt.TopEdge
    width: 800
    height: 480
    dim: false
    background: Item {}

    // The loader whose screen the drawer leaves.
    property var contentLoader: null

    readonly property var usb: typeof usbManager !== "undefined" ? usbManager : null
    readonly property var backlight: typeof backlightManager !== "undefined" ? backlightManager : null
    readonly property var filter: typeof displayFiltering !== "undefined" ? displayFiltering : null
    readonly property var power: typeof systemStateManager !== "undefined" ? systemStateManager : null
    readonly property var measurement: typeof measurementHandling !== "undefined" ? measurementHandling : null
    readonly property var update: typeof updateManager !== "undefined" ? updateManager : null

    readonly property int brightnessOption: Shell.read(backlight, "backlightBrightnessOption", -1)
    readonly property int filterSetting: Shell.read(filter, "displayFilter", -1)
    readonly property bool autoPowerOff: Shell.read(power, "autoPowerOff", false) === true
    readonly property bool allowed: Shell.read(measurement, "measurementState", MeasurementEnums.NOT_RUNNING) === MeasurementEnums.NOT_RUNNING
        || (Shell.read(update, "updateProcessFlag", false) === true
            && Shell.read(power, "touchEnableDisable", false) !== true
            && Shell.read(power, "displayEnableDisable", false) !== true
            && Shell.read(measurement, "onlineMode", false) !== true)
    // Not pulled down over the power menu, which takes the touches while it shows.
    interactive: allowed && Shell.read(power, "powerButtonOptionsEnabled", false) !== true

    function filterText(setting) {
        switch (setting) {
        case DisplayFilteringEnums.DISPLAY_FILETRING_LOW: return qsTr("Niedrig") + languageUpdateList.emptyString
        case DisplayFilteringEnums.DISPLAY_FILETRING_MEDIUM: return qsTr("Mittel") + languageUpdateList.emptyString
        case DisplayFilteringEnums.DISPLAY_FILETRING_HIGH: return qsTr("Hoch") + languageUpdateList.emptyString
        case DisplayFilteringEnums.DISPLAY_FILETRING_OFF: return qsTr("Aus") + languageUpdateList.emptyString
        default: return "-"
        }
    }

    function leaveFor(url) {
        close()
        if (!Shell.available(url) || !contentLoader)
            return
        // Asked before the screen shown drops its edits: a refused screen keeps it as it is.
        if (typeof contentLoader.refuses === "function" && contentLoader.refuses(url))
            return
        if (contentLoader.item && typeof contentLoader.item.discardChanges === "function")
            contentLoader.item.discardChanges()
        Shell.navigate(contentLoader, url)
    }

    Rectangle {
        id: panel
        objectName: "drawerPanel"
        width: 711
        height: 480
        color: Shell.drawer

        Item {
            id: firstRow
            width: 711
            height: 100
            Rectangle {
                objectName: "storageButton"
                x: 10
                y: 10
                width: 440
                height: 80
                radius: 6
                color: storageArea.pressed ? "#56616d" : "#4c5763"
                Text {
                    anchors.centerIn: parent
                    text: Shell.read(drawer.usb, "usbConnected", false) === true
                          ? qsTr("USB") + languageUpdateList.emptyString : qsTr("Interner Speicher") + languageUpdateList.emptyString
                    color: "white"
                    font.family: Shell.fontName
                    font.bold: true
                    font.pixelSize: 35
                }
                MouseArea {
                    id: storageArea
                    anchors.fill: parent
                    onClicked: drawer.leaveFor(Shell.fileManager)
                }
            }
            Rectangle {
                objectName: "settingsButton"
                x: 460
                y: 10
                width: 241
                height: 80
                radius: 6
                color: settingsArea.pressed ? "#56616d" : "#4c5763"
                Text {
                    anchors.centerIn: parent
                    text: "\u2699"
                    color: "white"
                    font.pixelSize: 44
                }
                MouseArea {
                    id: settingsArea
                    anchors.fill: parent
                    onClicked: drawer.leaveFor(Shell.mainMenu)
                }
            }
        }

        Flickable {
            objectName: "drawerList"
            y: 100
            width: 711
            height: 300
            contentHeight: entries.height
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: entries
                width: 711

                DrawerChoiceRow {
                    objectName: "brightnessRow"
                    title: qsTr("Helligkeit") + languageUpdateList.emptyString
                    current: Shell.brightnessText(drawer.brightnessOption)
                    labels: Shell.brightnessTexts
                    values: [0, 1, 2, 3, 4]
                    selected: drawer.brightnessOption
                    onChosen: Shell.write(drawer.backlight, "backlightBrightnessOption", value)
                }
                DrawerChoiceRow {
                    objectName: "filterRow"
                    title: qsTr("Anzeigefilter") + languageUpdateList.emptyString
                    current: drawer.filterText(drawer.filterSetting)
                    labels: [drawer.filterText(DisplayFilteringEnums.DISPLAY_FILETRING_LOW),
                             drawer.filterText(DisplayFilteringEnums.DISPLAY_FILETRING_MEDIUM),
                             drawer.filterText(DisplayFilteringEnums.DISPLAY_FILETRING_HIGH),
                             drawer.filterText(DisplayFilteringEnums.DISPLAY_FILETRING_OFF)]
                    values: [DisplayFilteringEnums.DISPLAY_FILETRING_LOW,
                             DisplayFilteringEnums.DISPLAY_FILETRING_MEDIUM,
                             DisplayFilteringEnums.DISPLAY_FILETRING_HIGH,
                             DisplayFilteringEnums.DISPLAY_FILETRING_OFF]
                    selected: drawer.filterSetting
                    onChosen: Shell.write(drawer.filter, "displayFilter", value)
                }
                Item {
                    objectName: "autoPowerOffRow"
                    width: 711
                    height: 100
                    Text {
                        x: 20
                        y: 14
                        text: qsTr("Automatische Abschaltung") + languageUpdateList.emptyString
                        color: "white"
                        font.family: Shell.fontName
                        font.bold: true
                        font.pixelSize: 28
                    }
                    Text {
                        x: 20
                        y: 54
                        text: "" + Shell.read(drawer.power, "idleTimeString", "")
                        color: "#cfd4d9"
                        font.family: Shell.fontName
                        font.pixelSize: 22
                    }
                    SlideSwitch {
                        objectName: "autoPowerOffSwitch"
                        x: 580
                        anchors.verticalCenter: parent.verticalCenter
                        checked: drawer.autoPowerOff
                        onToggled: Shell.write(drawer.power, "autoPowerOff", value)
                    }
                }
            }
        }

        Rectangle {
            x: 305
            y: 455
            width: 100
            height: 8
            radius: 4
            color: "#8c96a0"
        }
    }
}
