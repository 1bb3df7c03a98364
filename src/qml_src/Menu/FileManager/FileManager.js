.pragma library
// The screens of the file manager.

var fileManager = "qrc:/qml_src/Menu/FileManager/MenuFileManager.qml"
var storageScreen = "qrc:/qml_src/Menu/FileManager/MenuFileManagerInternalMemoryAndUSB.qml"
var internalMeasurements = "qrc:/qml_src/Menu/FileManager/Measurement/MenuFileManagerInternalMemoryMeasurements.qml"
var usbMeasurements = "qrc:/qml_src/Menu/FileManager/Measurement/MenuFileManagerUSBMeasurements.qml"
var internalTemplates = "qrc:/qml_src/Menu/FileManager/Template/MenuFileManagerInternalMemoryTemplates.qml"
var usbTemplates = "qrc:/qml_src/Menu/FileManager/Template/MenuFileManagerUSBTemplates.qml"
var internalScreenshots = "qrc:/qml_src/Menu/FileManager/Screenshots/MenuFileManagerInternalMemoryScreenshots.qml"
var usbScreenshots = "qrc:/qml_src/Menu/FileManager/Screenshots/MenuFileManagerUSBScreenshots.qml"
var internalScreenshotView = "qrc:/qml_src/Menu/FileManager/Screenshots/MenuFileManagerInternalMemoryScreenshotView.qml"
var usbScreenshotView = "qrc:/qml_src/Menu/FileManager/Screenshots/MenuFileManagerUSBScreenshotView.qml"
