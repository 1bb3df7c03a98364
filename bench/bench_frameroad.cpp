// The frame road of the running program at the heaviest sensor mix (4 INA sensors, 2 AUX
// inputs, 12 CAN sensors, 2 calculated channels), driven through the program's real path at the
// real rate: the simulated co-processor queues the frames of each 20 ms and raises one interrupt
// every 20 ms, the link thread receives them and hands them over, the application object's
// dispatch slot runs on the GUI thread, the detection routes every block to its channel, the
// channels convert and feed the formula engine, and the tile model is read every 300 ms.
//
// BM_FrameRoadFullSpeed plays the same ticks back to back, for the cost without idle wake-ups.
//
// Time is the CPU time of every thread of the program (GUI, link, engine, timers, pools), read
// from /proc/self/task; only the simulated co-processor's threads and the bench's own feeder,
// which stand for the co-processor, are left out. Counters:
//   gui_share_percent  share of one core the GUI thread spends at the real frame rate
//   gui_us_per_frame, link_us_per_frame, other_us_per_frame (all further program threads),
//   frames_per_second (of sensor time)
// Beside it, the same frames copied once each through a lock-free single-producer queue from
// a producer thread to a consumer thread that is woken once per 20 ms batch, timed the same way:
// at the real pace (the reference for the road) and as fast as it goes.
#include "BenchRatio.h"
#include "app/QtApplicationManager.h"
#include "channels/AbstractChannel.h"
#include "channels/ChannelsDataModel.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDeviceManager.h"
#include "channels/SensorTable.h"
#include "device/Cm33Frame.h"
#include "device/OpenAMPManager.h"
#include "inputs/AuxChanelDataItem.h"
#include "inputs/CalcChannelMetaData.h"
#include "inputs/CalculationChannelEnums.h"
#include "platform/DevicePath.h"
#include "platform/SimulatedCm33.h"
#include "platform/SimulatedSensors.h"
#include "platform/SystemCommandRunner.h"
#include "Util/Common/TimeUtils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>

#include <chrono>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using managers::QtApplicationManager;
using platform::SimulatedCm33;
using platform::SimulatedSensors;

namespace {

constexpr uint64_t kTickMicros = 20000;   // the simulated firmware's streaming tick
constexpr int kRefreshMs = 300;           // tiles read every 300 ms
constexpr int kSeconds = 2;               // sensor time played per iteration, in real time

double threadSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Threads that stand for the co-processor: the simulator's and the bench's feeder.
const char *const kNotProgram[] = {"CM33 Simulator", "CM33 Sensors", "bench feeder"};

// CPU seconds of all live threads of the program.
double programSeconds()
{
    double total = 0.0;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &tid : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        QFile stat(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid));
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue; // ended meanwhile
        const QByteArray name = comm.readAll().trimmed();
        if (std::any_of(std::begin(kNotProgram), std::end(kNotProgram),
                        [&name](const char *n) { return name == n; }))
            continue;
        total += stat.readAll().split(' ').value(0).toDouble() * 1e-9;
    }
    return total;
}

clockid_t currentThreadClock()
{
    clockid_t id{};
    pthread_getcpuclockid(pthread_self(), &id);
    return id;
}

using Tick = std::vector<QByteArray>; // whole frames (header and payload) of one tick

struct Road
{
    QtApplicationManager *app = nullptr;
    std::unique_ptr<SimulatedCm33> sim;
    OpenAMPManager *link = nullptr;
    clockid_t linkClock{};
    ChannelsDataModel model;

    std::mutex pendingMutex;
    std::vector<QByteArray> pending; // frames the offline sensors produced
    SimulatedSensors sensors;

    QElapsedTimer sinceRefresh;
    bool played = false;

    std::vector<Tick> ticks;
    size_t frameCount = 0;

