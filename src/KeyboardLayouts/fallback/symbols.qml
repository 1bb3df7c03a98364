import QtQuick 2.15
import QtQuick.VirtualKeyboard 2.15

// The keyboard's own layout, kept where the program looks for its layouts.
KeyboardLayoutLoader {
    source: "qrc:/QtQuick/VirtualKeyboard/content/layouts/fallback/symbols.qml"
}
