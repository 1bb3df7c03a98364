import QtQuick 2.15
import "../../../Components"
import "../../../Components/Shell.js" as Shell

// The preview of a stored measurement before it is opened: what its preview files say, and the
// key that opens it in the curve view. While it loads every key waits (the viewer says so from
// the load's start to its end); a damaged measurement leaves the page as it was, one that left
// its list meanwhile (moved to the stick, deleted by a peer) leads back to the list.
MenuPageFrame {
    id: page
    objectName: "measurementPreviewPage"
    title: "" + Shell.read(preview, "MeasurementName", "")
    icon: "\u223f"
    showConfirm: true
    keysEnabled: !loading

    // The measurement list that opens the measurement and the screen that back leads to.
    property var files: null
    property string backScreen: ""

    readonly property var preview: typeof measurementLoadPreview !== "undefined" ? measurementLoadPreview : null
    readonly property var viewer: typeof measurementLoadDataList !== "undefined" ? measurementLoadDataList : null
    readonly property bool loading: Shell.read(viewer, "measurementIsLoading", false) === true
    readonly property string curveView: "qrc:/qml_src/Menu/FileManager/Measurement/MenuFileManagerLoadMeasurementCurveView.qml"
    property alias rows: rows

    function discardChanges() {
    }
    function toChannelViews() {
        if (!loading)
            Shell.navigate(loaderQOV, Shell.channelViews)
    }
    function back() {
        if (!loading)
            Shell.navigate(loaderQOV, backScreen)
    }
    function confirm() {
        if (loading || !files)
            return
        if (files.confirmOpenMeasurement() === false)
            Shell.call(viewer, "reportMeasurementGone")
    }

    onChannelViewsRequested: toChannelViews()
    onBackRequested: back()
    onConfirmRequested: confirm()

    Connections {
        target: typeof keyPads !== "undefined" ? keyPads : null
        function onOnF1Pressed() { page.toChannelViews() }
        function onOnF2Pressed() { page.back() }
        function onOnF4Pressed() { page.confirm() }
    }
    Connections {
        target: page.viewer
        ignoreUnknownSignals: true
        function onMeasurementsDataLoadedFinsihed() { Shell.navigate(loaderQOV, page.curveView) }
        function onMeasurementGone() { Shell.navigate(loaderQOV, page.backScreen) }
    }

    MeasurementPreviewRows {
        id: rows
    }
}
