// The live chart's work on the GUI thread: placing one 10-sample block (1 kHz, the analog inputs'
// shape) in the rolling window and during a recording, one 150 ms refresh copying four full
// buffers into the chart's series beside a bare copy of the same points, one simulated second
// of the heaviest mix (32 channels at 1 kHz plus the refreshes), and the curve chart drawn
// offscreen after a refresh.
#include "../tests/channels/ChannelFixtures.h"
#include "app/ChartViewHandling.h"
#include "channels/ChannelsManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtCharts/QXYSeries>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using managers::ChannelsManager;

namespace {
constexpr int64_t kStartUs = 1'000'000'000;
constexpr int kBlock = 10;
constexpr int kIntervalUs = 1000;

// Channels, chart and clock as the program has them.
struct Rig
{
    SensorDevice sensor;
    ChannelsManager list;
    ChartViewHandling chart;
    std::vector<QUuid> ids;
    std::vector<uint64_t> next;
    std::vector<int16_t> counts = std::vector<int16_t>(kBlock);
    int16_t value = 0;
    std::unique_ptr<QQmlEngine> engine;
    QObject *plot = nullptr;
    std::unique_ptr<QQuickWindow> window;

    explicit Rig(int channels, bool measuring)
    {
        for (int i = 0; i < channels; ++i) {
            auto *c = fixtures::makeChannel<ChannelAnalog>(&sensor, QStringLiteral("INA-%1").arg(i), true, 0, 100);
            c->setColour(QStringLiteral("#2f5597"));
            list.appendChannel(c);
            ids.push_back(c->uuid());
            next.push_back(kStartUs);
        }
        chart.setChannelsManager(&list);
        chart.setClock([] { return kStartUs; });
        if (measuring)
            chart.startMeasurement(QVariant());
        else
            chart.startChartView();
    }
    ~Rig()
    {
        delete plot;
        chart.stopMeasurement();
        chart.stopChartView();
    }
    void loadPlot(bool shown)
    {
        engine = std::make_unique<QQmlEngine>();
        engine->rootContext()->setContextProperty(QStringLiteral("chartViewHandling"), &chart);
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/qml_src/ChannelsView/ChartPlot.qml")));
        plot = component.create();
        if (shown) {
            window = std::make_unique<QQuickWindow>();
            window->resize(691, 321);
            static_cast<QQuickItem *>(plot)->setParentItem(window->contentItem());
            window->show();
        }
        chart.startChartView();
    }
    void block(int channel)
    {
        for (int16_t &c : counts)
            c = value = int16_t(value > 19000 ? -19000 : value + 37);
        chart.writeDataToChartView(next[channel], ids[channel], AbstractChannel::FORMAT_ANALOG,
                                   AbstractChannel::DATA_SINGLE_COUNTS, kIntervalUs, counts.data(), counts.size());
        next[channel] += kBlock * kIntervalUs;
    }
    // Ten seconds of every channel: full buffers in the rolling window.
    void fill(int channels)
    {
        for (int b = 0; b < 1000; ++b)
            for (int c = 0; c < channels; ++c)
                block(c);
    }
};

// Argument 0: the rolling window; 1: during a recording.
void BM_WriteBlock(benchmark::State &state)
{
    Rig rig(1, state.range(0) != 0);
    rig.fill(1);
    for (auto _ : state)
        rig.block(0);
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// The refresh with the next block of each shown channel, as it comes between two refreshes:
// the series share the buffers' points until that block makes the buffer copy them.
void BM_RefreshFourFullBuffers(benchmark::State &state)
{
    Rig rig(4, false);
    rig.loadPlot(false);
    rig.fill(4);
    for (auto _ : state) {
        rig.chart.requestForChartUpdate();
        for (int c = 0; c < 4; ++c)
            rig.block(c);
    }
    state.SetItemsProcessed(state.iterations() * 4 * 10000);
}

void BM_BareCopyFourBuffers(benchmark::State &state)
{
    std::vector<QVector<QPointF>> buffers(4, QVector<QPointF>(10000, QPointF(1.0, 2.0)));
    std::vector<QVector<QPointF>> series(4);
    for (auto _ : state) {
        for (int c = 0; c < 4; ++c) {
            series[c] = buffers[c];
            series[c].detach();
        }
        benchmark::DoNotOptimize(series.data());
    }
    state.SetItemsProcessed(state.iterations() * 4 * 10000);
}

// One second of the heaviest mix: 32 channels of 100 blocks each and 1000 / 150 refreshes of
// four full series. The time per iteration is the GUI thread's time per second of live data.
void BM_GuiShareHeaviestMix(benchmark::State &state)
{
    const bool measuring = state.range(0) != 0;
    constexpr int channels = 32;
    Rig rig(channels, measuring);
    rig.loadPlot(false);
    rig.fill(channels);
    int refreshes = 0;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        for (int b = 0; b < 100; ++b) {
            for (int c = 0; c < channels; ++c)
                rig.block(c);
            // A refresh every 150 ms: 20 of every 3 seconds.
            if ((b * 20) / 300 != ((b + 1) * 20) / 300) {
                rig.chart.requestForChartUpdate();
                ++refreshes;
            }
        }
    }
    state.counters["gui_share_percent"] = double(clock.nsecsElapsed()) / 1e7 / double(state.iterations());
    state.counters["refreshes_per_second"] = double(refreshes) / double(state.iterations());
}

// The curve chart (691 x 321) drawn offscreen after each refresh of four full series.
void BM_CurveChartFrame(benchmark::State &state)
{
    Rig rig(4, false);
    rig.loadPlot(true);
    rig.fill(4);
    for (auto _ : state) {
        rig.chart.requestForChartUpdate();
        for (int c = 0; c < 4; ++c)
            rig.block(c);
        QCoreApplication::processEvents();
        QImage frame = rig.window->grabWindow();
        benchmark::DoNotOptimize(frame);
    }
}

} // namespace

BENCHMARK(BM_WriteBlock)->Arg(0)->Arg(1);
BENCHMARK(BM_RefreshFourFullBuffers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareCopyFourBuffers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GuiShareHeaviestMix)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurveChartFrame)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    // The chart needs a QApplication.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
