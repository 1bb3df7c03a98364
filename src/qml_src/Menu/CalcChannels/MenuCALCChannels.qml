import QtQuick 2.15
import qov2.enums 1.0
import "../../Components"
import "../../Components/Shell.js" as Shell
import "CalcPages.js" as Pages

// The two calculated channels: name, formula and an on/off switch each; a tap on a row opens
// its configuration.
MenuPageFrame {
    id: page
    title: qsTr("CALC-Kanäle") + languageUpdateList.emptyString
    icon: "\u2211"

    readonly property var calc: typeof calculationChannels !== "undefined" ? calculationChannels : null
    // Read again when a formula changes and when the language does.
    property var descriptions: ["", ""]

    function discardChanges() {
    }

    function readDescriptions() {
        descriptions = [Shell.read(calc, Pages.key(0, "FormulaDescription"), ""),
                        Shell.read(calc, Pages.key(1, "FormulaDescription"), "")]
    }

    function openConfiguration(index) {
        if (!calc)
            return
        calc.setSelectedCalculationChannel(index)
        Shell.navigate(loaderQOV, Pages.configuration(index))
    }

    // The switch shows the opposite state next: write the opposite of what the CALC has now.
    function toggle(index) {
        if (!calc)
            return
        var name = Pages.key(index, "Enable")
        calc[name] = !calc[name]
    }

    Component.onCompleted: readDescriptions()
    onChannelViewsRequested: Shell.navigate(loaderQOV, Shell.channelViews)
    onBackRequested: Shell.navigate(loaderQOV, Shell.mainMenu)

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF1Pressed() { Shell.navigate(loaderQOV, Shell.channelViews) }
        function onOnF2Pressed() { Shell.navigate(loaderQOV, Shell.mainMenu) }
    }
    Connections {
        target: page.calc
        function onCalculationChannel1FormulaChanged() { page.readDescriptions() }
        function onCalculationChannel2FormulaChanged() { page.readDescriptions() }
        function onFormulaDescriptionsChanged() { page.readDescriptions() }
    }

    Column {
        x: 7
        Repeater {
            model: 2
            MenuListRow {
                id: row
                objectName: "calcRow" + (index + 1)
                readonly property bool on: Shell.read(page.calc, Pages.key(index, "Enable"), false) === true
                title: "" + Shell.read(page.calc, Pages.key(index, "Name"), "")
                subtitle: page.descriptions[index] + "   " + Shell.read(page.calc, Pages.key(index, "FormulaString"), "")
                leads: true
                onClicked: page.openConfiguration(index)

                SlideSwitch {
                    objectName: "calcSwitch" + (index + 1)
                    anchors.right: parent.right
                    anchors.rightMargin: 60
                    anchors.verticalCenter: parent.verticalCenter
                    checked: row.on
                    onToggled: page.toggle(index)
                }
            }
        }
    }
}
