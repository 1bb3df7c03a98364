import QtQuick 2.15
import "../../Components"
import "../../Components/Shell.js" as Shell
import "FileManager.js" as Files
import "Screenshots"

// The stored files of one kind on one storage (measurements, templates): a tap opens an entry,
// a long press selects; the options delete or rename the selection, and any further options
// the screen adds.
MenuPageFrame {
    id: page

    // The file list of the storage and whether it is the stick's (leaving when the stick goes).
    property var files: null
    property bool usb: false
    // The list model over files, and the names the list and its model publish their state and
    // roles under: selectedCount, allSelected, renameEnable, selectedFileName, selectAll,
    // deleteSelected, nameRole, methodRole, selectedRole.
    property var fileModel: null
    property var names: ({})
    property string listName: "fileList"
    property string rowName: "fileRow"
    // Options before delete and rename: { name, text, enabled }.
    property var extraOptions: []

    // A tap on an entry outside selection mode, and the choice of an extra option.
    signal entryTapped(int index)
    signal extraOptionChosen(string name)

    property bool selecting: false
    property bool optionsOpen: false
    property bool mouseAreaEnabled: false
    readonly property bool renaming: Shell.read(files, names.renameEnable, false) === true
    readonly property int selectedCount: Shell.read(files, names.selectedCount, 0)
    // Why the typed name cannot be taken: Shell.nameRefusal's answer while typing, else the
    // list's answer to the last confirmation ("taken", "failed") until the name is changed.
    property string renameRefusal: ""
    // The entry's name as the rename found it: left as it is, it is no rename, also when it is
    // longer than a typed name may be (a PC's upload).
    property string keptName: ""
    readonly property int longestTypedName: 20
    readonly property bool nameKept: renaming && nameField.text === keptName
    readonly property string typedNameRefusal: !renaming || nameKept ? ""
        : Shell.nameRefusal(nameField.text) !== "" ? Shell.nameRefusal(nameField.text)
        : nameField.text.length > longestTypedName ? "long" : ""
    readonly property bool canConfirm: renaming && typedNameRefusal === ""
    property alias list: listView
    property alias nameField: nameField

    function keyboardEditsName(on) {
        Shell.write(typeof keyboardHandling !== "undefined" ? keyboardHandling : null, "disableCharactersPageEditName", on)
    }

    function selectAll(on) {
        if (files)
            files[names.selectAll](on)
    }

    function discardChanges() {
        selectAll(false)
    }

    function open(source) {
        Shell.navigate(loaderQOV, source)
    }

    function toggleOptions() {
        optionsOpen = !optionsOpen
        mouseAreaEnabled = optionsOpen
    }

    function closeOptions() {
        optionsOpen = false
        mouseAreaEnabled = false
    }

    function chooseExtra(name) {
        closeOptions()
        extraOptionChosen(name)
        selecting = false
    }

    function deleteSelected() {
        if (selectedCount === 0)
            return
        closeOptions()
        files[names.deleteSelected]()
        selecting = false
    }

    function startRename() {
        if (selectedCount !== 1)
            return
        mouseAreaEnabled = false
        files[names.renameEnable] = true
        keptName = files[names.selectedFileName]
        nameField.text = keptName
        renameRefusal = ""
        Shell.beginTyping(nameField)
        closeOptions()
        keyboardEditsName(true)
    }

    // The list renames at once; a name it refuses stays in the field with the reason above it.
    function confirmRename() {
        if (!selecting || !canConfirm)
            return
        const name = nameField.text
        closeOptions()
        if (name !== keptName)
            files[names.selectedFileName] = name
        const refusal = Shell.read(files, "renameRefusal", "")
        if (refusal !== "") {
            renameRefusal = refusal
            nameField.forceActiveFocus()
            return
        }
        selectAll(false)
        selecting = false
        endRename()
    }

    function cancelRename() {
        selectAll(false)
        endRename()
    }

    function endRename() {
        files[names.renameEnable] = false
        keyboardEditsName(false)
        renameRefusal = ""
        Shell.endTyping(nameField)
    }

    function back() {
        if (renaming) {
            cancelRename()
        } else if (selecting) {
            closeOptions()
            selectAll(false)
            selecting = false
            endRename()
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

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF1Pressed() { page.toChannelViews() }
        function onOnF2Pressed() { page.back() }
        function onOnF4Pressed() {
            if (page.selecting && !page.renaming) {
                page.toggleOptions()
            } else if (page.selecting && page.renaming) {
                page.closeOptions()
                page.confirmRename()
            }
        }
    }

    Connections {
        target: page.usb && typeof usbManager !== "undefined" ? usbManager : null
        ignoreUnknownSignals: true
        function onUsbRemoved() {
            if (page.renaming)
                page.endRename()
            page.open(Files.fileManager)
        }
    }

    // A rename is this page's own: one a page left behind (its storage went meanwhile) is over,
    // and one the list ended (its storage went) takes the keyboard down with it.
    Component.onCompleted: {
        if (renaming)
            endRename()
    }
    onRenamingChanged: {
        if (!renaming) {
            keyboardEditsName(false)
            renameRefusal = ""
            Shell.endTyping(nameField)
        }
    }

    // The options key in the key column, where the confirm key stands while renaming.
    SoftKey {
        parent: page
        objectName: "optionsKey"
        x: 711
        y: 89 + 300
        visible: page.selecting && !page.renaming
        color: page.optionsOpen ? "#434d58" : Shell.menuPanel
        symbol: "\u22ee"
        label: qsTr("Optionen") + languageUpdateList.emptyString
        onClicked: page.toggleOptions()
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
            font.pixelSize: 35
        }
        CheckMark {
            objectName: "selectAllCheck"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            checked: Shell.read(page.files, page.names.allSelected, 0) == true
        }
        MouseArea {
            anchors.fill: parent
            enabled: !page.renaming
            onClicked: page.selectAll(!page.files[page.names.allSelected])
        }
    }

    ListView {
        id: listView
        objectName: page.listName
        x: 7
        y: selectAllRow.height + (page.selecting ? 1 : 0)
        width: 696
        height: 391 - y
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: page.fileModel
        delegate: Rectangle {
            objectName: page.rowName + index
            width: 696
            height: 97
            color: rowArea.pressed && !page.selecting ? "#d6d8dc" : "white"
            Text {
                objectName: "nameText"
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.right: methodText.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: model[page.names.nameRole]
                elide: Text.ElideRight
                font.family: Shell.fontName
                font.bold: true
                font.pixelSize: 35
            }
            Text {
                id: methodText
                objectName: "methodText"
                anchors.right: page.selecting ? rowCheck.left : parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignRight
                text: model[page.names.methodRole]
                font.family: Shell.fontName
                font.pixelSize: 35
            }
            CheckMark {
                id: rowCheck
                objectName: "rowCheck" + index
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                visible: page.selecting
                checked: model[page.names.selectedRole]
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -20
                    enabled: page.selecting && !page.renaming
                    onClicked: model[page.names.selectedRole] = !model[page.names.selectedRole]
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: "white"
            }
            MouseArea {
                id: rowArea
                anchors.fill: parent
                z: -1
                enabled: !page.renaming
                onClicked: {
                    if (!page.selecting)
                        page.entryTapped(index)
                }
                // The held entry is the first of the selection.
                onPressAndHold: {
                    if (page.selecting)
                        return
                    page.selecting = true
                    model[page.names.selectedRole] = true
                }
            }
        }
        Rectangle {
            objectName: "scrollBar"
            anchors.right: parent.right
            width: 15
            visible: listView.count > 0 && listView.contentHeight > listView.height
            y: listView.visibleArea.yPosition * listView.height
            height: Math.max(30, listView.visibleArea.heightRatio * listView.height)
            color: "#1f272e"
        }
    }

    // A touch on the list area closes the options.
    MouseArea {
        objectName: "closeOptionsArea"
        anchors.fill: parent
        enabled: page.mouseAreaEnabled
        visible: enabled
        onClicked: page.closeOptions()
    }

    Rectangle {
        objectName: "optionsList"
        x: 711 - width
        y: 391 - height
        width: 145
        height: optionColumn.height + 10
        visible: page.optionsOpen
        color: "#1f272e"
        Column {
            id: optionColumn
            x: 5
            y: 5
            spacing: 5
            Repeater {
                model: page.extraOptions.concat([
                    { name: "deleteOption", text: qsTr("Löschen") + languageUpdateList.emptyString, enabled: page.selectedCount !== 0 },
                    { name: "renameOption", text: qsTr("Umbenennen") + languageUpdateList.emptyString, enabled: page.selectedCount === 1 }
                ])
                delegate: Rectangle {
                    objectName: modelData.name
                    width: 135
                    height: 80
                    color: "#434d58"
                    opacity: modelData.enabled ? 1 : 0.5
                    Text {
                        anchors.centerIn: parent
                        text: modelData.text + languageUpdateList.emptyString
                        color: "white"
                        font.family: Shell.fontName
                        font.pixelSize: 25
                    }
                    // A touch on an option not offered does nothing; it is not one beside the list.
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            if (!modelData.enabled)
                                return
                            if (modelData.name === "deleteOption")
                                page.deleteSelected()
                            else if (modelData.name === "renameOption")
                                page.startRename()
                            else
                                page.chooseExtra(modelData.name)
                        }
                    }
                }
            }
        }
    }

    // The rename field over the title bar; cancel and confirm replace back and options.
    Rectangle {
        parent: page
        objectName: "renamePanel"
        x: 0
        y: 45
        width: 711
        height: 97
        visible: page.renaming
        color: Shell.background
        Rectangle {
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            width: 580
            height: 80
            color: "white"
            TextInput {
                id: nameField
                objectName: "nameField"
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 60
                verticalAlignment: TextInput.AlignVCenter
                font.family: Shell.fontName
                font.pixelSize: 35
                // A name longer than a typed one may be is shown whole, to be kept or typed over.
                maximumLength: Math.max(page.longestTypedName, page.keptName.length)
                clip: true
                selectByMouse: true
                inputMethodHints: Qt.ImhNoPredictiveText
                // Not empty, and none of / > | : & < " * ? \ (names become file names).
                validator: RegularExpressionValidator { regularExpression: /^[^\/>|:&<"*?\\]+$/ }
                onAccepted: page.confirmRename()
                onTextChanged: page.renameRefusal = ""
            }
            Text {
                objectName: "nameCounter"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 6
                text: nameField.text.length + "/" + page.longestTypedName
                color: nameField.text.length > page.longestTypedName && !page.nameKept ? "#d12b43" : "#8c9197"
                font.pixelSize: 20
            }
        }
    }
    // Why the name cannot be taken, above the rename field: the keyboard covers what is below.
    NameRefusalBar {
        parent: page
        reason: page.typedNameRefusal !== "" ? page.typedNameRefusal : page.renameRefusal
    }
    // The cancel key over the back key while renaming, the confirm key dimmed while the name
    // cannot be taken.
    SoftKey {
        parent: page
        objectName: "cancelKey"
        x: 711
        y: 89 + 50
        visible: page.renaming
        symbol: "\u2715"
        onClicked: page.cancelRename()
    }
    SoftKey {
        parent: page
        objectName: "renameConfirmKey"
        x: 711
        y: 89 + 310
        visible: page.renaming
        opacity: page.canConfirm ? 1 : 0.4
        symbol: "\u2713"
        onClicked: page.confirmRename()
    }
}
