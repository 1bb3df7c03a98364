// Opening the largest recording (2666666 points over 16 channels) in the viewer: from the load
// request through the slices of the load and the curve view's chart until its first frame is
// drawn, with the memory it takes; the same for a 24-hour data-logger recording; and a zoom of
// the open recording until the redrawn frame. Beside them the references: the bare chart, its
// four series handed the whole undecimated point lists and drawn once, reading the data file's
// bytes, the chart's first frame with nothing loaded (the part of an open no data changes) and
// with the curves an open shows handed to it (what drawing them adds). Each open is timed after
// one untimed open, as in the program, whose chart screen has been compiled before.
#include "BenchRatio.h"
#include "FullRecording.h"
#include "measurement/MeasurementLoadDataList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPen>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QXYSeries>

#include <benchmark/benchmark.h>

#include <memory>

using namespace fullrecording;

namespace {
const QUrl kChart(QStringLiteral("qrc:/qml_src/Menu/FileManager/Measurement/MenuFileManagerLoadMeasurementChartPlot.qml"));

// A line of /proc/self/status in kB ("VmRSS", "VmHWM").
long statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Runs the event loop until the signal arrives (or 60 s pass).
template <typename Sender, typename Signal>
bool waitFor(Sender *sender, Signal signal)
{
    QEventLoop loop;
    QTimer::singleShot(60000, &loop, [&loop] { loop.exit(1); });
    QObject::connect(sender, signal, &loop, [&loop] { loop.exit(0); });
    return loop.exec() == 0;
}

// Curve k of the chart.
QtCharts::QXYSeries *curve(QQuickItem *chart, int k)
{
    QtCharts::QAbstractSeries *s = nullptr;
    QMetaObject::invokeMethod(chart, "series", Q_RETURN_ARG(QtCharts::QAbstractSeries *, s), Q_ARG(int, k));
    return qobject_cast<QtCharts::QXYSeries *>(s);
}

// The points the chart's four curves hold.
size_t pointsDrawn(QQuickItem *chart)
{
    size_t drawn = 0;
    for (int k = 0; k < MeasurementLoadDataList::kChartSeries; ++k)
        drawn += size_t(curve(chart, k)->count());
    return drawn;
}

// The program's one QML engine: it lives for the whole run, so an open creates the chart screen
// in an engine that already has its types and compiled files.
QQmlEngine *g_engine = nullptr;

// The curve view's chart in a window of its own, on the viewer.
struct ChartWindow
{
    QQmlEngine &engine = *g_engine;
    QQuickWindow window;
    QQuickItem *chart = nullptr;

