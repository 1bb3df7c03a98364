import QtQuick 2.15
import QtCharts 2.15
import "../../../Components/Shell.js" as Shell

// The chart of a stored measurement: four curves on one time axis (only the selected curve's
// value axis shows; the time axis's ticks and labels are the curve view's) and the vertical
// cursor line on an axis of its own. The viewer fills it
// through series(k) and empties its tables when the chart goes.
ChartView {
    id: chartViewQOV2
    objectName: "chartViewQOV2"
    width: 691
    height: 346
    backgroundColor: "transparent"
    antialiasing: true
    legend.visible: false
    margins.top: 0
    margins.bottom: 0
    margins.left: 0
    margins.right: 0
    backgroundRoundness: 0
    // Axis numbers with the decimal mark of the chosen language, like every number on screen. The
    // axes take it when their ranges are set (a chart is never on screen while the language
    // changes: the language is chosen on its own page).
    localizeNumbers: true
    locale: Shell.read(typeof languageUpdateList !== "undefined" ? languageUpdateList : null, "numberLocale", Qt.locale("C"))

    readonly property var viewer: typeof measurementLoadDataList !== "undefined" ? measurementLoadDataList : null
    // OpenGL where the scene has it, as the live chart decides.
    readonly property bool openGL: Shell.read(typeof chartViewHandling !== "undefined" ? chartViewHandling : null, "useOpenGL", false) === true

    DateTimeAxis {
        id: axisXTime
        objectName: "axisXTime"
        format: "hhh:mm:ss"
        // Only the ends: the curve view draws the ticks and labels on whole steps (timeTicks).
        tickCount: 2
        color: "white"
        gridLineColor: "white"
        labelsFont.pixelSize: 23
        labelsFont.family: Shell.fontName
    }
    ValueAxis { id: axisY0; objectName: "axisY0"; visible: false; min: 0; max: 10; color: "white"; gridLineColor: "white"; tickCount: 6; labelsFont.pixelSize: 23; labelsFont.family: Shell.fontName }
    ValueAxis { id: axisY1; objectName: "axisY1"; visible: false; color: "white"; gridLineColor: "white"; tickCount: 6; labelsFont.pixelSize: 23; labelsFont.family: Shell.fontName }
    ValueAxis { id: axisY2; objectName: "axisY2"; visible: false; color: "white"; gridLineColor: "white"; tickCount: 6; labelsFont.pixelSize: 23; labelsFont.family: Shell.fontName }
    ValueAxis { id: axisY3; objectName: "axisY3"; visible: false; color: "white"; gridLineColor: "white"; tickCount: 6; labelsFont.pixelSize: 23; labelsFont.family: Shell.fontName }
    ValueAxis { id: axisCursor; objectName: "axisCursor"; visible: false; min: 0; max: 1000; labelsFont.pixelSize: 16; labelsFont.family: Shell.fontName }

    LineSeries { name: "0"; axisX: axisXTime; axisY: axisY0; useOpenGL: chartViewQOV2.openGL }
    LineSeries { name: "1"; axisX: axisXTime; axisY: axisY1; useOpenGL: chartViewQOV2.openGL }
    LineSeries { name: "2"; axisX: axisXTime; axisY: axisY2; useOpenGL: chartViewQOV2.openGL }
    LineSeries { name: "3"; axisX: axisXTime; axisY: axisY3; useOpenGL: chartViewQOV2.openGL }
    LineSeries { name: "cursor1Vertical"; color: "#8c9197"; width: 3; axisX: axisXTime; axisY: axisCursor; useOpenGL: chartViewQOV2.openGL }

    onPlotAreaChanged: {
        if (viewer)
            viewer.initPlotArea(plotArea)
    }

    Component.onCompleted: {
        if (viewer) {
            viewer.initChartView(chartViewQOV2)
            viewer.setAxisObjects(axisXTime)
            viewer.startChartView()
        }
    }
    Component.onDestruction: {
        if (viewer) {
            viewer.clearItems()
            viewer.initChartView(null)
        }
    }
}
