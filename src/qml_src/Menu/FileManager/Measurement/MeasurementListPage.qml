import QtQuick 2.15
import qov2.qmlcomponents 1.0
import "../../../Components/Shell.js" as Shell
import ".."

// The stored measurements of one storage: a tap opens the preview, a long press selects; the
// options export (stick only), delete or rename the selection.
StoredFileListPage {
    id: page
    title: qsTr("Messungen") + emptyString
    icon: "\u223f"

    // The preview screen a tap opens.
    property string previewScreen: ""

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
    extraOptions: usb ? [{ name: "exportOption", text: qsTr("Export"), enabled: true }] : []

    onEntryTapped: files.selectedMeasurementOpenIndex = index
    onExtraOptionChosen: {
        if (name === "exportOption" && typeof measurementToCsvHandler !== "undefined" && measurementToCsvHandler)
            Shell.call(measurementToCsvHandler, "handleSaveMeasurementsToCsv")
    }

    Connections {
        target: typeof measurementLoadPreview !== "undefined" ? measurementLoadPreview : null
        ignoreUnknownSignals: true
        function onSignalOpenPreviewScreen() { page.open(page.previewScreen) }
    }
}