    explicit ChartWindow(MeasurementLoadDataList *viewer)
    {
        engine.rootContext()->setContextProperty(QStringLiteral("measurementLoadDataList"), viewer);
        window.resize(691, 346);
    }
    // Creates the chart (which fills itself from the viewer) and waits for its first frame.
    bool showFirstFrame()
    {
        QQmlComponent component(&engine, kChart);
        chart = qobject_cast<QQuickItem *>(component.create());
        if (!chart)
            return false;
        chart->setParentItem(window.contentItem());
        window.show();
        return waitFor(&window, &QQuickWindow::frameSwapped);
    }
    ~ChartWindow() { delete chart; }
};

// Opens the recording and waits for the chart's first frame; the chart stays until the window
// goes. False when the load or the frame failed.
bool openOnce(const QString &name, std::unique_ptr<MeasurementLoadDataList> &viewer, std::unique_ptr<ChartWindow> &view)
{
    Recording &r = recording();
    viewer = std::make_unique<MeasurementLoadDataList>();
    viewer->loadMeasurementDataFromFile(r.folder + QLatin1Char('/'), name);
    if (!waitFor(viewer.get(), &MeasurementLoadDataList::measurementsDataLoadedFinsihed))
        return false;
    view = std::make_unique<ChartWindow>(viewer.get());
    return view->showFirstFrame();
}

void openToFirstFrame(benchmark::State &state, const QString &name)
{
    Recording &r = recording();
    long rssBefore = 0, rssAfter = 0;
    size_t points = 0, shown = 0;
    {
        // Once before the clock runs, as the program has opened the screen before: the chart's
        // files compiled, the recording's pages in the cache.
        std::unique_ptr<MeasurementLoadDataList> viewer;
        std::unique_ptr<ChartWindow> view;
        if (!openOnce(name, viewer, view)) {
            state.SkipWithError("open failed");
            return;
        }
    }
    for (auto _ : state) {
        rssBefore = statusKb("VmRSS");
        auto viewer = std::make_unique<MeasurementLoadDataList>();
        viewer->loadMeasurementDataFromFile(r.folder + QLatin1Char('/'), name);
        if (!waitFor(viewer.get(), &MeasurementLoadDataList::measurementsDataLoadedFinsihed)) {
            state.SkipWithError("load failed");
            break;
        }
        ChartWindow view(viewer.get());
        if (!view.showFirstFrame()) {
            state.SkipWithError("no frame");
            break;
        }
        rssAfter = statusKb("VmRSS");
        state.PauseTiming();
        // Counted while loading: asking for the points themselves would decode them.
        points = 0;
        for (int channel : viewer->channelRecords().keys())
            points += size_t(viewer->pointCount(channel));
        shown = pointsDrawn(view.chart);
        view.window.hide();
        state.ResumeTiming();
    }
    state.counters["points"] = double(points);
    state.counters["points_drawn"] = double(shown);
    state.counters["rss_growth_MB"] = double(rssAfter - rssBefore) / 1024.0;
    // What the points would take decoded.
    state.counters["point_table_MB"] = double(points * sizeof(QPointF)) / 1e6;
    state.counters["peak_rss_MB"] = double(statusKb("VmHWM")) / 1024.0;
}

void BM_ViewerOpenToFirstFrame(benchmark::State &state)
{
    openToFirstFrame(state, QStringLiteral("BENCH"));
}

void BM_ViewerOpenDayToFirstFrame(benchmark::State &state)
{
    dayRecording();
    openToFirstFrame(state, QStringLiteral("DAY"));
}

// A pinch zoom by 2 around the middle of the open recording, until the redrawn frame.
void BM_ViewerZoomRedraw(benchmark::State &state)
{
    Recording &r = recording();
    MeasurementLoadDataList viewer;
    viewer.loadMeasurementDataFromFile(r.folder + QLatin1Char('/'), QStringLiteral("BENCH"));
    if (!waitFor(&viewer, &MeasurementLoadDataList::measurementsDataLoadedFinsihed)) {
        state.SkipWithError("load failed");
        return;
    }
    ChartWindow view(&viewer);
    if (!view.showFirstFrame()) {
        state.SkipWithError("no frame");
        return;
    }
    const QRectF plot = view.chart->property("plotArea").toRectF();
    bool in = true;
    for (auto _ : state) {
        const double scale = in ? 2.0 : 0.5;
        viewer.zoomIn(plot.center().x(), plot.center().y(), scale, plot, true, false);
        viewer.zoomFinished(scale, plot, true, false);
        view.window.update();
        if (!waitFor(&view.window, &QQuickWindow::frameSwapped)) {
            state.SkipWithError("no frame");
            break;
        }
        in = !in;
    }
}

// Reference: the same four curves handed whole to the chart's series, the first frame drawn.
void BM_BareChartUndecimated(benchmark::State &state)
{
    Recording &r = recording();
    MeasurementLoadDataList viewer;
    if (!viewer.loadDataFromFile(r.folder + QLatin1Char('/'), QStringLiteral("BENCH"))) {
        state.SkipWithError("load failed");
        return;
    }
    viewer.pointTable(); // decoded before the clock runs
    size_t shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ChartWindow view(nullptr);
        QQmlComponent component(&view.engine, kChart);
        view.chart = qobject_cast<QQuickItem *>(component.create());
        state.ResumeTiming();
        shown = 0;
        for (int k = 0; k < MeasurementLoadDataList::kChartSeries; ++k) {
            QtCharts::QXYSeries *xy = curve(view.chart, k);
            xy->replace(viewer.points(k));
            shown += size_t(xy->count());
        }
        view.chart->setParentItem(view.window.contentItem());
        view.window.show();
        if (!waitFor(&view.window, &QQuickWindow::frameSwapped)) {
            state.SkipWithError("no frame");
            break;
        }
    }
    state.counters["points_drawn"] = double(shown);
}

// What an open shows, as the viewer hands it to the chart: the four thinned curves with their
// pens and the axes' ranges and visibility.
struct ShownCurves
{
    QVector<QPointF> points[MeasurementLoadDataList::kChartSeries];
    QPen pens[MeasurementLoadDataList::kChartSeries];
    struct Axis
    {
        QVariant min, max;
        bool visible = false;
    };
    QVector<Axis> axes[MeasurementLoadDataList::kChartSeries];

    void take(QQuickItem *chart)
    {
        for (int k = 0; k < MeasurementLoadDataList::kChartSeries; ++k) {
            QtCharts::QXYSeries *xy = curve(chart, k);
            points[k] = xy->pointsVector();
            pens[k] = xy->pen();
            axes[k].clear();
            for (QtCharts::QAbstractAxis *axis : xy->attachedAxes())
                axes[k].push_back({axis->property("min"), axis->property("max"), axis->isVisible()});
        }
    }
    void give(QQuickItem *chart) const
    {
        for (int k = 0; k < MeasurementLoadDataList::kChartSeries; ++k) {
            QtCharts::QXYSeries *xy = curve(chart, k);
            const QList<QtCharts::QAbstractAxis *> attached = xy->attachedAxes();
            for (int a = 0; a < attached.size() && a < axes[k].size(); ++a) {
                attached[a]->setProperty("min", axes[k][a].min);
                attached[a]->setProperty("max", axes[k][a].max);
                attached[a]->setVisible(axes[k][a].visible);
            }
            xy->setPen(pens[k]);
            xy->replace(points[k]);
        }
    }
};

