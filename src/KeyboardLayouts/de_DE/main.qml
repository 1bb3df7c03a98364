import QtQuick 2.15
import QtQuick.VirtualKeyboard 2.15
import QtQuick.VirtualKeyboard.Plugins 2.3

// The keyboard's own layout, kept where the program looks for its layouts. Plain input: names
// and numbers need no word prediction (and no dictionary).
KeyboardLayoutLoader {
    inputMethod: PlainInputMethod {}
    source: "qrc:/QtQuick/VirtualKeyboard/content/layouts/de_DE/main.qml"
}
