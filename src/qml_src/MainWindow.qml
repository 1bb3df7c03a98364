import QtQuick 2.15
import QtQuick.Window 2.15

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
    }

    Loader {
        id: screenLoader
        objectName: "screenLoader"
        anchors.fill: parent
        source: "qrc:/qml_src/StartUpAndShutDown/StartUpScreen.qml"
    }

    Connections {
        target: mainWindow.startUp
        ignoreUnknownSignals: true
        function onProgressChanged() {
            if (mainScreenLoader.source == "")
                mainScreenLoader.source = mainWindow.mainScreen
        }
        function onLoadMainScreen() {
            // Completes a build still under way at once.
            mainScreenLoader.asynchronous = false
            if (mainScreenLoader.source == "")
                mainScreenLoader.source = mainWindow.mainScreen
            mainScreenLoader.visible = true
            screenLoader.source = ""
        }
    }
}
