import QtQuick 2.15
import QtQuick.Layouts 1.15
import QtQuick.VirtualKeyboard 2.15

// The digit block of the number pads: the digits, backspace, blank, hide, enter and the decimal
// key. The decimal key types the decimal mark of the program's language (the keyboard's own
// locale may name another one, and the default locale is the system's); numbers typed with it
// read as the screens show them.
KeyboardColumn {
    id: column
    readonly property string mark: typeof languageUpdateList !== "undefined" && languageUpdateList
                                   && languageUpdateList.decimalMark !== "" ? languageUpdateList.decimalMark : "."
    // The mark that is not this language's (the number pad offers it among its symbols).
    readonly property string otherMark: mark === "," ? "." : ","

    KeyboardRow {
        Key { key: Qt.Key_7; text: "7" }
        Key { key: Qt.Key_8; text: "8" }
        Key { key: Qt.Key_9; text: "9" }
        BackspaceKey {}
    }
    KeyboardRow {
        Key { key: Qt.Key_4; text: "4" }
        Key { key: Qt.Key_5; text: "5" }
        Key { key: Qt.Key_6; text: "6" }
        Key {
            key: Qt.Key_Space
            text: " "
            displayText: "\u2423"
            repeat: true
            showPreview: false
        }
    }
    KeyboardRow {
        Key { key: Qt.Key_1; text: "1" }
        Key { key: Qt.Key_2; text: "2" }
        Key { key: Qt.Key_3; text: "3" }
        HideKeyboardKey {}
    }
    KeyboardRow {
        ChangeLanguageKey { customLayoutsOnly: true }
        Key { key: Qt.Key_0; text: "0" }
        Key {
            objectName: "decimalKey"
            key: column.mark === "," ? Qt.Key_Comma : Qt.Key_Period
            text: column.mark
        }
        EnterKey {}
    }
}
