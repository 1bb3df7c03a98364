import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.VirtualKeyboard.Settings 2.15
import "Components/Shell.js" as Shell

Window {
    id: mainWindow
    x: 0
    y: 0
    width: 800
    height: 480
    visible: true
    title: "QOVII"

    readonly property var startUp: typeof startUpManager !== "undefined" ? startUpManager : null
    readonly property string mainScreen: "qrc:/qml_src/BackgroundScreen.qml"
    readonly property var languages: typeof languageUpdateList !== "undefined" ? languageUpdateList : null
    readonly property var power: typeof systemStateManager !== "undefined" ? systemStateManager : null

    // The on-screen keyboard's locale is the selected language's, whoever selected it (the
    // language page, the service software, a language installed from a stick): this is its one
    // writer in the program. Never while the main screen is being built: the keyboard, built in
    // the background, starts its first layout as soon as it has found its layouts, and a new
    // locale then drops that half-built layout while it is still attached, which Qt's layouts
    // do not survive when it is deleted. A language chosen meanwhile is taken once it is built.
    function followLanguage() {
        if (mainScreenLoader.status === Loader.Loading)
            return
        VirtualKeyboardSettings.locale = Shell.keyboardLocale(Shell.read(languages, "languageSelectedNameQString", ""))
    }

    // Starts the main screen's build, once, the keyboard's locale set before.
    function buildMainScreen() {
        if (mainScreenLoader.source != "")
            return
        followLanguage()
        mainScreenLoader.source = mainWindow.mainScreen
    }

    // A text entry begun by the tap that activates the window (on a desktop the first tap after
    // a start, or one coming back from another window) loses its keyboard: the field takes the
    // focus and brings the keyboard up while the window has no focus object for the input
    // method, which hides it again before the activation hands it the field. Once the window is
    // active, a field holding the focus for an entry gets its keyboard, its selection kept.
    onActiveChanged: {
        if (active)
            Qt.callLater(mainWindow.keyboardForTheEntry)
    }
    function keyboardForTheEntry() {
        var field = mainWindow.activeFocusItem
        if (mainWindow.active && field && field.visible && typeof field.inputMethodHints === "number"
                && field.readOnly === false && !Qt.inputMethod.visible)
            Qt.inputMethod.show()
    }

    FontLoader { id: myCustomFont; source: "qrc:/Font_Roboto/RobotoCondensed-Regular.ttf" }
    FontLoader { id: myCustomFontBold; source: "qrc:/Font_Roboto/RobotoCondensed-Bold.ttf" }

    // The main screen is built in the background while the start-up screen ticks (once the
    // pre-GUI objects it binds to exist), and shown in its place when the ticker ends.
    Loader {
        id: mainScreenLoader
        objectName: "mainScreenLoader"
        anchors.fill: parent
        asynchronous: true
        visible: false
        onLoaded: mainWindow.followLanguage()
    }

    Loader {
        id: screenLoader
        objectName: "screenLoader"
        anchors.fill: parent
        source: "qrc:/qml_src/StartUpAndShutDown/StartUpScreen.qml"
    }

    // The backlight is off: the instrument's screen is dark, the twin's window shows it so. Above
    // everything, the pop-up layer of the drawer and the keyboard included; it takes the touches,
    // which the display-off state swallows anyway, until the power key switches it on again.
    Rectangle {
        id: displayDark
        objectName: "displayDark"
        anchors.fill: parent
        z: 2000000
        color: "black"
        visible: Shell.read(mainWindow.power, "displayEnableDisable", false) === true
        MouseArea {
            anchors.fill: parent
            onWheel: wheel.accepted = true
        }
    }

    Connections {
        target: mainWindow.languages
        ignoreUnknownSignals: true
        function onLanguageSelectedNameQStringChanged() {
            mainWindow.followLanguage()
        }
    }

    Connections {
        target: mainWindow.startUp
        ignoreUnknownSignals: true
        function onProgressChanged() {
            mainWindow.buildMainScreen()
        }
        function onLoadMainScreen() {
            // Completes a build still under way at once.
            mainScreenLoader.asynchronous = false
            mainWindow.buildMainScreen()
            mainScreenLoader.visible = true
            screenLoader.source = ""
        }
    }
}
