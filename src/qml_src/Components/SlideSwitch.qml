import QtQuick 2.15
import "Shell.js" as Shell

// On/off switch: a tap toggles it; dragging the knob past the middle switches on, short of the
// middle off.
Item {
    id: control
    width: 100
    height: 48
    property bool checked: false
    signal toggled(bool value)

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: control.checked ? Shell.accent : "#8c96a0"
    }
    Rectangle {
        id: knob
        objectName: "knob"
        y: 4
        width: 40
        height: 40
        radius: 20
        color: "white"
        x: control.checked ? control.width - width - 4 : 4
    }
    MouseArea {
        id: area
        anchors.fill: parent
        drag.target: knob
        drag.axis: Drag.XAxis
        drag.minimumX: 4
        drag.maximumX: control.width - knob.width - 4
        property bool dragged: false
        property real pressX: 0
        onPressed: {
            dragged = false
            pressX = mouse.x
        }
        onPositionChanged: if (drag.active) dragged = true
        onReleased: {
            var swiped = mouse.x - pressX
            if (dragged) {
                var on = knob.x + knob.width / 2 > control.width / 2
                knob.x = Qt.binding(function() { return control.checked ? control.width - knob.width - 4 : 4 })
                if (on !== control.checked)
                    control.toggled(on)
            } else if (Math.abs(swiped) > drag.threshold) {
                // A swipe the knob could not follow (towards the side it is on, or where a
                // surrounding view kept the drag) goes by its direction.
                if ((swiped > 0) !== control.checked)
                    control.toggled(swiped > 0)
            } else {
                control.toggled(!control.checked)
            }
        }
    }
}
