import QtQuick 2.15
import QtTest 1.2

// Every page that can show the confirm key answers F4 while it is shown: the key's sign promises
// that the instrument's confirm key works there too.
Item {
    id: root
    width: 800
    height: 480

    Loader {
        id: loaderQOV
        anchors.fill: parent
    }

    TestCase {
        name: "ConfirmKeys"
        when: windowShown

        function test_pagesWithConfirmListenToF4_data() {
            var pages = [
                "Measurement/SaveMeasurement.qml",
                "Measurement/MeasurementInformation.qml",
                "Template/SaveTemplate.qml",
                "Template/LoadedStandardTemplateAtStartUp.qml",
                "FirmwareUpdate/FirmwareUpdateScreen.qml",
                "Menu/AuxChannels/MenuAuxChannels.qml",
                "Menu/AuxChannels/AuxConfigurationPage.qml",
                "Menu/AuxChannels/AuxDisplayValuePage.qml",
                "Menu/AuxChannels/AuxInputSignalPage.qml",
                "Menu/AuxChannels/AuxLibraryPage.qml",
                "Menu/AuxChannels/AuxUnitsPage.qml",
                "Menu/CalcChannels/MenuCALCChannelsCALC1Configuration.qml",
                "Menu/CalcChannels/MenuCALCChannelsCALC2Configuration.qml",
                "Menu/CalcChannels/MenuCALCChannelsCALC1SelectChannel1.qml",
                "Menu/CalcChannels/MenuCALCChannelsCALC1SelectChannel2.qml",
                "Menu/CalcChannels/MenuCALCChannelsCALC1SelectChannel3.qml",
                "Menu/CalcChannels/MenuCALCChannelsCALC2SelectChannel1.qml",
                "Menu/CalcChannels/MenuCALCChannelsCALC2SelectChannel2.qml",
                "Menu/CalcChannels/MenuCALCChannelsCALC2SelectChannel3.qml",
                "Menu/DeviceSettings/TimeDate/MenuDeviceSettingsTimeDateConfiguration.qml",
                "Menu/DeviceSettings/WiFiConnectivity/MenuDeviceSettingsWiFiConnectivityConfiguration.qml",
                "Menu/DeviceSettings/Language/MenuDeviceSettingsLanguageInstallNewLanguage.qml",
                "Menu/MeasurementMethod/MenuMeasurementMethodDataloggerConfiguration.qml",
                "Menu/MeasurementMethod/MenuMeasurementMethodDataloggerTriggerConfiguration.qml",
                "Menu/FileManager/Measurement/MenuFileManagerLoadMeasurementPreview.qml",
                "Menu/FileManager/Measurement/MenuFileManagerUSBLoadMeasurementPreview.qml",
                "Menu/FileManager/Measurement/MeasurementListPage.qml",
                "Menu/FileManager/Template/TemplateListPage.qml",
                "Menu/FileManager/Screenshots/MenuFileManagerInternalMemoryScreenshots.qml",
                "Menu/FileManager/Screenshots/MenuFileManagerUSBScreenshots.qml",
                "Menu/FileManager/Template/MenuFIleManagerLoadTemplateAssignChannels.qml",
                "Menu/FileManager/Template/MenuFileManagerUSBLoadTemplateAssignChannels.qml",
                "Menu/FileManager/Template/MenuFileManagerLoadTemplatePreviewDatalogger.qml",
                "Menu/FileManager/Template/MenuFileManagerLoadTemplatePreviewStartStop.qml",
                "Menu/FileManager/Template/MenuFileManagerUSBLoadTemplatePreviewDatalogger.qml",
                "Menu/FileManager/Template/MenuFileManagerUSBLoadTemplatePreviewStartStop.qml"
            ]
            return pages.map(function(p) { return { tag: p, url: "qrc:/qml_src/" + p } })
        }

        function test_pagesWithConfirmListenToF4(data) {
            loaderQOV.source = ""
            // A key object of its own for each page: only that page can listen to it.
            var keys = shellTest.freshKeys()
            verify(!shellTest.listens(keys, "onF4Pressed()"))
            loaderQOV.source = data.url
            verify(loaderQOV.item !== null, data.url)
            verify(shellTest.listens(keys, "onF4Pressed()"), "F4 unheard on " + data.tag)
            loaderQOV.source = ""
        }

        function cleanupTestCase() {
            shellTest.restoreKeys()
        }
    }
}
