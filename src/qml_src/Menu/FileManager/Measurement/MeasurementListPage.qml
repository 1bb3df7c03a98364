import QtQuick 2.15
import qov2.qmlcomponents 1.0
import "../../../Components/Shell.js" as Shell
import ".."

// The stored measurements of one storage: a tap opens the preview, a long press selects; the
// options export (stick only), delete or rename the selection.
StoredFileListPage {
    id: page
    title: qsTr("Messungen") + languageUpdateList.emptyString
    icon: "\u223f"

    // The preview screen a tap opens.
    property string previewScreen: ""
    readonly property var csvExport: usb && typeof measurementToCsvHandler !== "undefined" ? measurementToCsvHandler : null
    readonly property bool exporting: Shell.read(csvExport, "exportRunning", false) === true

    fileModel: MeasurementDataModel { list: page.files }
    names: ({
        selectedCount: "numberOfMeasurementsSelected",
        allSelected: "allMeasurementsSelected",
        renameEnable: "measurementFileManagerRenameEnable",
        selectedFileName: "measurementFileManagerSelectedFileName",
        selectAll: "setSelectAllMeasurements",
        deleteSelected: "handleDeleteMeasurements",
        nameRole: "measurementName",
        methodRole: "measurementMethodTypeToQString",
        selectedRole: "measurementSelected"
    })
    listName: "measurementList"
    rowName: "measurementRow"
    // Export writes the selection: with none it is not offered.
    extraOptions: usb ? [{ name: "exportOption", text: qsTr("Export") + languageUpdateList.emptyString,
                           enabled: !exporting && selectedCount !== 0 }] : []

    onEntryTapped: files.selectedMeasurementOpenIndex = index
    onExtraOptionChosen: {
        if (name === "exportOption")
            Shell.call(csvExport, "handleSaveMeasurementsToCsv")
    }

    // How far a running CSV export has come.
    Rectangle {
        objectName: "exportProgress"
        x: 7
        y: 391 - height
        width: 696
        height: 12
        visible: page.exporting
        color: "#d6d8dc"
        Rectangle {
            width: parent.width * Math.min(100, Shell.read(page.csvExport, "exportProgress", 0)) / 100
            height: parent.height
            color: "#1f272e"
        }
    }

    Connections {
        target: typeof measurementLoadPreview !== "undefined" ? measurementLoadPreview : null
        ignoreUnknownSignals: true
        function onSignalOpenPreviewScreen() { page.open(page.previewScreen) }
    }
}
