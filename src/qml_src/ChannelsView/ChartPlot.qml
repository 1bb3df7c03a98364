import QtQuick 2.15
import QtCharts 2.15
import "../Components/Shell.js" as Shell

// The live chart of the curve view: one time axis, four value axes (only the highlighted
// channel's is shown) and four line series that the live chart fills through series(k).
ChartView {
    id: chartViewQOV2
    objectName: "chartViewQOV2"
    width: 691
    height: 351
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

    readonly property var handling: typeof chartViewHandling !== "undefined" ? chartViewHandling : null
    readonly property bool openGL: Shell.read(handling, "useOpenGL", false) === true

    DateTimeAxis {
        id: axisXTime
        objectName: "axisXTime"
        format: "hhh:mm:ss"
        tickCount: 6
        color: "white"
        gridLineColor: "white"
        labelsFont.pixelSize: 23
        labelsFont.family: Shell.fontName
    }
    ValueAxis { id: axisY0; visible: false; color: "white"; gridLineColor: "white"; tickCount: 6; labelsFont.pixelSize: 23; labelsFont.family: Shell.fontName }
    ValueAxis { id: axisY1; visible: false; color: "white"; gridLineColor: "white"; tickCount: 6; labelsFont.pixelSize: 23; labelsFont.family: Shell.fontName }
    ValueAxis { id: axisY2; visible: false; color: "white"; gridLineColor: "white"; tickCount: 6; labelsFont.pixelSize: 23; labelsFont.family: Shell.fontName }
    ValueAxis { id: axisY3; visible: false; color: "white"; gridLineColor: "white"; tickCount: 6; labelsFont.pixelSize: 23; labelsFont.family: Shell.fontName }

    LineSeries { name: "0"; axisX: axisXTime; axisY: axisY0; useOpenGL: chartViewQOV2.openGL }
    LineSeries { name: "1"; axisX: axisXTime; axisY: axisY1; useOpenGL: chartViewQOV2.openGL }
    LineSeries { name: "2"; axisX: axisXTime; axisY: axisY2; useOpenGL: chartViewQOV2.openGL }
    LineSeries { name: "3"; axisX: axisXTime; axisY: axisY3; useOpenGL: chartViewQOV2.openGL }

    Component.onCompleted: {
        if (handling) {
            handling.initChartView(chartViewQOV2)
            handling.setAxisObjects(axisXTime)
        }
    }
    Component.onDestruction: {
        if (handling)
            handling.initChartView(null)
    }
}
