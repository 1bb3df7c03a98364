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

    FontLoader { id: myCustomFont; source: "qrc:/Font_Roboto/RobotoCondensed-Regular.ttf" }
    FontLoader { id: myCustomFontBold; source: "qrc:/Font_Roboto/RobotoCondensed-Bold.ttf" }

    Loader {
        id: screenLoader
        objectName: "screenLoader"
        anchors.fill: parent
        source: "qrc:/qml_src/StartUpAndShutDown/StartUpScreen.qml"
    }

    Connections {
        target: typeof startUpManager !== "undefined" ? startUpManager : null
        ignoreUnknownSignals: true
        function onLoadMainScreen() {
            screenLoader.source = "qrc:/qml_src/BackgroundScreen.qml"
        }
    }
}
