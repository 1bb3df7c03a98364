import QtQuick 2.15
import QtQuick.VirtualKeyboard 2.15

// The on-screen keyboard of the main screen: as wide as the screens' work area, it rises from
// the bottom edge while a text field has the focus and covers everything there.
InputPanel {
    id: inputPanel
    x: 0
    width: 711
    y: active ? parent.height - height : parent.height
    z: active ? 100 : 0
    visible: active

    // The keys' proportions of the instrument's keyboard, set once its style has loaded (a
    // binding on the style would depend on properties that announce no change).
    Timer {
        interval: 50
        repeat: true
        running: true
        onTriggered: {
            var style = inputPanel.keyboard ? inputPanel.keyboard.style : null
            if (!style)
                return
            style.keyboardDesignWidth = 1336
            style.keyboardDesignHeight = 600
            running = false
        }
    }
}
