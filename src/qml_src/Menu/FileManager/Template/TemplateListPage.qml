import QtQuick 2.15
import qov2.qmlcomponents 1.0
import ".."

// The stored templates of one storage: a tap on a start/stop or data-logger template opens its
// preview, a long press selects; the options delete or rename the selection.
StoredFileListPage {
    id: page
    title: qsTr("Vorlagen") + languageUpdateList.emptyString
    icon: "\u25a4"

    readonly property var opener: typeof handleOpenTemplate !== "undefined" ? handleOpenTemplate : null
    readonly property string startStopPreview: usb
        ? "qrc:/qml_src/Menu/FileManager/Template/MenuFileManagerUSBLoadTemplatePreviewStartStop.qml"
        : "qrc:/qml_src/Menu/FileManager/Template/MenuFileManagerLoadTemplatePreviewStartStop.qml"
    readonly property string dataLoggerPreview: usb
        ? "qrc:/qml_src/Menu/FileManager/Template/MenuFileManagerUSBLoadTemplatePreviewDatalogger.qml"
        : "qrc:/qml_src/Menu/FileManager/Template/MenuFileManagerLoadTemplatePreviewDatalogger.qml"

    // A template of an unknown method (an unreadable file) cannot be opened: the tap is ignored.
    function openTemplate(index) {
        const method = files.getTemplateMethodAtIndex(index)
        if (method !== 0 && method !== 1)
            return
        files.setHandleOpenTemplateAtIndex(index)
        if (opener)
            opener.openTemplate()
        open(method === 1 ? dataLoggerPreview : startStopPreview)
    }

    fileModel: TemplateDataModel { list: page.files }
    names: ({
        selectedCount: "numberOfTemplatesSelected",
        allSelected: "allTemplatesSelected",
        renameEnable: "templateFileManagerRenameEnable",
        selectedFileName: "templateFileManagerSelectedFileName",
        selectAll: "setSelectAllTemplates",
        deleteSelected: "handleDeleteTemplates",
        nameRole: "templateName",
        methodRole: "templateMethodTypeQString",
        selectedRole: "templateSelected"
    })
    listName: "templateList"
    rowName: "templateRow"

    onEntryTapped: openTemplate(index)
}
