import QtQuick 2.15
import qov2.enums 1.0
import "../../Components"
import "../../Components/Shell.js" as Shell
import "CalcPages.js" as Pages

// The six formulas of a calculated channel; choosing one clears its inputs and leads back to
// the configuration.
MenuPageFrame {
    id: page
    title: qsTr("Formel") + languageUpdateList.emptyString
    icon: "\u2211"

    property int calcIndex: 0
    readonly property var calc: typeof calculationChannels !== "undefined" ? calculationChannels : null
    readonly property int current: Shell.read(calc, Pages.key(calcIndex, "Formula"), CalculationChannelEnums.None)

    function discardChanges() {
    }

    function choose(type) {
        if (calc)
            calc[Pages.key(calcIndex, "Formula")] = type
        Shell.navigate(loaderQOV, Pages.configuration(calcIndex))
    }

    onChannelViewsRequested: Shell.navigate(loaderQOV, Shell.channelViews)
    onBackRequested: Shell.navigate(loaderQOV, Pages.configuration(calcIndex))

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF1Pressed() { Shell.navigate(loaderQOV, Shell.channelViews) }
        function onOnF2Pressed() { Shell.navigate(loaderQOV, Pages.configuration(page.calcIndex)) }
    }

    Flickable {
        id: rows
        objectName: "formulaList"
        width: 711
        height: 391
        contentWidth: 711
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            x: 7
            Repeater {
                model: [
                    [CalculationChannelEnums.Subtraction, qsTr("Subtraktion") + languageUpdateList.emptyString, "Ch1 - Ch2"],
                    [CalculationChannelEnums.Addition, qsTr("Addition") + languageUpdateList.emptyString, "Ch1 + Ch2"],
                    [CalculationChannelEnums.PowerOne, qsTr("Leistung") + languageUpdateList.emptyString, "p[kW] = (p*Q)/600"],
                    [CalculationChannelEnums.PowerTwo, qsTr("Leistung") + languageUpdateList.emptyString, "p[kW] = ((p1 - p2)*Q)/600"],
                    [CalculationChannelEnums.Volume, qsTr("Volumen") + languageUpdateList.emptyString, "V = Q*t"],
                    [CalculationChannelEnums.Multiply, qsTr("Multiplizieren") + languageUpdateList.emptyString, "Ch1*x"]
                ]
                MenuListRow {
                    objectName: "formula" + modelData[0]
                    title: modelData[1] + languageUpdateList.emptyString
                    subtitle: modelData[2]
                    value: page.current === modelData[0] ? "\u2713" : ""
                    onClicked: page.choose(modelData[0])
                }
            }
        }
    }
}
