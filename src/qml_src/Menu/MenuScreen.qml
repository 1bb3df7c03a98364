import QtQuick 2.15
import qov2.enums 1.0
import "../Components"
import "../Components/Shell.js" as Shell

// The main menu: the entry to the file manager, the measurement method, the inputs, the device
// settings and the device information.
MenuPageFrame {
    id: menuScreen
    title: qsTr("Menü") + languageUpdateList.emptyString
    icon: "\u2630"

    readonly property var measurement: typeof measurementHandling !== "undefined" ? measurementHandling : null
    readonly property var panel: typeof frontPanel !== "undefined" ? frontPanel : null
    readonly property var vadc: typeof vadcManager !== "undefined" ? vadcManager : null
    readonly property var info: typeof deviceInformationHandle !== "undefined" ? deviceInformationHandle : null
    readonly property bool auxAvailable: Shell.read(panel, "isAUXAvailable", false) === true
    property alias list: menuList

    function discardChanges() {
    }

    function open(source) {
        Shell.navigate(loaderQOV, source)
    }

    function methodText() {
        switch (Shell.read(measurement, "activeMeasurement", -1)) {
        case MeasurementEnums.DATALOGGER_MEASUREMENT: return qsTr("Datenlogger") + languageUpdateList.emptyString
        case MeasurementEnums.STARTSTOP_MEASUREMENT: return qsTr("Start/Stopp") + languageUpdateList.emptyString
        default: return ""
        }
    }

    onChannelViewsRequested: open(Shell.channelViews)
    onBackRequested: open(Shell.channelViews)

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF1Pressed() { menuScreen.open(Shell.channelViews) }
        function onOnF2Pressed() { menuScreen.open(Shell.channelViews) }
    }

    Flickable {
        id: menuList
        objectName: "menuList"
        width: 711
        height: 391
        contentWidth: 711
        contentHeight: entries.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: entries
            x: 7
            MenuListRow {
                objectName: "entryFileManager"
                title: qsTr("Dateimanager") + languageUpdateList.emptyString
                subtitle: qsTr("Messungen, Vorlagen, Screenshots") + languageUpdateList.emptyString
                onClicked: menuScreen.open(Shell.fileManager)
            }
            MenuListRow {
                objectName: "entryMeasurementMethod"
                title: qsTr("Messmethode") + languageUpdateList.emptyString
                subtitle: menuScreen.methodText()
                onClicked: menuScreen.open("qrc:/qml_src/Menu/MeasurementMethod/MenuMeasurementMethodSelection.qml")
            }
            MenuListRow {
                objectName: "entryAux"
                visible: menuScreen.auxAvailable
                height: visible ? 97 : 0
                title: qsTr("AUX-Kanäle") + languageUpdateList.emptyString
                onClicked: menuScreen.open("qrc:/qml_src/Menu/AuxChannels/MenuAuxChannels.qml")
            }
            MenuListRow {
                objectName: "entryVadc"
                title: qsTr("Spannungs-Strom-Frequenz-Wandler") + languageUpdateList.emptyString
                subtitle: "" + Shell.read(menuScreen.vadc, "vadcChannelsAvailable", "")
                onClicked: menuScreen.open("qrc:/qml_src/Menu/VoltageCurrentFrequencyConverter/MenuVADCChannels.qml")
            }
            MenuListRow {
                objectName: "entryCalc"
                title: qsTr("CALC-Kanäle") + languageUpdateList.emptyString
                onClicked: menuScreen.open("qrc:/qml_src/Menu/CalcChannels/MenuCALCChannels.qml")
            }
            MenuListRow {
                objectName: "entryDeviceSettings"
                title: qsTr("Geräteeinstellungen") + languageUpdateList.emptyString
                subtitle: qsTr("Helligkeit, Einheiten, Sprache, Datum/Uhrzeit, Energie") + languageUpdateList.emptyString
                onClicked: menuScreen.open("qrc:/qml_src/Menu/DeviceSettings/MenuDeviceSettings.qml")
            }
            MenuListRow {
                objectName: "entryDeviceInformation"
                title: qsTr("Geräteinformation") + languageUpdateList.emptyString
                subtitle: qsTr("S/N: ") + languageUpdateList.emptyString + Shell.read(menuScreen.info, "DeviceInformation_Serial", "")
                onClicked: menuScreen.open(Shell.deviceInformation)
            }
        }
    }
}
