// Reports where the channel view's menu key is and grabs the main screen once it is up (and no
// pop-up shows); when the loader then changes to another page (a remote viewer tapped the key),
// grabs that page.
import QtQuick 2.15

QtObject {
    id: driver
    property var loader: null
    property string first: ""
    property bool reported: false
    property int settle: 0

    property Timer timer: Timer {
        interval: 250
        repeat: true
        running: true
        onTriggered: {
            if (!driver.loader)
                driver.loader = testHook.item("loaderQOV")
            var key = testHook.item("menuKey")
            if (!driver.reported) {
                if (!driver.loader || !key || !key.visible || ("" + driver.loader.source).indexOf("ChannelsView") < 0)
                    return
                // A pop-up of the start-up (the CAN detection) goes away by itself: not in the picture.
                if (popUpManager.message) {
                    driver.settle = 0
                    return
                }
                // Two ticks on the same page: the screen has settled.
                if (++driver.settle < 3)
                    return
                var p = key.mapToItem(null, key.width / 2, key.height / 2)
                driver.first = "" + driver.loader.source
                testHook.grab("/run/remote/main.png")
                driver.reported = true
                testHook.trace("menu key at " + Math.round(p.x) + " " + Math.round(p.y))
                driver.settle = 0
                return
            }
            if (("" + driver.loader.source) === driver.first)
                return
            if (++driver.settle < 3)
                return
            testHook.grab("/run/remote/menu.png")
            testHook.trace("page " + driver.loader.source)
            running = false
        }
    }
}
