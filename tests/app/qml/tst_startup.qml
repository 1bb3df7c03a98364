import QtQuick 2.15
import QtTest 1.2
import QtQuick.VirtualKeyboard.Settings 2.15
import "find.js" as Find

Item {
    id: root
    width: 800
    height: 480

    Loader {
        id: screen
        anchors.fill: parent
        source: "qrc:/qml_src/StartUpAndShutDown/StartUpScreen.qml"
    }

    // The main window as the program loads it, with the start-up ticker's signals in hand.
    Component {
        id: mainWindowComponent
        Loader { source: "qrc:/qml_src/MainWindow.qml" }
    }

    TestCase {
        name: "StartUp"
        when: windowShown

        function findNamed(item, name) { return Find.named(item, name) }

        function test_progressAndDeviceData() {
            startUpManager.progress = 0.4
            compare(findNamed(screen.item, "progressFill").width, 0.4 * 486)
            compare(findNamed(screen.item, "progressLabel").text, "Hochfahren")
            var frame = findNamed(screen.item, "progressFrame")
            compare(frame.x, (800 - 500) / 2 - 15)
            compare(frame.y, (480 - 55) / 2 + 150)
            verify(shellTest.grab(root, "startup-screen"))
            startUpManager.progress = 1.1
            compare(findNamed(screen.item, "progressFill").width, 486)
            var texts = []
            var column = screen.item.children[0]
            for (var i = 0; i < column.children.length; ++i)
                if (column.children[i].text !== undefined)
                    texts.push(column.children[i].text)
            compare(texts, ["SN: 21040815", "HW: B2", "FW: 25.21.00", "Last Calib: 03.02.2026"])
        }

        function mainWindow() {
            var holder = createTemporaryObject(mainWindowComponent, root)
            verify(holder.item !== null, "no main window")
            var content = holder.item.contentItem
            return { window: holder.item, main: findNamed(content, "mainScreenLoader"),
                     startUp: findNamed(content, "screenLoader") }
        }

        // The main screen is built while the start-up screen ticks, hidden, and only shown in
        // its place at the end of the ticker: nothing is left to build then.
        function test_mainScreenBuiltWhileTicking() {
            var w = mainWindow()
            compare(w.main.status, Loader.Null)
            startUpManager.progress += 0.1
            tryVerify(function() { return w.main.status === Loader.Ready }, 30000)
            verify(!w.main.visible)
            compare(w.startUp.source.toString(), "qrc:/qml_src/StartUpAndShutDown/StartUpScreen.qml")
            verify(findNamed(w.main.item, "statusBar") !== null)
            startUpManager.loadMainScreen()
            verify(w.main.visible)
            compare(w.startUp.status, Loader.Null)
            // Further ticks (or the shut-down's own screens) leave the main screen as it is.
            var built = w.main.item
            startUpManager.progress += 0.1
            compare(w.main.item, built)
        }

        // The keyboard has the language's locale before the main screen's build starts in the
        // background: a locale set later makes the keyboard drop a layout it may still be
        // building.
        function test_keyboardLocaleSetBeforeTheBuild() {
            VirtualKeyboardSettings.locale = "en_GB"
            languageUpdateList.languageSelectedNameQString = "Deutsch"
            var w = mainWindow()
            compare(w.main.status, Loader.Null)
            var seen = ""
            // The loader announces its new source only once the file is read (at once or later),
            // its loading state at once.
            var watch = function() { if (seen === "") seen = VirtualKeyboardSettings.locale }
            w.main.sourceChanged.connect(watch)
            w.main.statusChanged.connect(watch)
            startUpManager.progress += 0.1
            compare(w.main.status, Loader.Loading)
            tryVerify(function() { return w.main.status === Loader.Ready }, 30000)
            w.main.sourceChanged.disconnect(watch)
            w.main.statusChanged.disconnect(watch)
            compare(seen, "de_DE")
            compare(VirtualKeyboardSettings.locale, "de_DE")
            VirtualKeyboardSettings.locale = "en_GB"
        }

        // The end of the ticker shows a complete main screen at once, also when its build has
        // not begun or not finished yet.
        function test_mainScreenCompletedOnTheLastTick_data() {
            return [{tag: "not begun", progress: false}, {tag: "under way", progress: true}]
        }
        function test_mainScreenCompletedOnTheLastTick(data) {
            var w = mainWindow()
            if (data.progress)
                startUpManager.progress += 0.1
            startUpManager.loadMainScreen()
            compare(w.main.status, Loader.Ready)
            verify(w.main.visible)
            verify(findNamed(w.main.item, "statusBar") !== null)
            compare(w.startUp.status, Loader.Null)
        }

        // The keyboard takes the layout of a language selected anywhere, not only on the
        // language page: here the language object's name changes, as the service software's
        // selection changes it. A selection while the main screen is being built is held back
        // until the build has ended.
        function test_keyboardFollowsEveryLanguageChange() {
            VirtualKeyboardSettings.locale = "en_GB"
            languageUpdateList.languageSelectedNameQString = "English"
            var w = mainWindow()
            languageUpdateList.languageSelectedNameQString = "Francais"
            compare(VirtualKeyboardSettings.locale, "fr_FR")
            startUpManager.progress += 0.1
            compare(w.main.status, Loader.Loading)
            languageUpdateList.languageSelectedNameQString = "Deutsch"
            compare(VirtualKeyboardSettings.locale, "fr_FR")
            tryVerify(function() { return w.main.status === Loader.Ready }, 30000)
            compare(VirtualKeyboardSettings.locale, "de_DE")
            languageUpdateList.languageSelectedNameQString = "Chinese"
            compare(VirtualKeyboardSettings.locale, "zh_CN")
            languageUpdateList.languageSelectedNameQString = "Deutsch"
            VirtualKeyboardSettings.locale = "en_GB"
        }
    }
}
