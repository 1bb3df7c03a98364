import QtQuick 2.15
import "../FileManager.js" as Files

ScreenshotViewPage {
    listScreen: Files.usbScreenshots
    leaveWhenStickRemoved: true
    areaColour: "#e9eaec"
    imageX: -1
}