    Road()
        : sensors([this](uint16_t id, const QByteArray &payload) {
            std::lock_guard<std::mutex> lock(pendingMutex);
            pending.push_back(Cm33Frame::build(id, uint16_t(payload.size()), payload.constData()));
        })
    {
        // The offline sensors count in the host's clock, as the link sets the co-processor's at
        // its start: the frames below are played from now, not from the machine's boot (hours
        // of samples on a machine that has been up long).
        sensors.synchronise(util::TimeUtils::monotonicRawMicros());
        // As the program starts: the simulated co-processor first, then the application's own
        // start-up, which creates the link on its thread and wires it to the dispatch.
        SimulatedCm33::Options options;
        options.sensors = false; // the frames come from the offline sensors below
        options.controlSocket = false;
        sim = std::make_unique<SimulatedCm33>(options);
        sim->addFrameListener([this](const Cm33Frame &f, const SimulatedCm33::HostMessage &) {
            sensors.onHostFrame(f.methodID, f.payload);
        });
        app = QtApplicationManager::fromObject();
        app->createEngine();
        app->init();
        waitFor([this] { return app->openAMPManager() && app->openAMPManager()->isConnected(); }, 20000);
        link = app->openAMPManager();
        if (!link) {
            std::fprintf(stderr, "bench_frameroad: the link did not come up\n");
            std::exit(1);
        }
        // After the dispatch of a batch (same sender, connected later: runs after it), as the
        // tile view's refresh would.
        sinceRefresh.start();
        QObject::connect(link, &OpenAMPManager::openAMPNotifyRecivedFrames, app, [this] {
            if (sinceRefresh.elapsed() >= kRefreshMs) {
                sinceRefresh.restart();
                readTiles();
            }
        });
        QMetaObject::invokeMethod(link, [this] { linkClock = currentThreadClock(); },
                                  Qt::BlockingQueuedConnection);
        model.setList(app->sensorDeviceManager()->channelsManager());

        // The heaviest mix.
        for (uint16_t i = 0; i < 4; ++i) {
            const char *parts[4] = {"TRPA0060", "TRPA0400", "TRTA0150", "TRPA0600"};
            sensors.plug({i, i, parts[i], 10010u + i});
        }
        for (uint16_t i = 0; i < 12; ++i)
            sensors.plug({uint16_t(256 + i), 6, i % 2 ? "TRCT-0200-00" : "TRCP-0060-00", 20001u + i});
        QStringList lines;
        sensors.command({QStringLiteral("describe")}, &lines);
        settle();
        managers::SensorDeviceManager *sdm = app->sensorDeviceManager();
        for (int port : {5, 4}) {
            AuxChanelDataItem aux;
            aux.port = port;
            aux.name = QStringLiteral("Tank level");
            aux.setInputSignalType(2);
            aux.minRange = 0.0;
            aux.maxRange = 16.0;
            aux.IOEnable = true;
            aux.interval = 1000;
            sdm->createAnalogAuxSensor(aux.toVariant());
        }
        settle();
        createCalculated(512, {"INA-4", "INA-3"});
        createCalculated(513, {"INA-2", "CAN-1"});
        settle();

        // Frames of kSeconds of sensor time, grouped by tick, starting after the engine's time
        // base so the calculated channels compute.
        uint64_t t = uint64_t(util::TimeUtils::monotonicRawMicros()) + 1000000;
        sensors.produceUntil(t);
        takePending();
        for (int k = 0; k < kSeconds * 1000000 / int(kTickMicros); ++k) {
            t += kTickMicros;
            sensors.produceUntil(t);
            ticks.push_back(takePending());
            frameCount += ticks.back().size();
        }
    }

    ~Road()
    {
        app->stopWorkerThreads();
        sim.reset();
    }

    template <typename Condition>
    static bool waitFor(Condition done, int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    std::vector<QByteArray> takePending()
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        std::vector<QByteArray> out;
        out.swap(pending);
        return out;
    }

