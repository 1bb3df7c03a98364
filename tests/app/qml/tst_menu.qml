import QtQuick 2.15
import QtTest 1.2
import "find.js" as Find
import qov2.enums 1.0

Item {
    id: root
    width: 800
    height: 480

    Loader {
        id: screen
        anchors.fill: parent
        source: "qrc:/qml_src/BackgroundScreen.qml"
    }

    TestCase {
        name: "Menu"
        when: windowShown

        property var main: screen.item
        readonly property string menu: "qrc:/qml_src/Menu/MenuScreen.qml"
        readonly property string information: "qrc:/qml_src/Menu/DeviceInformation/MenuDeviceInformation.qml"

        function findNamed(item, name) { return Find.named(item, name) }

        function page(name) {
            var found = findNamed(main.contentLoader.item, name)
            verify(found !== null, "no item " + name)
            return found
        }

        function init() {
            frontPanel.isAUXAvailable = true
            measurementHandling.activeMeasurement = MeasurementEnums.STARTSTOP_MEASUREMENT
            main.contentLoader.source = menu
        }

        function test_entriesWithAndWithoutAux() {
            compare(page("titleText").text, "Menü")
            compare(page("menuList").contentHeight, 679)
            compare(page("entryMeasurementMethod").subtitle, "Start/Stopp")
            measurementHandling.activeMeasurement = MeasurementEnums.DATALOGGER_MEASUREMENT
            compare(page("entryMeasurementMethod").subtitle, "Datenlogger")
            measurementHandling.activeMeasurement = MeasurementEnums.MEASUREMENT_UNKNOWN
            compare(page("entryMeasurementMethod").subtitle, "")
            compare(page("entryDeviceInformation").subtitle, "S/N: 21040815")
            // The converter summary follows the present slots.
            vadcManager.setFrontPannelVersion(0)
            compare(page("entryVadc").subtitle, "")
            var id = shellTest.converterArrives(3, VADCEnums.SIGNAL_INPUT_20mA)
            compare(page("entryVadc").subtitle, "IN-3")
            verify(shellTest.grab(root, "main-menu"))
            shellTest.converterGoes(id)
            compare(page("entryVadc").subtitle, "")

            var vadcY = page("entryVadc").y
            frontPanel.isAUXAvailable = false
            verify(!page("entryAux").visible)
            tryCompare(page("menuList"), "contentHeight", 582)
            // The converter entry moves up into the place of the AUX entry.
            tryCompare(page("entryVadc"), "y", vadcY - 97)
        }

        function test_entryOpensDeviceInformation() {
            var list = page("menuList")
            list.contentY = list.contentHeight - list.height
            mouseClick(page("entryDeviceInformation"), 100, 40)
            compare(main.contentLoader.source, information)
        }

        function test_entryOpensMeasurementMethod() {
            mouseClick(page("entryMeasurementMethod"), 100, 40)
            compare(main.contentLoader.source, "qrc:/qml_src/Menu/MeasurementMethod/MenuMeasurementMethodSelection.qml")
        }

        function test_entryOpensConverter() {
            mouseClick(page("entryVadc"), 100, 40)
            compare(main.contentLoader.source, "qrc:/qml_src/Menu/VoltageCurrentFrequencyConverter/MenuVADCChannels.qml")
        }

        function test_entryOpensCalcChannels() {
            mouseClick(page("entryCalc"), 100, 40)
            compare(main.contentLoader.source, "qrc:/qml_src/Menu/CalcChannels/MenuCALCChannels.qml")
        }

        function test_menuKeys_data() {
            return [
                { tag: "F3", key: "onF3Pressed", stays: true },
                { tag: "F4", key: "onF4Pressed", stays: true },
                { tag: "power", key: "onPWRPressed", stays: true }
            ]
        }

        function test_menuKeys(data) {
            keyPads[data.key]()
            compare(main.contentLoader.source, menu)
        }

        function test_deviceInformationShowsValues() {
            main.contentLoader.source = information
            var expected = [
                ["Gerätename", "QOVII 5060"],
                ["Seriennummer", "21040815"],
                ["Hersteller", "Werk Nord"],
                ["Produktionsdatum", "12.04.2025"],
                ["Letzte Kalibrierung", "03.02.2026"],
                ["FW-Version", "25.21.00"],
                ["HW-Version", "B2"],
                ["FP APP-Version", "1.a.0"],
                ["FP BTLD-Version", "2.0.3"],
                ["Batterie", "7,40 V, -312 mA, 24 °C"],
                ["Ladegerät", "0,00 V, 0 mA"],
                ["LAN IP Adresse", "192.168.10.20"]
            ]
            for (var i = 0; i < expected.length; ++i) {
                var row = page("infoRow" + i)
                compare(row.title, expected[i][0])
                compare(row.value, expected[i][1])
            }
            compare(page("titleText").text, "Geräteinformation")
            verify(shellTest.grab(root, "device-information"))
            // Values follow their objects.
            deviceInformationHandle.DeviceInformation_Serial = "21040816"
            tryCompare(page("infoRow1"), "value", "21040816")
            deviceInformationHandle.DeviceInformation_Serial = "21040815"
        }

        function test_deviceInformationWayBack() {
            main.contentLoader.source = information
            keyPads.onF2Pressed()
            compare(main.contentLoader.source, menu)
            main.contentLoader.source = information
            mouseClick(page("backKey"), 40, 40)
            compare(main.contentLoader.source, menu)
        }

        function test_screenshotSoftKey() {
            shellTest.attachWindow(root)
            var before = shellTest.mediaFiles().length
            mouseClick(page("screenshotKey"), 40, 40)
            compare(shellTest.mediaFiles().length, before + 1)
        }
    }
}
