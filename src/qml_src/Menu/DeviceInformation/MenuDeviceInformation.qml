import QtQuick 2.15
import "../../Components"
import "../../Components/Shell.js" as Shell

// The instrument's identity, firmware versions, battery and charger values and its address.
MenuPageFrame {
    id: page
    title: qsTr("Geräteinformation") + languageUpdateList.emptyString
    icon: "\u2139"

    readonly property var info: typeof deviceInformationHandle !== "undefined" ? deviceInformationHandle : null
    readonly property var panel: typeof frontPanel !== "undefined" ? frontPanel : null
    readonly property var bat: typeof battery !== "undefined" ? battery : null
    readonly property var system: typeof systemManager !== "undefined" ? systemManager : null
    property alias list: infoList

    function discardChanges() {
    }

    onChannelViewsRequested: Shell.navigate(loaderQOV, Shell.channelViews)
    onBackRequested: Shell.navigate(loaderQOV, Shell.mainMenu)

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF1Pressed() { Shell.navigate(loaderQOV, Shell.channelViews) }
        function onOnF2Pressed() { Shell.navigate(loaderQOV, Shell.mainMenu) }
    }

    Flickable {
        id: infoList
        objectName: "infoList"
        width: 711
        height: 391
        contentWidth: 711
        contentHeight: rows.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: rows
            x: 7
            Repeater {
                model: [
                    [qsTr("Gerätename") + languageUpdateList.emptyString, Shell.read(page.info, "DeviceInformation_ProductName", "")],
                    [qsTr("Seriennummer") + languageUpdateList.emptyString, Shell.read(page.info, "DeviceInformation_Serial", "")],
                    [qsTr("Hersteller") + languageUpdateList.emptyString, Shell.read(page.info, "DeviceInformation_Manufacturer", "")],
                    [qsTr("Produktionsdatum") + languageUpdateList.emptyString, Shell.read(page.info, "DeviceInformation_ProductionDate", "")],
                    [qsTr("Letzte Kalibrierung") + languageUpdateList.emptyString, Shell.read(page.info, "DeviceInformation_CalibrationDate", "")],
                    [qsTr("FW-Version") + languageUpdateList.emptyString, Shell.read(page.info, "DeviceInformation_FwVersion", "")],
                    [qsTr("HW-Version") + languageUpdateList.emptyString, Shell.read(page.info, "DeviceInformation_HwVersion", "")],
                    [qsTr("FP APP-Version") + languageUpdateList.emptyString, Shell.read(page.panel, "fpAPPSWVersion", "")],
                    [qsTr("FP BTLD-Version") + languageUpdateList.emptyString, Shell.read(page.panel, "fpBTLDSWVersion", "")],
                    [qsTr("Batterie") + languageUpdateList.emptyString, Shell.read(page.bat, "batteryVoltage", "") + " V, "
                        + Shell.read(page.bat, "batteryCurrent", "") + " mA, "
                        + Shell.read(page.bat, "temperature", "") + " °C"],
                    [qsTr("Ladegerät") + languageUpdateList.emptyString, Shell.read(page.bat, "voltageVBUS", "") + " V, "
                        + Shell.read(page.bat, "inputCurrent", "") + " mA"],
                    [qsTr("LAN IP Adresse") + languageUpdateList.emptyString, "" + (Shell.call(page.system, "getIpAdress") || "")]
                ]
                MenuListRow {
                    objectName: "infoRow" + index
                    title: modelData[0] + languageUpdateList.emptyString
                    value: modelData[1]
                    leads: false
                }
            }
        }
    }
}
