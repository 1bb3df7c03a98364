import QtQuick 2.15
import "../FileManager.js" as Files

ScreenshotViewPage {
    listScreen: Files.internalScreenshots
}
