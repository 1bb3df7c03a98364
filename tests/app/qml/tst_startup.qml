import QtQuick 2.15
import QtTest 1.2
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
    }
}
