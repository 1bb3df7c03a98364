import QtQuick 2.15

MeasurementPreviewPage {
    files: typeof measurementFileManager !== "undefined" ? measurementFileManager : null
    backScreen: "qrc:/qml_src/Menu/FileManager/Measurement/MenuFileManagerInternalMemoryMeasurements.qml"
}
