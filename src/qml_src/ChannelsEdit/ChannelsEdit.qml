import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQml.Models 2.2
import qov2.qmlcomponents 1.0
import "../Components"
import "../Components/Shell.js" as Shell

// The channel edit page: description, colour, position and active state of every channel,
// edited on the model's own copy of the rows and applied all at once with F4 or the confirm key.
Item {
    id: page
    objectName: "channelsEditPage"
    width: 800
    height: 480

    property bool selectChannelColor: false
    readonly property bool nameEditing: editModel.channelDescriptionEditEnable
    readonly property bool positionEditing: editModel.channelIndexPositionEnable
    readonly property var palette: ["#d0cece", "#b4c7e7", "#2f5597", "#0d0d0d",
                                    "#ffe699", "#f3b183", "#7030a0", "#00b050",
                                    "#ffc003", "#538235", "#767171", "#843d0a",
                                    "#806001", "#feff00", "#ff0000", "#385723"]
    property alias model: editModel

    function discardChanges() {
        editModel.selectedChannel = -1
    }
    function leave() {
        editModel.selectedChannel = -1
        Qt.inputMethod.hide()
        Shell.navigate(loaderQOV, Shell.channelViews)
    }
    function closeColourChoice() {
        selectChannelColor = false
        editModel.selectedChannel = -1
        editModel.channelColorEdit = false
    }
    function closeNameEditor() {
        editModel.selectedChannel = -1
        editModel.channelDescriptionEditEnable = false
        Qt.inputMethod.hide()
    }
    function closePositionEditor() {
        editModel.channelIndexPositionEnable = false
        editModel.selectedChannel = -1
        Qt.inputMethod.hide()
    }
    function back() {
        if (selectChannelColor)
            closeColourChoice()
        else if (nameEditing)
            closeNameEditor()
        else if (positionEditing)
            closePositionEditor()
        else
            leave()
    }
    function confirm() {
        if (selectChannelColor)
            return
        if (nameEditing) {
            editModel.selectedChannelDescriptorAndPosition = nameField.text
            closeNameEditor()
        } else if (positionEditing) {
            editModel.selectedChannelDescriptorAndPosition = positionField.text
            closePositionEditor()
        } else {
            editModel.confirmChanges()
            leave()
        }
    }
    function openColourChoice(row) {
        editModel.channelColorEdit = true
        editModel.selectedChannel = row
        selectChannelColor = true
    }
    function openNameEditor(row) {
        editModel.channelDescriptionEditEnable = true
        editModel.selectedChannel = row
        editModel.updateChannelDescriptor()
        nameField.text = editModel.selectedChannelDescriptorAndPosition
        nameField.forceActiveFocus()
        nameField.selectAll()
    }
    function openPositionEditor(row) {
        editModel.selectedChannel = row
        editModel.channelIndexPositionEnable = true
        positionField.text = editModel.selectedChannelDescriptorAndPosition
        positionField.forceActiveFocus()
        positionField.selectAll()
    }

    ChannelsEditDataModel {
        id: editModel
        list: typeof channelsManager !== "undefined" ? channelsManager : null
    }

    Rectangle {
        x: 0
        y: 89
        width: 800
        height: 391
        color: Shell.background
    }

    // Header of the row list.
    Rectangle {
        objectName: "headerRow"
        x: 0
        y: 45
        width: 711
        height: 44
        visible: !page.selectChannelColor && !page.nameEditing && !page.positionEditing
        color: "#cfd4d9"
        Repeater {
            model: [[10, qsTr("Col./Ch.") + languageUpdateList.emptyString], [130, qsTr("Name") + languageUpdateList.emptyString], [370, qsTr("Messbereich") + languageUpdateList.emptyString], [540, qsTr("Pos.") + languageUpdateList.emptyString], [610, qsTr("I/O") + languageUpdateList.emptyString]]
            Text {
                x: modelData[0]
                anchors.verticalCenter: parent.verticalCenter
                text: modelData[1] + languageUpdateList.emptyString
                color: "#797e83"
                font.family: Shell.fontName
                font.pixelSize: 25
            }
        }
    }

    // Rows: drag to reorder after a press and hold.
    DelegateModel {
        id: visualModel
        model: editModel
        delegate: MouseArea {
            id: dragArea
            objectName: "channelRow" + index
            width: 696
            height: 99
            property bool held: false
            readonly property int visualIndex: DelegateModel.itemsIndex
            drag.target: held ? content : undefined
            drag.axis: Drag.YAxis
            onPressAndHold: {
                held = true
                editModel.dragStartIndexSet(visualIndex)
            }
            onReleased: {
                if (!held)
                    return
                held = false
                editModel.dragStopIndexSet(visualIndex)
            }

            Rectangle {
                id: content
                width: 696
                height: 97
                color: dragArea.held ? "#f4f5f6" : "white"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.verticalCenter: dragArea.held ? undefined : parent.verticalCenter
                Drag.active: dragArea.held
                Drag.source: dragArea
                Drag.hotSpot.x: width / 2
                Drag.hotSpot.y: height / 2
                states: State {
                    when: dragArea.held
                    ParentChange { target: content; parent: rowList }
                    AnchorChanges { target: content; anchors.horizontalCenter: undefined; anchors.verticalCenter: undefined }
                }

                Rectangle {
                    objectName: "colourBox"
                    x: 8
                    y: 8
                    width: 100
                    height: 80
                    color: model.color
                    border.color: "#797e83"
                    border.width: 1
                    Text {
                        objectName: "colourBoxName"
                        anchors.centerIn: parent
                        text: model.name
                        color: model.textColor
                        font.family: Shell.fontName
                        font.bold: true
                        font.pixelSize: 22
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: page.openColourChoice(dragArea.visualIndex)
                    }
                }
                Rectangle {
                    objectName: "descriptionBox"
                    x: 118
                    y: 18
                    width: 230
                    height: 60
                    color: "white"
                    border.color: "#cfd4d9"
                    Text {
                        objectName: "descriptionText"
                        anchors.fill: parent
                        anchors.margins: 8
                        verticalAlignment: Text.AlignVCenter
                        text: model.description
                        elide: Text.ElideMiddle
                        font.family: Shell.fontName
                        font.pixelSize: 25
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: page.openNameEditor(dragArea.visualIndex)
                    }
                }
                Text {
                    objectName: "rangeText"
                    x: 360
                    width: 170
                    anchors.verticalCenter: parent.verticalCenter
                    text: model.minRange + " ... \n" + model.maxRange + " " + model.unit
                    color: "#434d58"
                    font.family: Shell.fontName
                    font.pixelSize: 22
                }
                Rectangle {
                    objectName: "positionBox"
                    x: 535
                    y: 18
                    width: 50
                    height: 60
                    color: "white"
                    border.color: "#cfd4d9"
                    Text {
                        anchors.centerIn: parent
                        text: dragArea.visualIndex
                        font.family: Shell.fontName
                        font.pixelSize: 25
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: page.openPositionEditor(dragArea.visualIndex)
                    }
                }
                Rectangle {
                    objectName: "ioBox"
                    x: 592
                    y: 8
                    width: 100
                    height: 80
                    color: model.activeIO ? Shell.accent : "white"
                    border.color: "#797e83"
                    Text {
                        anchors.centerIn: parent
                        visible: model.activeIO
                        text: "\u2713"
                        color: "black"
                        font.pixelSize: 50
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: model.activeIO = !model.activeIO
                    }
                }
            }
            DropArea {
                anchors.fill: parent
                onEntered: visualModel.items.move(drag.source.visualIndex, dragArea.visualIndex)
            }
        }
    }

    ListView {
        id: rowList
        objectName: "rowList"
        x: 7
        y: 89
        width: 704
        height: 391
        visible: !page.selectChannelColor
        clip: true
        model: visualModel
        boundsBehavior: Flickable.StopAtBounds
        moveDisplaced: Transition { NumberAnimation { properties: "y"; duration: 100 } }
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
    }

    // Name editor over the header.
    Rectangle {
        objectName: "nameEditor"
        x: 0
        y: 45
        width: 711
        height: 97
        visible: page.nameEditing
        color: Shell.background
        Rectangle {
            x: 8
            y: 8
            width: 100
            height: 80
            color: editModel.selectedChannelColor
            border.color: "#797e83"
            Text {
                anchors.centerIn: parent
                text: editModel.selectedChannelName
                color: editModel.selectedChannelTextColor
                font.family: Shell.fontName
                font.bold: true
                font.pixelSize: 22
            }
        }
        Rectangle {
            x: 118
            y: 12
            width: 470
            height: 73
            color: "white"
            border.color: Shell.border
            TextField {
                id: nameField
                objectName: "nameField"
                anchors.fill: parent
                anchors.margins: 4
                maximumLength: 16
                inputMethodHints: Qt.ImhNoPredictiveText
                selectionColor: "#02ffff"
                font.family: Shell.fontName
                font.pixelSize: 28
                background: null
                onAccepted: page.confirm()
            }
        }
        Text {
            objectName: "nameCounter"
            x: 600
            anchors.verticalCenter: parent.verticalCenter
            text: nameField.length + "/16"
            color: "#8c9197"
            font.family: Shell.fontName
            font.pixelSize: 28
        }
    }

    // Position editor over the header.
    Rectangle {
        objectName: "positionEditor"
        x: 0
        y: 45
        width: 711
        height: 97
        visible: page.positionEditing
        color: Shell.background
        Column {
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            Text { text: "Position"; font.family: Shell.fontName; font.bold: true; font.pixelSize: 28 }
            Text { text: "Channel Position"; color: "#8c9197"; font.family: Shell.fontName; font.pixelSize: 22 }
        }
        Rectangle {
            x: 300
            y: 12
            width: 300
            height: 73
            color: "white"
            border.color: Shell.border
            TextField {
                id: positionField
                objectName: "positionField"
                anchors.fill: parent
                anchors.margins: 4
                validator: RegularExpressionValidator { regularExpression: /^[0-9\/]+$/ }
                inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
                font.family: Shell.fontName
                font.pixelSize: 28
                background: null
                onAccepted: page.confirm()
            }
        }
    }

    // Colour choice.
    Item {
        objectName: "colourChoice"
        anchors.fill: parent
        visible: page.selectChannelColor
        Rectangle {
            x: 0
            y: 45
            width: 711
            height: 44
            color: "#1f272e"
            Text {
                x: 15
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Kanalfarbe auswählen") + languageUpdateList.emptyString
                color: "white"
                font.family: Shell.fontName
                font.bold: true
                font.pixelSize: 26
            }
        }
        ListView {
            objectName: "colourChannelList"
            x: 10
            y: 99
            width: 150
            height: 371
            spacing: 8
            clip: true
            model: editModel
            delegate: Rectangle {
                objectName: "colourChannel" + index
                width: 150
                height: 89
                readonly property bool chosen: index === editModel.selectedChannel
                color: chosen ? "transparent" : (model.color || "transparent")
                border.color: model.color || "transparent"
                border.width: chosen ? 2 : 0
                Text {
                    anchors.centerIn: parent
                    text: model.shortName
                    color: parent.chosen ? "black" : (model.textColor || "black")
                    font.family: Shell.fontName
                    font.bold: true
                    font.pixelSize: 30
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: editModel.selectedChannel = index
                }
            }
        }
        Grid {
            x: 180
            y: 99
            columns: 4
            spacing: 10
            Repeater {
                model: page.palette
                Rectangle {
                    objectName: "colour" + index
                    width: 125
                    height: 89
                    color: modelData
                    border.color: "#797e83"
                    Text {
                        anchors.centerIn: parent
                        visible: modelData === editModel.selectedChannelColor
                        text: "\u2713"
                        color: "black"
                        style: Text.Outline
                        styleColor: "white"
                        font.pixelSize: 50
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: editModel.selectedChannelColor = modelData
                    }
                }
            }
        }
    }

    // The yellow key back to the channel views.
    Rectangle {
        objectName: "channelViewsKey"
        x: 711
        y: 0
        width: 89
        height: 89
        color: "#ffb81c"
        Text {
            anchors.centerIn: parent
            text: "\u21a9"
            color: "white"
            font.pixelSize: 44
        }
        MouseArea {
            anchors.fill: parent
            onClicked: page.leave()
        }
    }

    Rectangle {
        x: 711
        y: 89
        width: 89
        height: 391
        color: Shell.menuPanel
        SoftKey {
            objectName: "backKey"
            y: 50
            symbol: page.selectChannelColor ? "\u2190" : "\u2715"
            onClicked: page.back()
        }
        SoftKey {
            objectName: "screenshotKey"
            y: 180
            symbol: "\u25a3"
            onClicked: Shell.call(typeof screenShot !== "undefined" ? screenShot : null, "createScreenshot")
        }
        SoftKey {
            objectName: "confirmKey"
            y: 310
            visible: !page.selectChannelColor
            symbol: "\u2713"
            onClicked: page.confirm()
        }
    }

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF1Pressed() { page.leave() }
        function onOnF2Pressed() { page.back() }
        function onOnF4Pressed() { page.confirm() }
    }
}
