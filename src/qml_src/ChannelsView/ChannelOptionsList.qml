import QtQuick 2.15
import "../Components/Shell.js" as Shell

// A dark column of buttons beside the soft keys: the options list of a channel view and its
// reset list. Each entry is {text, name, action}; dimmed entries show at half opacity and do
// nothing.
Rectangle {
    id: list
    width: 159
    height: 403
    color: Shell.menuPanel
    property var entries: []
    property var dimmedExcept: null

    signal chosen(string name)

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 12
        spacing: 12
        Repeater {
            model: list.entries
            Rectangle {
                objectName: modelData.name
                width: 135
                height: 88
                color: "#434d58"
                readonly property bool dimmed: list.dimmedExcept !== null && list.dimmedExcept !== modelData.name
                opacity: dimmed ? 0.5 : 1
                Text {
                    anchors.fill: parent
                    anchors.margins: 6
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.WordWrap
                    text: modelData.text
                    color: "white"
                    font.family: Shell.fontName
                    font.pixelSize: 25
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        if (!parent.dimmed)
                            list.chosen(modelData.name)
                    }
                }
            }
        }
    }
}
