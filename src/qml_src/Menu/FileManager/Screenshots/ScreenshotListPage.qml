import QtQuick 2.15
import qov2.qmlcomponents 1.0
import "../../../Components"
import "../../../Components/Shell.js" as Shell
import "../FileManager.js" as Files

// The screenshots of one storage: a tap opens the image, a long press selects; the options
// delete or rename the selection.
MenuPageFrame {
    id: page
    title: qsTr("Screenshots") + languageUpdateList.emptyString
    icon: "\u25a3"
    showConfirm: canConfirm
    backLabel: ""

    // The media file manager of the storage and the screen that shows one image of it.
    property var files: null
    property string viewScreen: ""
    property bool leaveWhenStickRemoved: false

    property bool selecting: false
    property bool optionsOpen: false
    property bool renaming: false
    readonly property int selectedCount: Shell.read(files, "numberOfMediaDataSelected", 0)
    // Why the typed name cannot be taken: Shell.nameRefusal's answer while typing, else the
    // list's answer to the last confirmation ("taken", "failed") until the name is changed.
    property string renameRefusal: ""
    // The picture's name as the rename found it: left as it is, it is no rename, also when it is
    // longer than a typed name may be (a PC's upload).
    property string keptName: ""
    readonly property int longestTypedName: 64
    readonly property bool nameKept: renaming && nameField.text === keptName
    readonly property string typedNameRefusal: !renaming || nameKept ? ""
        : Shell.nameRefusal(nameField.text) !== "" ? Shell.nameRefusal(nameField.text)
        : nameField.text.length > longestTypedName ? "long" : ""
    readonly property bool canConfirm: renaming && typedNameRefusal === ""
    property alias list: listView
    property alias nameField: nameField

    function discardChanges() {
        if (files)
            files.setSelectAllMediaData(false)
    }

    function open(source) {
        Shell.navigate(loaderQOV, source)
    }

    function openImage(index) {
        files.setPathForImageLoaderAtIndex(index)
        open(viewScreen)
    }

    function toggleOptions() {
        if (selecting && !renaming)
            optionsOpen = !optionsOpen
    }

    function deleteSelected() {
        if (selectedCount === 0)
            return
        files.handleDeleteMediaData()
        optionsOpen = false
        selecting = false
    }

    function startRename() {
        if (selectedCount !== 1)
            return
        optionsOpen = false
        files.mediaFileManagerRenameEnable = true
        renaming = true
        keptName = files.mediaFileManagerSelectedFileName
        nameField.text = keptName
        renameRefusal = ""
        Shell.beginTyping(nameField)
    }

    // The list renames at once; a name it refuses stays in the field with the reason above it.
    function confirmRename() {
        if (!canConfirm)
            return
        if (!nameKept)
            files.mediaFileManagerSelectedFileName = nameField.text
        if (files.renameRefusal !== "") {
            renameRefusal = files.renameRefusal
            nameField.forceActiveFocus()
            return
        }
        files.setSelectAllMediaData(false)
        selecting = false
        endRename()
    }

    function cancelRename() {
        files.setSelectAllMediaData(false)
        endRename()
    }

    function endRename() {
        files.mediaFileManagerRenameEnable = false
        renaming = false
        renameRefusal = ""
        Shell.endTyping(nameField)
    }

    // One step back: the rename, the options, the selection, then the screen.
    function back() {
        if (renaming) {
            cancelRename()
        } else if (optionsOpen) {
            optionsOpen = false
        } else if (selecting) {
            files.setSelectAllMediaData(false)
            selecting = false
        } else {
            open(Files.storageScreen)
        }
    }

    function toChannelViews() {
        if (renaming)
            endRename()
        discardChanges()
        open(Shell.channelViews)
    }

    onChannelViewsRequested: toChannelViews()
    onBackRequested: back()
    onConfirmRequested: confirmRename()

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF1Pressed() { page.toChannelViews() }
        function onOnF2Pressed() { page.back() }
        function onOnF4Pressed() {
            if (page.renaming)
                page.confirmRename()
            else
                page.toggleOptions()
        }
    }

    Connections {
        target: page.leaveWhenStickRemoved && typeof usbManager !== "undefined" ? usbManager : null
        ignoreUnknownSignals: true
        function onUsbRemoved() {
            if (page.renaming)
                page.endRename()
            page.open(Files.fileManager)
        }
    }

    // The options soft key, in the key column beside the confirm key's place.
    SoftKey {
        parent: page
        objectName: "optionsKey"
        x: 711
        y: 89 + 310
        visible: page.selecting && !page.renaming
        symbol: "\u22ee"
        label: qsTr("Optionen") + languageUpdateList.emptyString
        onClicked: page.toggleOptions()
    }

    MediaDataDataModel {
        id: model
        list: page.files
    }

    Rectangle {
        id: selectAllRow
        objectName: "selectAllRow"
        x: 7
        width: 696
        height: page.selecting ? 97 : 0
        visible: page.selecting
        color: "white"
        Text {
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Alle Dateien auswählen") + languageUpdateList.emptyString
            font.family: Shell.fontName
            font.bold: true
            font.pixelSize: 28
        }
        CheckMark {
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            checked: Shell.read(page.files, "allMediaDataSelected", false) === true
        }
        MouseArea {
            anchors.fill: parent
            onClicked: page.files.setSelectAllMediaData(!page.files.allMediaDataSelected)
        }
    }

    ListView {
        id: listView
        objectName: "screenshotList"
        x: 7
        y: selectAllRow.height
        width: 696
        height: 391 - y
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: model
        delegate: Rectangle {
            objectName: "screenshotRow" + index
            width: 696
            height: 97
            color: rowArea.pressed ? "#d6d8dc" : "white"
            Text {
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.right: page.selecting ? rowCheck.left : dateText.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: page.selecting ? model.mediaDataName
                                     : model.mediaDataName + "." + model.mediaDataFileTypeQString
                elide: Text.ElideMiddle
                font.family: Shell.fontName
                font.bold: true
                font.pixelSize: 28
            }
            Text {
                id: dateText
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                visible: !page.selecting
                width: visible ? implicitWidth : 0
                text: model.mediaDataDate
                color: "#5d666f"
                font.family: Shell.fontName
                font.pixelSize: 24
            }
            CheckMark {
                id: rowCheck
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                visible: page.selecting
                checked: model.mediaDataSelected
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Shell.border
            }
            MouseArea {
                id: rowArea
                anchors.fill: parent
                enabled: !page.optionsOpen && !page.renaming
                onClicked: {
                    if (page.selecting)
                        model.mediaDataSelected = !model.mediaDataSelected
                    else
                        page.openImage(index)
                }
                // The held entry is the first of the selection.
                onPressAndHold: {
                    if (page.selecting)
                        return
                    page.selecting = true
                    model.mediaDataSelected = true
                }
            }
        }
    }

    // Options over the list: a touch beside them closes them.
    MouseArea {
        anchors.fill: parent
        visible: page.optionsOpen
        onClicked: page.optionsOpen = false
    }
    Rectangle {
        objectName: "optionsList"
        x: 411
        y: 391 - height
        width: 300
        height: 194
        visible: page.optionsOpen
        color: Shell.drawer
        Column {
            Repeater {
                model: [
                    { name: "deleteOption", text: qsTr("Löschen") + languageUpdateList.emptyString, enabled: page.selectedCount !== 0 },
                    { name: "renameOption", text: qsTr("Umbenennen") + languageUpdateList.emptyString, enabled: page.selectedCount === 1 }
                ]
                delegate: Rectangle {
                    objectName: modelData.name
                    width: 300
                    height: 97
                    color: optionArea.pressed && modelData.enabled ? "#38434d" : Shell.drawer
                    Text {
                        x: 20
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.text
                        color: modelData.enabled ? "white" : "#7f8891"
                        font.family: Shell.fontName
                        font.pixelSize: 28
                    }
                    // A touch on an option not offered does nothing; it is not one beside the list.
                    MouseArea {
                        id: optionArea
                        anchors.fill: parent
                        onClicked: {
                            if (modelData.enabled)
                                index === 0 ? page.deleteSelected() : page.startRename()
                        }
                    }
                }
            }
        }
    }

    // The rename field over the title bar, above the on-screen keyboard.
    Rectangle {
        objectName: "renamePanel"
        parent: page
        x: 0
        y: 45
        width: 711
        height: 97
        visible: page.renaming
        color: Shell.background
        Text {
            x: 20
            width: 150
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Neuer Name") + languageUpdateList.emptyString
            elide: Text.ElideRight
            font.family: Shell.fontName
            font.pixelSize: 24
        }
        Rectangle {
            x: 180
            anchors.verticalCenter: parent.verticalCenter
            width: 511
            height: 70
            color: "white"
            border.color: Shell.accent
            border.width: 2
            TextInput {
                id: nameField
                objectName: "nameField"
                anchors.fill: parent
                anchors.margins: 12
                verticalAlignment: TextInput.AlignVCenter
                font.family: Shell.fontName
                font.pixelSize: 28
                // A name longer than a typed one may be is shown whole, to be kept or typed over.
                maximumLength: Math.max(page.longestTypedName, page.keptName.length)
                clip: true
                selectByMouse: true
                // As the other lists' rename: none of / > | : & < " * ? \ (a FAT stick holds
                // no such name, and the picture moves there).
                validator: RegularExpressionValidator { regularExpression: /^[^\/>|:&<"*?\\]+$/ }
                onAccepted: page.confirmRename()
                onTextChanged: page.renameRefusal = ""
            }
        }
    }
    // Why the name cannot be taken, above the rename field: the keyboard covers what is below.
    NameRefusalBar {
        parent: page
        reason: page.typedNameRefusal !== "" ? page.typedNameRefusal : page.renameRefusal
    }
}
