// The live chart's work on the GUI thread: placing one 10-sample block (1 kHz, the analog inputs'
// shape) in the rolling window and during a recording, one 150 ms refresh copying four full
// buffers into the chart's series beside a bare copy of the same points, one simulated second
// of the heaviest mix (32 channels at 1 kHz plus the refreshes), the curve chart drawn
// offscreen after a refresh, and one second of the curve view at the instrument's heaviest mix
// with every refresh drawn, as CPU time against the second of live data it shows.
#include "BenchRatio.h"
#include "../tests/channels/ChannelFixtures.h"
#include "app/ChartViewHandling.h"
#include "channels/ChannelsManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtCharts/QXYSeries>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using managers::ChannelsManager;

namespace {
constexpr int64_t kStartUs = 1'000'000'000;
constexpr int kBlock = 10;
constexpr int kIntervalUs = 1000;

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The channels of the heaviest mix in the running program: 4 INA sensors (two with pressure and
// temperature: 6 channels), 12 CAN sensors (six with pressure and temperature: 18 channels), both
// AUX inputs (triplets) and two calculated channels (floats), every one at 1 kHz.
struct MixChannel
{
    AbstractChannel::channelFormatType format;
    AbstractChannel::channelDataType data;
};
std::vector<MixChannel> heaviestMix()
{
    std::vector<MixChannel> mix;
    for (int i = 0; i < 6; ++i)
        mix.push_back({AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS});
    for (int i = 0; i < 18; ++i)
        mix.push_back({AbstractChannel::FORMAT_CAN_SENSOR, AbstractChannel::DATA_SINGLE_COUNTS});
    for (int i = 0; i < 2; ++i)
        mix.push_back({AbstractChannel::FORMAT_AUX, AbstractChannel::DATA_TRIPLETS});
    for (int i = 0; i < 2; ++i)
        mix.push_back({AbstractChannel::FORMAT_CALCULATION, AbstractChannel::DATA_FLOAT});
    return mix;
}

// Share of one core of each run of the curve view at the heaviest mix, with its iterations (the
// runs that only size the iteration count are left out at the end).
std::vector<std::pair<int64_t, double>> g_curveViewShares;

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
    // One 10 ms block of a channel of the mix, in its own format: a slow wave with a little
    // noise, as the sensors give.
    void mixBlock(int channel, const MixChannel &kind)
    {
        const int64_t t = int64_t(next[channel]);
        auto wave = [&](int k) {
            const double s = double(t + k * kIntervalUs) / 1e6;
            return 15000.0 * std::sin(s * (0.7 + 0.1 * channel)) + double((k * 7919 + channel * 31) % 200);
        };
        std::vector<int16_t> counts;
        std::vector<float> floats;
        void *data = nullptr;
        uint64_t length = 0;
        if (kind.data == AbstractChannel::DATA_FLOAT) {
            for (int k = 0; k < kBlock; ++k)
                floats.push_back(float(50.0 + wave(k) / 400.0));
            data = floats.data();
            length = floats.size();
        } else {
            for (int k = 0; k < kBlock; ++k) {
                const auto c = int16_t(wave(k));
                counts.push_back(c);
                if (kind.data == AbstractChannel::DATA_TRIPLETS) {
                    counts.push_back(int16_t(c - 50));
                    counts.push_back(int16_t(c + 50));
                }
            }
            data = counts.data();
            length = counts.size();
        }
        chart.writeDataToChartView(next[channel], ids[channel], kind.format, kind.data, kIntervalUs, data, length);
        next[channel] += kBlock * kIntervalUs;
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

// One second of the curve view at the heaviest mix: every channel's blocks, a refresh every
// 150 ms, and the window drawn after each refresh. CPU time of the process (the software scene
// graph draws on this thread) per second of live data is the GUI thread's share of one core.
void BM_CurveViewHeaviestMix(benchmark::State &state)
{
    const std::vector<MixChannel> mix = heaviestMix();
    const int channels = int(mix.size());
    Rig rig(channels, false);
    rig.loadPlot(true);
    // Ten seconds first: the window full, as the curve view shows it after a while.
    for (int b = 0; b < 1000; ++b)
        for (int c = 0; c < channels; ++c)
            rig.mixBlock(c, mix[size_t(c)]);
    rig.chart.requestForChartUpdate();
    QCoreApplication::processEvents();
    // QOVII_BENCH_GRAB=FILE saves the full window as drawn here, to compare the look of two builds.
    const QString grab = qEnvironmentVariable("QOVII_BENCH_GRAB");
    if (!grab.isEmpty()) {
        // Offscreen with the software scene graph only the screen's grab has the picture.
        QImage picture = rig.window->screen()->grabWindow(rig.window->winId(), 0, 0, rig.window->width(),
                                                          rig.window->height()).toImage();
        if (picture.isNull() || !picture.save(grab))
            state.SkipWithError("the grab could not be saved");
    }
    const double cpu0 = processCpuSeconds();
    int64_t seconds = 0;
    for (auto _ : state) {
        for (int b = 0; b < 100; ++b) {
            for (int c = 0; c < channels; ++c)
                rig.mixBlock(c, mix[size_t(c)]);
            if ((b * 20) / 300 != ((b + 1) * 20) / 300) {
                rig.chart.requestForChartUpdate();
                // The chart lays its series out in posted events; then the frame is drawn.
                QCoreApplication::processEvents();
                QImage frame = rig.window->grabWindow();
                benchmark::DoNotOptimize(frame);
            }
        }
        ++seconds;
    }
    const double share = (processCpuSeconds() - cpu0) / double(seconds) * 100.0;
    state.counters["gui_share_percent"] = share;
    g_curveViewShares.emplace_back(state.iterations(), share);
}

} // namespace

BENCHMARK(BM_WriteBlock)->Arg(0)->Arg(1)->Apply(benchratio::shortest);
BENCHMARK(BM_RefreshFourFullBuffers)->Unit(benchmark::kMicrosecond)->Apply(benchratio::shortest);
BENCHMARK(BM_BareCopyFourBuffers)->Unit(benchmark::kMicrosecond)->Apply(benchratio::shortest);
BENCHMARK(BM_GuiShareHeaviestMix)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Apply(benchratio::shortest);
BENCHMARK(BM_CurveChartFrame)->Unit(benchmark::kMillisecond)->Apply(benchratio::shortest);
BENCHMARK(BM_CurveViewHeaviestMix)->Unit(benchmark::kMillisecond)->Repetitions(benchratio::repetitions(3))->Apply(benchratio::minTime<3000>);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    // The chart needs a QApplication.
    QApplication app(argc, argv);
    const bool met = benchratio::runAndReport(argc, argv, {});
    if (!g_curveViewShares.empty()) {
        int64_t most = 0;
        for (const auto &run : g_curveViewShares)
            most = std::max(most, run.first);
        std::vector<double> v;
        for (const auto &run : g_curveViewShares) {
            if (run.first == most)
                v.push_back(run.second);
        }
        std::sort(v.begin(), v.end());
        std::fprintf(stderr, "curve view, heaviest mix (6 INA + 18 CAN + 2 AUX + 2 calculated channels at 1 kHz), "
                    "drawing included: %.2f %% of one core (median of %zu runs, %.2f .. %.2f); goal < 5 %%%s\n",
                    v[v.size() / 2], v.size(), v.front(), v.back(), v[v.size() / 2] < 5.0 ? "" : "  NOT MET");
    }
    return met ? 0 : 1;
}
