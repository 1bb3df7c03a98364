import QtQuick 2.15
import "../../Components"

// A list of options of one data-logger value: the current one is filled, an option the
// configuration does not allow now cannot be tapped; a tap sets the value and goes back.
MethodPage {
    id: page
    // The configuration's property this page sets.
    property string key: ""
    // [value, text, enable flag of the configuration or "", second line]
    property var options: []
    // The enable flags are read once, when the page opens: the configuration does not signal
    // all of them.
    property var allowed: ({})
    // How an option that cannot be had now looks: grey text, a little faded.
    property color disabledTextColor: "#8c9197"
    property real disabledOpacity: 0.7

    function choose(value) {
        if (logger)
            logger[key] = value
        open(backTarget)
    }

    Component.onCompleted: {
        var a = {}
        for (var i = 0; i < options.length; ++i) {
            var flag = options[i][2]
            a[i] = flag === "" || logged(flag, true) === true
        }
        allowed = a
    }

    rows: [
        Repeater {
            model: page.options
            MenuListRow {
                objectName: "option" + modelData[0]
                title: modelData[1]
                subtitle: modelData.length > 3 ? modelData[3] : ""
                leads: false
                enabled: page.allowed[index] === true
                opacity: enabled ? 1 : page.disabledOpacity
                titleColor: enabled ? "black" : page.disabledTextColor
                subtitleColor: enabled ? "#5d666f" : page.disabledTextColor
                highlighted: page.logged(page.key, -1) === modelData[0]
                highlightColor: "#ffc003"
                MouseArea {
                    anchors.fill: parent
                    onClicked: page.choose(modelData[0])
                }
            }
        }
    ]
}
