import QtQuick 2.15

MeasurementListPage {
    id: screen
    property alias exportDeleteRenameSelected: screen.selecting
    files: typeof measurementFileManager !== "undefined" ? measurementFileManager : null
    previewScreen: "qrc:/qml_src/Menu/FileManager/Measurement/MenuFileManagerLoadMeasurementPreview.qml"
}