// What drawing takes of an open: the same chart without a viewer, handed the curves an open of
// the recording shows (taken before the clock runs), until its first frame. No open can be
// faster, however fast it reads and thins.
void chartFirstFrameOfShownCurves(benchmark::State &state, const QString &name)
{
    ShownCurves shown;
    {
        std::unique_ptr<MeasurementLoadDataList> viewer;
        std::unique_ptr<ChartWindow> view;
        if (!openOnce(name, viewer, view)) {
            state.SkipWithError("open failed");
            return;
        }
        shown.take(view->chart);
    }
    size_t drawn = 0;
    for (auto _ : state) {
        ChartWindow view(nullptr);
        QQmlComponent component(&view.engine, kChart);
        view.chart = qobject_cast<QQuickItem *>(component.create());
        if (!view.chart) {
            state.SkipWithError("no chart");
            break;
        }
        shown.give(view.chart);
        view.chart->setParentItem(view.window.contentItem());
        view.window.show();
        if (!waitFor(&view.window, &QQuickWindow::frameSwapped)) {
            state.SkipWithError("no frame");
            break;
        }
        state.PauseTiming();
        drawn = pointsDrawn(view.chart);
        view.window.hide();
        state.ResumeTiming();
    }
    state.counters["points_drawn"] = double(drawn);
}

void BM_ChartFirstFrameOfShownCurves(benchmark::State &state)
{
    chartFirstFrameOfShownCurves(state, QStringLiteral("BENCH"));
}

void BM_ChartFirstFrameOfShownDayCurves(benchmark::State &state)
{
    dayRecording();
    chartFirstFrameOfShownCurves(state, QStringLiteral("DAY"));
}

// The fixed part of every open: the same chart, on a viewer with nothing loaded, until its first
// frame. Beside the bytes read it shows how close the open can come to them at all.
void BM_ChartFirstFrameEmpty(benchmark::State &state)
{
    for (auto _ : state) {
        MeasurementLoadDataList viewer;
        ChartWindow view(&viewer);
        if (!view.showFirstFrame()) {
            state.SkipWithError("no frame");
            break;
        }
        state.PauseTiming();
        view.window.hide();
        state.ResumeTiming();
    }
}

// Reference: the data file's bytes read into memory.
void readFile(benchmark::State &state, const QString &path)
{
    int64_t bytes = 0;
    for (auto _ : state) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            state.SkipWithError("unreadable");
            break;
        }
        bytes += f.readAll().size();
    }
    state.SetBytesProcessed(bytes);
}

void BM_ReadDataFile(benchmark::State &state)
{
    readFile(state, recording().dataFile());
}

void BM_ReadDayFile(benchmark::State &state)
{
    readFile(state, dayRecording());
}
} // namespace

BENCHMARK(BM_ViewerOpenToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(benchratio::iterations(5))->Repetitions(benchratio::repetitions(3));
BENCHMARK(BM_ReadDataFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(benchratio::repetitions(3))->Apply(benchratio::shortest);
BENCHMARK(BM_ViewerOpenDayToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(benchratio::iterations(5))->Repetitions(benchratio::repetitions(3));
BENCHMARK(BM_ReadDayFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(benchratio::repetitions(3))->Apply(benchratio::shortest);
BENCHMARK(BM_ViewerZoomRedraw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(benchratio::iterations(10))->Repetitions(benchratio::repetitions(3));
BENCHMARK(BM_ChartFirstFrameEmpty)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(benchratio::iterations(5))->Repetitions(benchratio::repetitions(3));
BENCHMARK(BM_ChartFirstFrameOfShownCurves)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(benchratio::iterations(5))->Repetitions(benchratio::repetitions(3));
BENCHMARK(BM_ChartFirstFrameOfShownDayCurves)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(benchratio::iterations(5))->Repetitions(benchratio::repetitions(3));
BENCHMARK(BM_BareChartUndecimated)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(benchratio::iterations(3));

int main(int argc, char **argv)
{
    // Offscreen without OpenGL, as the tests run; the chart needs a QApplication.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    if (qgetenv("QT_QUICK_BACKEND").isEmpty())
        qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    QQmlEngine engine;
    g_engine = &engine;
    const bool met = benchratio::runAndReport(
        argc, argv,
        {{"BM_ViewerOpenDayToFirstFrame", "BM_ReadDayFile", 5.0},
         {"BM_ViewerOpenToFirstFrame", "BM_ReadDataFile", 5.0},
         {"BM_ChartFirstFrameOfShownCurves", "BM_ReadDataFile", 0},
         {"BM_ChartFirstFrameOfShownDayCurves", "BM_ReadDayFile", 0},
         {"BM_ChartFirstFrameEmpty", "BM_ReadDataFile", 0},
         {"BM_ChartFirstFrameEmpty", "BM_ReadDayFile", 0}},
        {{"BM_ViewerZoomRedraw", "", 50.0, "ms"}});
    g_engine = nullptr;
    return met ? 0 : 1;
}
