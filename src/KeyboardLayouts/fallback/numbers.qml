import QtQuick 2.15
import QtQuick.Layouts 1.15
import QtQuick.VirtualKeyboard 2.15
import QtQuick.VirtualKeyboard.Plugins 2.3

// Formatted numbers: brackets and operators beside the digit block.
KeyboardLayout {
    objectName: "numberKeyboard"
    inputMethod: PlainInputMethod {}
    inputMode: InputEngine.InputMode.Numeric

    KeyboardRow {
        Layout.fillWidth: false
        Layout.fillHeight: true
        Layout.alignment: Qt.AlignHCenter
        KeyboardColumn {
            Layout.fillWidth: false
            Layout.fillHeight: true
            Layout.preferredWidth: parent.height / 4 * 3
            KeyboardRow {
                Key { key: Qt.Key_ParenLeft; text: "(" }
                Key { key: Qt.Key_ParenRight; text: ")" }
                // The mark the decimal key does not type.
                Key { key: text === "," ? Qt.Key_Comma : Qt.Key_Period; text: digits.otherMark }
            }
            KeyboardRow {
                Key { key: Qt.Key_division; text: "\u00F7" }
                Key { key: Qt.Key_multiply; text: "\u00D7" }
                Key { key: Qt.Key_Plus; text: "+" }
            }
            KeyboardRow {
                Key { key: Qt.Key_AsciiCircum; text: "^" }
                Key { key: Qt.Key_Slash; text: "/" }
                Key { key: Qt.Key_Minus; text: "-" }
            }
            KeyboardRow {
                Key { key: 0x221A; text: "\u221A" }
                Key { key: Qt.Key_Percent; text: "%" }
                Key { key: Qt.Key_Asterisk; text: "*" }
            }
        }
        KeyboardColumn {
            Layout.fillWidth: false
            Layout.fillHeight: true
            Layout.preferredWidth: parent.height / 8
            KeyboardRow {
                FillerKey {}
            }
        }
        DigitColumn {
            id: digits
            Layout.fillWidth: false
            Layout.fillHeight: true
            Layout.preferredWidth: parent.height
        }
    }
}
