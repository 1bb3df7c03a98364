import QtQuick 2.15

MeasurementPreviewPage {
    files: typeof usbMeasurementFileManager !== "undefined" ? usbMeasurementFileManager : null
    backScreen: "qrc:/qml_src/Menu/FileManager/Measurement/MenuFileManagerUSBMeasurements.qml"
}
