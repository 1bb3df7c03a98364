import QtQuick 2.15
import "../Components"
import "../Components/Shell.js" as Shell

// Offers a newer firmware archive that was found: the installed and the found version, start
// (confirm, F4; the battery is checked first) or leave (back, return, F1, F2). Leaving leads to
// the start-up question while it waits for its answer, else home (F1, return) or to the menu.
// While the update installs, its progress in percent with a bar; then nothing can be pressed.
MenuPageFrame {
    id: page
    objectName: "firmwareUpdatePage"
    title: qsTr("Firmware Update") + languageUpdateList.emptyString
    icon: "\u21bb"
    showConfirm: !installing
    keysEnabled: !installing

    readonly property var update: typeof updateManager !== "undefined" ? updateManager : null
    readonly property var info: typeof deviceInformationHandle !== "undefined" ? deviceInformationHandle : null
    readonly property var template: typeof defaultTemplate !== "undefined" ? defaultTemplate : null
    readonly property bool installing: Shell.read(update, "showProgressBar", false) === true
    readonly property int progress: Shell.read(update, "progressValue", 0)
    // Read again whenever the offer changes.
    readonly property string foundName: Shell.read(update, "updateFound", false) === true || installing
                                        ? "" + (Shell.call(update, "getNewSoftWareName") || "") : ""
    property bool leaving: false

    function decline(toChannelViews) {
        if (installing)
            return
        leaving = true
        Shell.write(update, "updateFound", false)
        // A question answered at start is not asked again.
        if (Shell.read(template, "questionOpen", false) === true && Shell.available(Shell.standardTemplate))
            Shell.navigate(loaderQOV, Shell.standardTemplate)
        else if (toChannelViews)
            Shell.navigate(loaderQOV, Shell.channelViews)
        else
            Shell.navigate(loaderQOV, Shell.mainMenu)
    }
    function confirm() {
        if (!installing)
            Shell.call(update, "checkBatery")
    }

    onChannelViewsRequested: decline(true)
    onBackRequested: decline(false)
    onConfirmRequested: confirm()

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF1Pressed() { page.decline(true) }
        function onOnF2Pressed() { page.decline(false) }
        function onOnF4Pressed() { page.confirm() }
    }
    Connections {
        target: page.update
        ignoreUnknownSignals: true
        function onSignalEnableStartUpdate() { Shell.call(page.update, "startUpdateFirmware") }
        function onUpdateFoundChanged() {
            if (!page.leaving && Shell.read(page.update, "updateFound", false) !== true && !page.installing)
                Shell.navigate(loaderQOV, Shell.channelViews)
        }
        function onUpdateFailedExitScreen() {
            page.leaving = true
            Shell.write(page.update, "updateFound", false)
            Shell.navigate(loaderQOV, Shell.mainMenu)
        }
    }

    // The offer.
    Column {
        objectName: "questionView"
        x: 30
        y: 60
        width: 651
        spacing: 40
        visible: !page.installing
        Text {
            objectName: "questionText"
            width: parent.width
            wrapMode: Text.WordWrap
            text: qsTr("Update auf USB-Laufwerk gefunden. Möchten Sie es installieren?") + languageUpdateList.emptyString
            font.family: Shell.fontName
            font.pixelSize: 28
            color: "black"
        }
        Text {
            objectName: "versionText"
            width: parent.width
            wrapMode: Text.WordWrap
            text: qsTr("Derzeit installiert: ") + languageUpdateList.emptyString
                  + Shell.read(page.info, "DeviceInformation_FwVersion", "")
                  + qsTr(" Gefunden: ") + languageUpdateList.emptyString + page.foundName
            font.family: Shell.fontName
            font.pixelSize: 24
            color: "black"
        }
    }

    // The installation.
    Item {
        objectName: "progressView"
        anchors.fill: parent
        visible: page.installing
        Text {
            objectName: "progressPercent"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 50
            text: page.progress + "%"
            font.family: Shell.fontName
            font.bold: true
            font.pixelSize: 90
            color: "black"
        }
        Rectangle {
            id: bar
            objectName: "progressBar"
            x: 50
            y: 210
            width: 611
            height: 44
            color: "white"
            border.width: 1
            border.color: Shell.border
            Rectangle {
                objectName: "progressFill"
                x: 5
                y: 5
                height: parent.height - 10
                width: Math.max(0, Math.min(100, page.progress)) / 100 * (parent.width - 10)
                color: Shell.accent
            }
        }
        Text {
            objectName: "progressName"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: bar.bottom
            anchors.topMargin: 20
            text: page.foundName
            font.family: Shell.fontName
            font.pixelSize: 26
            color: "black"
        }
    }
}