    // Delivers what the sensors say (descriptors, channel lists) until the detection is done.
    void settle()
    {
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 300) {
            auto frames = takePending();
            for (const QByteArray &f : frames)
                sim->sendRaw(f, OpenAMPManager::kService0Address, true);
            if (!frames.empty())
                quiet.restart();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

    void createCalculated(int handle, std::initializer_list<const char *> inputNames)
    {
        managers::ChannelsManager *list = app->sensorDeviceManager()->channelsManager();
        CalcChannelMetaData item;
        item.sensorType = 7;
        item.sensorHandle = handle;
        item.name = handle == 512 ? QStringLiteral("CALC-1") : QStringLiteral("CALC-2");
        item.formulaType = CalculationChannelEnums::Addition;
        item.formula = QStringLiteral("CH1+CH2");
        item.minSamplingPeriod = 1000;
        item.quantity = 2;
        item.IOEnable = true;
        item.enable = true;
        for (const char *name : inputNames) {
            for (AbstractChannel *c : list->allChannels()) {
                if (c->name() != QLatin1String(name))
                    continue;
                CalcInputChannel in;
                in.name = c->name();
                in.id = c->uuid();
                in.rangeMin = c->rangeMin();
                in.rangeMax = c->rangeMax();
                in.samplingPeriod = c->samplingPeriod();
                item.inputs.append(in);
                item.inputAssigned.append(true);
                item.usedInputs.append(true);
                item.minRange += c->rangeMin();
                item.maxRange += c->rangeMax();
                item.minSamplingPeriod = std::max<int32_t>(item.minSamplingPeriod, c->samplingPeriod());
            }
        }
        app->sensorDeviceManager()->createCalculationChannel(item.toVariant(), false);
    }

    void readTiles()
    {
        for (int r = 0; r < model.rowCount(); ++r) {
            const QModelIndex i = model.index(r);
            for (int role = ChannelsDataModel::InstantValueRole; role <= ChannelsDataModel::IsOFLRole; ++role)
                benchmark::DoNotOptimize(model.data(i, role));
        }
    }

    // Plays every tick through the co-processor at its real pace: queue its frames, one
    // interrupt, next tick 20 ms later. The GUI thread runs its event loop meanwhile; a call
    // queued well after the last frame's hand-over limit ends the play.
    // Without realPace the ticks follow each other as fast as the co-processor's side goes.
    void play(bool realPace)
    {
        played = false;
        std::thread feeder([this, realPace] {
            pthread_setname_np(pthread_self(), "bench feeder");
            auto next = std::chrono::steady_clock::now();
            for (const Tick &tick : ticks) {
                for (const QByteArray &f : tick)
                    sim->sendRaw(f, OpenAMPManager::kService0Address, false);
                sim->postNotification(SimulatedCm33::kRxNotifyId);
                if (realPace) {
                    next += std::chrono::microseconds(kTickMicros);
                    std::this_thread::sleep_until(next);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            QMetaObject::invokeMethod(app, [this] { played = true; }, Qt::QueuedConnection);
        });
        while (!played)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        feeder.join();
    }

    double channelValue(const char *name) const
    {
        for (AbstractChannel *c : app->sensorDeviceManager()->channelsManager()->allChannels())
            if (c->name() == QLatin1String(name))
                return c->currentValue();
        return std::nan("");
    }
};

Road *g_road = nullptr;

void frameRoad(benchmark::State &state, bool realPace)
{
    Road &r = *g_road;
    const clockid_t gui = currentThreadClock();
    double guiTotal = 0.0, linkTotal = 0.0, programTotal = 0.0;
    for (auto _ : state) {
        const double g0 = threadSeconds(gui), l0 = threadSeconds(r.linkClock), p0 = programSeconds();
        r.play(realPace);
        const double g = threadSeconds(gui) - g0, l = threadSeconds(r.linkClock) - l0;
        const double p = programSeconds() - p0;
        guiTotal += g;
        linkTotal += l;
        programTotal += p;
        state.SetIterationTime(p);
    }
    const double frames = double(state.iterations()) * double(r.frameCount);
    const double sensorSeconds = double(state.iterations()) * kSeconds;
    state.SetItemsProcessed(int64_t(frames));
    state.counters["frames_per_second"] = double(r.frameCount) / kSeconds;
    state.counters["gui_us_per_frame"] = guiTotal / frames * 1e6;
    state.counters["link_us_per_frame"] = linkTotal / frames * 1e6;
    state.counters["other_us_per_frame"] = (programTotal - guiTotal - linkTotal) / frames * 1e6;
    state.counters["gui_share_percent"] = guiTotal / sensorSeconds * 100.0;
    state.counters["channels"] = r.app->sensorDeviceManager()->channelsManager()->activeChannelCount();
    state.counters["CALC1"] = r.channelValue("CALC-1");
    state.counters["CALC2"] = r.channelValue("CALC-2");
}

void BM_FrameRoad(benchmark::State &state)
{
    frameRoad(state, true);
}

void BM_FrameRoadFullSpeed(benchmark::State &state)
{
    frameRoad(state, false);
}

// Single-producer, single-consumer ring of frames without locks.
class SpscRing
{
public:
    explicit SpscRing(size_t capacity) : m_slots(capacity) {}
    bool push(QByteArray &&frame)
    {
        const size_t head = m_head.load(std::memory_order_relaxed);
        const size_t next = (head + 1) % m_slots.size();
        if (next == m_tail.load(std::memory_order_acquire))
            return false;
        m_slots[head] = std::move(frame);
        m_head.store(next, std::memory_order_release);
        return true;
    }
    bool pop(QByteArray &out)
    {
        const size_t tail = m_tail.load(std::memory_order_relaxed);
        if (tail == m_head.load(std::memory_order_acquire))
            return false;
        out = std::move(m_slots[tail]);
        m_tail.store((tail + 1) % m_slots.size(), std::memory_order_release);
        return true;
    }

private:
    std::vector<QByteArray> m_slots;
    std::atomic<size_t> m_head{0};
    std::atomic<size_t> m_tail{0};
};

// realPace: the producer hands over one tick every 20 ms, as the co-processor does; otherwise
// as fast as it can.
void bareFrames(benchmark::State &state, bool realPace)
{
    Road &r = *g_road;
    const clockid_t consumerClock = currentThreadClock();
    SpscRing ring(8192);
    std::vector<char> sink(65536);
    double total = 0.0;
    for (auto _ : state) {
        QSemaphore ready;
        std::atomic<double> producerCpu{0.0};
        const double c0 = threadSeconds(consumerClock);
        std::thread producer([&] {
            const clockid_t own = currentThreadClock();
            const double p0 = threadSeconds(own);
            auto next = std::chrono::steady_clock::now();
            for (const Tick &tick : r.ticks) {
                for (const QByteArray &f : tick) {
                    QByteArray copy(f.constData(), f.size()); // once out of the shared buffer
                    while (!ring.push(std::move(copy)))
                        std::this_thread::yield();
                }
                ready.release(); // one wake-up per batch
                if (realPace) {
                    next += std::chrono::microseconds(kTickMicros);
                    std::this_thread::sleep_until(next);
                }
            }
            producerCpu = threadSeconds(own) - p0;
        });
        for (size_t t = 0; t < r.ticks.size(); ++t) {
            ready.acquire();
            QByteArray f;
            for (size_t n = 0; n < r.ticks[t].size();) {
                if (!ring.pop(f))
                    continue;
                std::memcpy(sink.data(), f.constData(), size_t(f.size()));
                benchmark::DoNotOptimize(sink.data());
                ++n;
            }
        }
        producer.join();
        const double used = threadSeconds(consumerClock) - c0 + producerCpu.load();
        total += used;
        state.SetIterationTime(used);
    }
    const double frames = double(state.iterations()) * double(r.frameCount);
    state.SetItemsProcessed(int64_t(frames));
    state.counters["us_per_frame"] = total / frames * 1e6;
}

void BM_BareFramesThroughLockFreeQueue(benchmark::State &state)
{
    bareFrames(state, false);
}

void BM_BareFramesThroughLockFreeQueueRealPace(benchmark::State &state)
{
    bareFrames(state, true);
}

} // namespace

BENCHMARK(BM_FrameRoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchratio::iterations(4));
BENCHMARK(BM_FrameRoadFullSpeed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchratio::iterations(20));
BENCHMARK(BM_BareFramesThroughLockFreeQueueRealPace)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchratio::iterations(4));
BENCHMARK(BM_BareFramesThroughLockFreeQueue)->UseManualTime()->Unit(benchmark::kMillisecond)->Apply(benchratio::minTime<3000>);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QOVII_PLATFORM", "sim");
    QTemporaryDir root;
    qputenv("QOVII_ROOT", root.path().toUtf8());
    platform::setDeviceRoot(root.path());
    auto *app = new QtApplicationManager(argc, argv);
    platform::SystemCommandRunner::instance().setBackendOverride(1);
    const QString table = platform::devicePath(QString::fromLatin1(SensorTable::kDevicePath));
    QDir().mkpath(QFileInfo(table).absolutePath());
    const QString source = QStringLiteral(QOVII_SOURCE_DIR "/data/sensor_table.json");
    if (!QFile::copy(source, table)) {
        std::fprintf(stderr, "bench_frameroad: no sensor table at %s\n", qPrintable(source));
        return 1;
    }
    g_road = new Road;
    std::fprintf(stderr, "bench_frameroad: %d channels, %zu frames per %d s\n",
                 g_road->app->sensorDeviceManager()->channelsManager()->activeChannelCount(),
                 g_road->frameCount, kSeconds);
    const bool met = benchratio::runAndReport(
        argc, argv,
        {{"BM_FrameRoad", "BM_BareFramesThroughLockFreeQueueRealPace", 0},
         {"BM_FrameRoadFullSpeed", "BM_BareFramesThroughLockFreeQueue", 0}});
    delete g_road;
    platform::SystemCommandRunner::instance().setBackendOverride(0);
    Q_UNUSED(app)
    return met ? 0 : 1;
}
