import QtQuick 2.15
import "../FileManager.js" as Files

ScreenshotListPage {
    files: typeof usbMediaDataFileManager !== "undefined" ? usbMediaDataFileManager : null
    viewScreen: Files.usbScreenshotView
    leaveWhenStickRemoved: true
}
