import QtQuick 2.15
import qov2.enums 1.0
import "../../Components"
import "../../Components/Shell.js" as Shell

// The trigger: its input channel, its level (edited here, within the channel's range) and its
// slope. Level and slope wait for a chosen channel.
MethodPage {
    id: page
    objectName: "triggerConfigurationPage"
    title: qsTr("Trigger") + languageUpdateList.emptyString
    backTarget: screen("DataloggerConfiguration")
    readonly property bool channelChosen: logged("triggerChSelected", false) === true

    function levelText() {
        return "" + logged("triggerLevelText", "")
    }
    // The logger keeps the level with a comma; the screen shows and edits it with the language's
    // mark (the logger reads either).
    function shownLevel() {
        return Shell.commaNumber(levelText(), languageUpdateList.decimalMark)
    }
    function editLevel() {
        if (!channelChosen)
            return
        edit(function() { return qsTr("Trigger-Level") + languageUpdateList.emptyString }, shownLevel(), 20, true, levelValidator,
             function(text) {
                 // Out of range: the configuration shows (and logs) why, the editor stays.
                 if (!logger || logger.checkTriggerLevelValue(text) !== true)
                     return false
                 logger.triggerLevelText = text
                 return true
             })
    }

    RegExpValidator {
        id: levelValidator
        regExp: page.logged("decimalPlacesRegExpr", /.*/)
    }

    rows: [
        MenuListRow {
            objectName: "triggerInputRow"
            visible: !page.editing
            enabled: !page.editing
            title: qsTr("Triggereingang") + languageUpdateList.emptyString
            value: "" + page.logged("triggerInformation", "")
            onClicked: page.open(page.screen("DataloggerTriggerSetTriggerInput"))
        },
        MenuListRow {
            objectName: "triggerLevelRow"
            title: qsTr("Trigger-Level") + languageUpdateList.emptyString
            leads: false
            Rectangle {
                objectName: "levelBox"
                anchors.right: parent.right
                anchors.rightMargin: 90
                anchors.verticalCenter: parent.verticalCenter
                width: 260
                height: 60
                color: "white"
                border.color: page.channelChosen ? Shell.border : "#e0e2e5"
                Text {
                    objectName: "levelText"
                    anchors.fill: parent
                    anchors.margins: 10
                    verticalAlignment: Text.AlignVCenter
                    horizontalAlignment: Text.AlignRight
                    text: page.shownLevel()
                    color: page.channelChosen ? "black" : "#8c9197"
                    font.family: Shell.fontName
                    font.pixelSize: 26
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: page.editLevel()
                }
            }
            Text {
                objectName: "levelUnit"
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                width: 60
                text: "" + page.logged("triggerUnit", "")
                elide: Text.ElideRight
                font.family: Shell.fontName
                font.pixelSize: 24
            }
        },
        MenuListRow {
            objectName: "triggerSlopeRow"
            enabled: page.channelChosen
            title: qsTr("Trigger-Flanke") + languageUpdateList.emptyString
            value: page.logged("triggerSlope", MeasurementEnums.RISING_EDGE) === MeasurementEnums.RISING_EDGE
                   ? qsTr("Steigend") + languageUpdateList.emptyString : qsTr("Fallen") + languageUpdateList.emptyString
            onClicked: page.open(page.screen("DataloggerTriggerSetTriggerSlope"))
        }
    ]
}
