import QtQuick 2.15
import QtQuick.VirtualKeyboard.Settings 2.15
import "Shell.js" as Shell

// The on-screen keyboard's layout follows the language, whoever chose it: the language page, the
// service software, a language installed from a stick.
Connections {
    target: typeof languageUpdateList !== "undefined" ? languageUpdateList : null
    ignoreUnknownSignals: true
    function onLanguageChanged() {
        VirtualKeyboardSettings.locale = Shell.keyboardLocale(Shell.read(target, "languageSelectedNameQString", ""))
    }
}
