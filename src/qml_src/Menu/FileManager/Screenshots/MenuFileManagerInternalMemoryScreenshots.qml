import QtQuick 2.15
import "../FileManager.js" as Files

ScreenshotListPage {
    files: typeof mediaDataFileManager !== "undefined" ? mediaDataFileManager : null
    viewScreen: Files.internalScreenshotView
}
