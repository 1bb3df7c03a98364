import QtQuick 2.15
import QtQuick.Layouts 1.15
import QtQuick.VirtualKeyboard 2.15
import QtQuick.VirtualKeyboard.Plugins 2.3

// Digits only: the digit block alone.
KeyboardLayout {
    objectName: "digitKeyboard"
    inputMethod: PlainInputMethod {}
    inputMode: InputEngine.InputMode.Numeric

    DigitColumn {
        Layout.fillWidth: false
        Layout.fillHeight: true
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: height
    }
}
