import QtQuick 2.15

MeasurementListPage {
    id: screen
    property alias exportDeleteRenameSelectedUSB: screen.selecting
    files: typeof usbMeasurementFileManager !== "undefined" ? usbMeasurementFileManager : null
    previewScreen: "qrc:/qml_src/Menu/FileManager/Measurement/MenuFileManagerUSBLoadMeasurementPreview.qml"
    usb: true
}
