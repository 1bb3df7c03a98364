import QtQuick 2.15
import QtQuick.VirtualKeyboard 2.15
import QtQuick.VirtualKeyboard.Plugins 2.3

// The letter page of the instrument's keyboards. The letters follow the layout chosen in the
// device settings (keyboardHandling.keyboardFormat: 0 QWERTZ, 1 QWERTY, 2 AZERTY; any other
// value QWERTZ, the name the settings show for it); a language adds its own letters at the row
// ends. Plain input: names and numbers need no word prediction (and no dictionary).
KeyboardLayout {
    id: layout
    objectName: "letterKeyboard"
    inputMethod: PlainInputMethod {}
    inputMode: InputEngine.InputMode.Latin
    keyWeight: 160

    // The language's letters after the first and second letter row.
    property var firstRowEnd: []
    property var secondRowEnd: []
    // The letter to offer on a long press, by letter ({"s": "sß"}).
    property var alternatives: ({})

    readonly property int format: typeof keyboardHandling !== "undefined" && keyboardHandling
                                  ? keyboardHandling.keyboardFormat : 0
    readonly property var letterRows: {
        switch (format) {
        case 1: return ["qwertyuiop", "asdfghjkl", "zxcvbnm"]
        case 2: return ["azertyuiop", "qsdfghjklm", "wxcvbn"]
        default: return ["qwertzuiop", "asdfghjkl", "yxcvbnm"]
        }
    }
    // The letters of each row as the keys show them, for the screens and their tests.
    readonly property var rows: [letterRows[0].split("").concat(firstRowEnd),
                                 letterRows[1].split("").concat(secondRowEnd),
                                 letterRows[2].split("")]

    component LetterKey: Key {
        // Qt's key code of a single letter is its upper-case character code.
        key: text.length === 1 && text.toUpperCase().length === 1 ? text.toUpperCase().charCodeAt(0)
                                                                   : Qt.Key_unknown
        alternativeKeys: layout.alternatives[text] !== undefined ? layout.alternatives[text] : ""
    }

    KeyboardRow {
        Repeater {
            model: layout.rows[0]
            LetterKey { text: modelData }
        }
        BackspaceKey {}
    }
    KeyboardRow {
        FillerKey { weight: 56 }
        Repeater {
            model: layout.rows[1]
            LetterKey { text: modelData }
        }
        EnterKey { weight: 283 }
    }
    KeyboardRow {
        keyWeight: 156
        ShiftKey {}
        Repeater {
            model: layout.rows[2]
            LetterKey { text: modelData }
        }
        Key { key: Qt.Key_Comma; text: "," }
        Key { key: Qt.Key_Period; text: "." }
        Key { key: Qt.Key_Minus; text: "-" }
        ShiftKey { weight: 204 }
    }
    KeyboardRow {
        keyWeight: 154
        SymbolModeKey { weight: 217 }
        ChangeLanguageKey { weight: 154 }
        SpaceKey { weight: 864 }
        Key { key: Qt.Key_Apostrophe; text: "'" }
        HideKeyboardKey { weight: 204 }
    }
}
