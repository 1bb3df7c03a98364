// Switches the running program's language back and forth around the on-screen keyboard: while
// it is hidden, rising, shown (letters and numbers) and going down, each time as the language
// page and the service software do (the language object's selection). Each step waits until the
// keyboard shows the chosen language ("keyboard STATE LANGUAGE LOCALE"); a step that waits in
// vain reports "failed STEP".
import QtQuick 2.15
import QtQuick.VirtualKeyboard.Settings 2.15
import "qrc:/qml_src/Components/Shell.js" as Shell

QtObject {
    id: driver
    property var panel: null
    property var field: null
    property var numbers: null
    property int step: 0
    property var until: null
    property string report: ""
    property double started: 0

    // The language object's own selection, as the language page's tap and the service
    // software's write make it: the keyboard has to follow by itself.
    function choose(name) {
        for (var i = 0; languageUpdateList.languageSelectedNameQString !== name && i < 10; ++i)
            languageUpdateList.selectLanguage(i)
    }
    function other(name) { return name === "Deutsch" ? "English" : "Deutsch" }
    function up() { return panel.active && panel.height > 0 }
    // The letter keyboard is up with the letters of that language (the umlauts for German).
    function letters(name) {
        var keys = testHook.item("letterKeyboard")
        if (!up() || !keys || !keys.visible)
            return false
        var text = keys.rows[0].join("") + keys.rows[1].join("")
        return (text.indexOf("\u00fc") >= 0) === (name === "Deutsch")
    }
    // The number keyboard is up with the decimal key of that language.
    function digits(name) {
        var key = testHook.item("decimalKey")
        return up() && key !== null && key.visible && key.text === (name === "Deutsch" ? "," : ".")
    }
    function localeOf(name) { return VirtualKeyboardSettings.locale === Shell.keyboardLocale(name) }

    // Each state: what brings it about (with the switch to the language given), and when it holds.
    function cycle(name) {
        return [
            ["hidden", name, function() { choose(name) },
             function() { return !panel.active && localeOf(name) }],
            ["rising", other(name), function() { field.forceActiveFocus(); choose(other(name)) },
             function() { return letters(other(name)) }],
            ["shown", name, function() { choose(name) },
             function() { return letters(name) }],
            ["numbers", other(name), function() { numbers.forceActiveFocus(); choose(other(name)) },
             function() { return digits(other(name)) }],
            ["falling", name, function() { numbers.focus = false; Qt.inputMethod.hide(); choose(name) },
             function() { return !panel.active && localeOf(name) }]
        ]
    }
    property var steps: []

    function next() {
        if (step >= steps.length) {
            timer.running = false
            testHook.trace("done")
            return
        }
        var s = steps[step++]
        report = s[0] + " " + s[1]
        until = s[3]
        started = Date.now()
        s[2]()
    }

    property Timer timer: Timer {
        interval: 20
        repeat: true
        running: true
        onTriggered: {
            if (driver.panel === null) {
                var loader = testHook.item("loaderQOV")
                driver.panel = testHook.item("inputPanel")
                var make = "import QtQuick 2.15; TextInput { width: 600; height: 50; font.pixelSize: 30; "
                driver.field = Qt.createQmlObject(make + "x: 20; y: 100 }", loader.parent)
                driver.numbers = Qt.createQmlObject(make + "x: 20; y: 40; inputMethodHints: Qt.ImhFormattedNumbersOnly }",
                                                    loader.parent)
                driver.steps = driver.cycle("Deutsch").concat(driver.cycle("English"))
                driver.next()
                return
            }
            if (driver.until()) {
                testHook.trace("keyboard " + driver.report + " " + VirtualKeyboardSettings.locale)
                driver.next()
            } else if (Date.now() - driver.started > 60000) {
                running = false
                testHook.trace("failed " + driver.report)
            }
        }
    }
}
