import QtQuick 2.15
import qov2.enums 1.0
import "../../Components"
import "../../Components/Shell.js" as Shell

// Rising or falling edge; a tap sets it and the page stays.
MethodPage {
    id: page
    objectName: "triggerSlopePage"
    title: qsTr("Trigger-Flanke") + languageUpdateList.emptyString
    backTarget: screen("DataloggerTriggerConfiguration")

    rows: [
        Repeater {
            model: [[MeasurementEnums.RISING_EDGE, qsTr("Steigend") + languageUpdateList.emptyString],
                    [MeasurementEnums.FALLING_EDGE, qsTr("Fallend") + languageUpdateList.emptyString]]
            MenuListRow {
                objectName: "slope" + modelData[0]
                title: modelData[1]
                leads: false
                highlighted: page.logged("triggerSlope", -1) === modelData[0]
                MouseArea {
                    anchors.fill: parent
                    onClicked: Shell.write(page.logger, "triggerSlope", modelData[0])
                }
            }
        }
    ]
}
