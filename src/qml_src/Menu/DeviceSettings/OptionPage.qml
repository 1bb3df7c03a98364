import QtQuick 2.15
import "../../Components"
import "../../Components/Shell.js" as Shell

// A page of options for one property of a settings object: one full-width row per option, the
// row of the current value highlighted; a tap writes the option and the page stays open.
SettingsPage {
    id: page
    property var target: null
    property string propertyName: ""
    // [label, value] pairs.
    property var options: []
    readonly property var current: Shell.read(target, propertyName, undefined)

    function choose(value) {
        Shell.write(target, propertyName, value)
    }

    rows: Repeater {
        model: page.options
        MenuListRow {
            objectName: "optionRow" + index
            width: 704
            title: modelData[0]
            leads: true
            highlighted: page.current === modelData[1]
            onClicked: page.choose(modelData[1])
        }
    }
}
