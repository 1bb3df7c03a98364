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
        source: "qrc:/qml_src/BackgroundScreen.qml"
    }

    TestCase {
        name: "TouchAndDisplayTest"
        when: windowShown

        property var main: screen.item

        function findNamed(item, name) { return Find.named(item, name) }

        function init() {
            touchDisplayTest.touchTestEnabled = false
            touchDisplayTest.displayTestEnable = false
        }

        function test_touchingFiveTargetsPasses() {
            touchDisplayTest.touchTestEnabled = true
            var layer = findNamed(main, "touchTestLayer")
            verify(layer.visible)
            verify(shellTest.grab(root, "touch-test"))
            var order = [5, 1, 4, 2, 3]
            var corners = { 1: [40, 40], 2: [760, 40], 3: [40, 440], 4: [760, 440], 5: [400, 240] }
            for (var i = 0; i < order.length; ++i) {
                var target = findNamed(layer, "touchTarget" + order[i])
                compare(String(target.color), "#ff8c00")
                compare(shellTest.touchTestPassed(), false)
                mouseClick(root, corners[order[i]][0], corners[order[i]][1])
                compare(touchDisplayTest["rectangle" + order[i]], true)
                compare(String(target.color), "#2dc674")
            }
            compare(shellTest.touchTestPassed(), true)
            verify(shellTest.grab(root, "touch-test-passed"))
            // Switching it off clears the targets.
            touchDisplayTest.touchTestEnabled = false
            verify(!layer.visible)
            compare(touchDisplayTest.rectangle1, false)
            compare(shellTest.touchTestPassed(), false)
        }

        function test_displayPatterns_data() {
            return [
                { tag: "black", pattern: 0, colour: "#000000", picture: false },
                { tag: "white", pattern: 1, colour: "#ffffff", picture: false },
                { tag: "red", pattern: 2, colour: "#ff0000", picture: false },
                { tag: "green", pattern: 3, colour: "#00ff00", picture: false },
                { tag: "blue", pattern: 4, colour: "#0000ff", picture: false },
                { tag: "picture 1", pattern: 5, colour: "#000000", picture: true },
                { tag: "picture 2", pattern: 6, colour: "#000000", picture: true },
                { tag: "unknown", pattern: 7, colour: "#000000", picture: false }
            ]
        }

        function test_displayPatterns(data) {
            touchDisplayTest.displayTestEnable = true
            touchDisplayTest.displayTestStatus = data.pattern
            var layer = findNamed(main, "displayTestLayer")
            verify(layer.visible)
            compare(String(layer.color), data.colour)
            var picture = findNamed(layer, "testPicture")
            compare(picture.visible, data.picture)
            if (data.picture) {
                // Read from the device root, not from this machine's /opt.
                verify(String(picture.source).indexOf("/opt/QOVII_Linux_App/bin/ProductionTest/testimage" + (data.pattern - 4)) > 0)
                verify(String(picture.source) !== "file:///opt/QOVII_Linux_App/bin/ProductionTest/testimage" + (data.pattern - 4) + ".png")
                tryCompare(picture, "status", Image.Ready)
                verify(shellTest.grab(root, "display-test-picture-" + (data.pattern - 4)))
            }
        }
    }
}
