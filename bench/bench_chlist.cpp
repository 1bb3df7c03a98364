// Frames per second through the whole road of a sample frame on the GUI thread: the frame's
// bytes arrive (as the link hands them over), are parsed and dispatched by method id, the
// detection routes the block to its channel, the channel converts it, and the channel model
// formats every shown value once per 300 ms of sensor time. The frames are those of the
// simulated co-processor's default scenario (nine channels, 10 ms blocks: 900 frames per
// second of sensor time); each iteration plays 100 s of sensor time, i.e. the scenario at 100
// times its real rates when run within one second. Beside it a bare copy of the same frames.
#include "channels/AbstractChannel.h"
#include "channels/ChannelsDataModel.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDeviceManager.h"
#include "channels/SensorTable.h"
#include "device/Cm33Frame.h"
#include "platform/DevicePath.h"
#include "platform/SimulatedSensors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <deque>
#include <vector>

namespace {

struct Road
{
    std::deque<QByteArray> pending; // frames of the simulator, whole (header and payload)
    managers::SensorDeviceManager manager;
    ChannelsDataModel model;
    platform::SimulatedSensors sensors;

    Road()
        : sensors([this](uint16_t id, const QByteArray &payload) {
            pending.push_back(Cm33Frame::build(id, uint16_t(payload.size()), payload.constData()));
        })
    {
        manager.setFrameSender([this](int id, int size, const void *p) {
            hostFrames.push_back({uint16_t(id), QByteArray(static_cast<const char *>(p), size)});
            return 0;
        });
        model.setList(manager.channelsManager());
        QStringList lines;
        sensors.command({QStringLiteral("describe")}, &lines);
        pump();
        // The simulator answers configurations; let the channel lists arrive.
        for (auto &f : hostFrames)
            sensors.onHostFrame(f.first, f.second);
        hostFrames.clear();
        pump();
    }

    void dispatch(QByteArray &bytes)
    {
        auto frame = Cm33Frame::parse(bytes);
        if (!frame)
            return;
        char *p = frame->payload.data();
        const int size = frame->size;
        switch (frame->methodID) {
        case 9: manager.onSensorDescriptorMessage(size, p); break;
        case 11: manager.onSensorRemovedMessage(size, p); break;
        case 16: manager.onSampleMessage(size, p); break;
        case 37: manager.onChannelsMessage(size, p); break;
        case 53: manager.onConverterChannelsMessage(size, p); break;
        default: break;
        }
    }

    void pump()
    {
        while (!pending.empty()) {
            QByteArray f = std::move(pending.front());
            pending.pop_front();
            dispatch(f);
        }
    }

    // What the tile views read at each refresh.
    void readTiles()
    {
        for (int r = 0; r < model.rowCount(); ++r) {
            const QModelIndex i = model.index(r);
            for (int role = ChannelsDataModel::InstantValueRole;
                 role <= ChannelsDataModel::IsOFLRole; ++role)
                benchmark::DoNotOptimize(model.data(i, role));
        }
    }

    std::vector<std::pair<uint16_t, QByteArray>> hostFrames;
};

QTemporaryDir *g_root = nullptr;
Road *g_road = nullptr;

Road &road()
{
    if (!g_road)
        g_road = new Road;
    return *g_road;
}

// Frames of `seconds` of sensor time, generated once.
uint64_t g_clock = 0;

std::vector<QByteArray> framesFor(Road &r, int seconds)
{
    std::vector<QByteArray> out;
    r.pending.clear();
    r.sensors.produceUntil(g_clock); // catch up to the sensor clock first
    r.pending.clear();
    g_clock += uint64_t(seconds) * 1000000u;
    r.sensors.produceUntil(g_clock);
    out.assign(r.pending.begin(), r.pending.end());
    r.pending.clear();
    return out;
}

void BM_FrameRoad(benchmark::State &state)
{
    Road &r = road();
    const std::vector<QByteArray> frames = framesFor(r, 100);
    const size_t perRefresh = std::max<size_t>(1, frames.size() / (100000 / 300));
    for (auto _ : state) {
        size_t n = 0;
        for (const QByteArray &f : frames) {
            QByteArray copy = f; // the link's byte array, detached on write by the channel
            copy.detach();
            r.dispatch(copy);
            if (++n % perRefresh == 0)
                r.readTiles();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(frames.size()));
    state.counters["channels"] = r.manager.channelsManager()->activeChannelCount();
    state.counters["value_INA4"] = r.manager.channelsManager()->activeChannelAt(0)->currentValue();
    state.counters["frames_per_real_second"] = double(frames.size()) / 100.0;
}

// The same, with every frame reaching the GUI thread as a queued call, as the link's signal
// does: the share of one core that the GUI thread spends at real rates is
// frames_per_real_second / items_per_second.
void BM_FrameRoadQueued(benchmark::State &state)
{
    Road &r = road();
    const std::vector<QByteArray> frames = framesFor(r, 10);
    const size_t perRefresh = std::max<size_t>(1, frames.size() / (10000 / 300));
    QObject context;
    for (auto _ : state) {
        size_t n = 0;
        for (const QByteArray &f : frames) {
            QMetaObject::invokeMethod(&context, [&r, f] {
                QByteArray copy = f;
                copy.detach();
                r.dispatch(copy);
            }, Qt::QueuedConnection);
            if (++n % perRefresh == 0) {
                QCoreApplication::processEvents();
                r.readTiles();
            }
        }
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(frames.size()));
    state.counters["gui_share_at_real_rates_percent"] = benchmark::Counter(
        double(state.iterations()) * double(frames.size()) / (900.0 * 100.0),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BareFrameCopy(benchmark::State &state)
{
    Road &r = road();
    const std::vector<QByteArray> frames = framesFor(r, 100);
    std::vector<char> sink(4096);
    for (auto _ : state) {
        for (const QByteArray &f : frames) {
            QByteArray copy = f;
            copy.detach();
            std::memcpy(sink.data(), copy.constData(), size_t(qMin(copy.size(), 4096)));
            benchmark::DoNotOptimize(sink.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(frames.size()));
}

} // namespace

BENCHMARK(BM_FrameRoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameRoadQueued)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFrameCopy)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    g_clock = 10000000;
    QCoreApplication app(argc, argv);
    g_root = new QTemporaryDir;
    qputenv("QOVII_ROOT", g_root->path().toUtf8());
    platform::setDeviceRoot(g_root->path());
    const QString table = platform::devicePath(QString::fromLatin1(SensorTable::kDevicePath));
    QDir().mkpath(QFileInfo(table).absolutePath());
    // The source tree's table: the program lives in build/bench.
    const QString source = QCoreApplication::applicationDirPath()
                           + QStringLiteral("/../../data/sensor_table.json");
    if (!QFile::copy(source, table)) {
        std::fprintf(stderr, "bench_chlist: no sensor table at %s\n", qPrintable(source));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    delete g_road;
    delete g_root;
    return 0;
}
