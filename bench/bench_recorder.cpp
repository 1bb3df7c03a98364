// Saving a full start/stop recording (2666666 points over 16 channels) beside two references in
// the same folder: the same number of bytes with plain buffered writes, and the least a durable
// save does (the family's files with the same bytes, each synced once, and the folder synced).
// Then the longest time the producer (the GUI thread) spends in addData while full buffers merge
// on the engine thread, with how often it found the ring full (the only way it can wait for the
// engine).
#include "BenchChannel.h"
#include "BenchRatio.h"

#include "channels/AbstractChannel.h"
#include "channels/ChannelsManager.h"
#include "measurement/MeasurementSaveInfo.h"
#include "measurement/MeasurementWriter.h"
#include "platform/DevicePath.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kChannels = 16;
const QString kDir = QStringLiteral("/mnt/mntuser/data/Measurements");

struct Rig
{
    QTemporaryDir root;
    managers::ChannelsManager channels;
    std::vector<std::unique_ptr<BenchChannel>> owned;
    Rig()
    {
        platform::setDeviceRoot(root.path());
        QDir().mkpath(root.path() + kDir);
        for (int i = 0; i < kChannels; ++i) {
            owned.emplace_back(new BenchChannel(i));
            channels.appendChannel(owned.back().get());
        }
    }
};

QVariant saveInfo(const QString &name)
{
    MeasurementSaveInfo info;
    info.dir = kDir;
    info.name = name;
    info.start = info.stop = QDateTime::currentDateTime();
    return info.toVariant();
}

MeasurementData startStop()
{
    MeasurementData d;
    d.methodType = 1;
    return d;
}

// Fills every buffer to its capacity (level 0, no open group).
void fill(MeasurementWriter &w, Rig &rig)
{
    const int32_t perChannel = MeasurementWriter::kStartStopPointBudget / kChannels;
    std::vector<int16_t> block(10000);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = int16_t(i % 4000 - 2000);
    uint64_t ts = uint64_t(w.referenceStart());
    for (int32_t done = 0; done < perChannel;) {
        const int32_t n = std::min<int32_t>(int32_t(block.size()), perChannel - done);
        std::vector<int16_t> piece(block.begin(), block.begin() + n);
        for (auto &c : rig.owned)
            c->push(ts, piece);
        w.processQueue();
        ts += uint64_t(n) * 1000;
        done += n;
    }
}

// A writer holding a full start/stop recording, saved as often as asked under one name.
struct FullRecordingSaver
{
    Rig rig;
    MeasurementWriter w;
    FullRecordingSaver()
    {
        w.setChannelsManager(&rig.channels);
        w.start(startStop().toVariant());
        fill(w, rig);
        w.stopRecording();
        w.finishPendingStop();
    }
    ~FullRecordingSaver() { w.reset(); }
    bool save(const QString &name)
    {
        const QVariant info = saveInfo(name);
        if (!w.openFiles(info))
            return false;
        w.writeChannelBlocks();
        w.writeSampleBlocks();
        w.writeHeaderBlock(info);
        return w.closeFiles(info);
    }
    QString folder() const { return rig.root.path() + kDir; }
};

// Removes a saved family's files; false when one stays.
bool removeFamily(const QString &folder, const QString &name)
{
    QDir dir(folder);
    for (const QString &file : dir.entryList({name + QStringLiteral(".dwco*")}, QDir::Files | QDir::Hidden))
        if (!dir.remove(file))
            return false;
    return dir.entryList({name + QStringLiteral(".dwco*")}, QDir::Files | QDir::Hidden).isEmpty();
}

void BM_SaveFullStartStop(benchmark::State &state)
{
    FullRecordingSaver saver;
    int64_t bytes = 0;
    bool saved = false;
    for (auto _ : state) {
        // A save never replaces a family it did not write: the last iteration's goes first,
        // untimed.
        if (saved) {
            state.PauseTiming();
            const bool removed = removeFamily(saver.folder(), QStringLiteral("BENCH"));
            state.ResumeTiming();
            if (!removed) {
                state.SkipWithError("the last save's files could not be removed");
                break;
            }
        }
        saved = saver.save(QStringLiteral("BENCH"));
        if (!saved) {
            state.SkipWithError("save failed");
            break;
        }
        bytes += QFileInfo(saver.folder() + "/BENCH.dwco").size();
    }
    state.SetBytesProcessed(bytes);
}

// Writes size bytes in 64 KiB buffered writes; with sync, also on disk before it returns.
bool writeBytes(const QByteArray &path, int64_t size, bool sync)
{
    static const std::vector<char> chunk(65536, 'x');
    FILE *f = std::fopen(path.constData(), "wb");
    if (!f)
        return false;
    bool ok = true;
    for (int64_t left = size; left > 0 && ok; left -= int64_t(chunk.size())) {
        const size_t n = size_t(std::min<int64_t>(left, int64_t(chunk.size())));
        ok = std::fwrite(chunk.data(), 1, n, f) == n;
    }
    if (sync)
        ok = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0 && ok;
    return std::fclose(f) == 0 && ok;
}

// The least a durable save has to do: files of the sizes a save of the full recording writes,
// each written with 64 KiB buffered writes and synced once, then the folder synced once (no
// temporaries, renames or checks).
void BM_DurableWrite(benchmark::State &state)
{
    FullRecordingSaver saver;
    if (!saver.save(QStringLiteral("SIZES"))) {
        state.SkipWithError("save failed");
        return;
    }
    std::vector<int64_t> sizes;
    for (const QFileInfo &file : QDir(saver.folder()).entryInfoList({"SIZES.*"}, QDir::Files))
        sizes.push_back(file.size());
    const QByteArray folderName = QFile::encodeName(saver.folder());
    int64_t bytes = 0;
    for (auto _ : state) {
        bool ok = true;
        for (size_t i = 0; i < sizes.size() && ok; ++i)
            ok = writeBytes(folderName + "/durable" + QByteArray::number(qulonglong(i)), sizes[i], true);
        const int dir = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = dir >= 0 && ::fsync(dir) == 0 && ok;
        if (dir >= 0)
            ::close(dir);
        if (!ok) {
            state.SkipWithError("durable write failed");
            break;
        }
        for (int64_t size : sizes)
            bytes += size;
    }
    state.counters["files"] = double(sizes.size());
    state.SetBytesProcessed(bytes);
}

// The same number of bytes, in 64 KiB buffered writes, as one file in the same folder.
void BM_PlainBufferedWrite(benchmark::State &state)
{
    Rig rig;
    // The size of a saved full recording: 2666666 triplets of int16 plus block overhead.
    const int64_t total = int64_t(MeasurementWriter::kStartStopPointBudget) / kChannels * kChannels * 6
                          + 250 * 40;
    const QByteArray path = QFile::encodeName(rig.root.path() + kDir + "/plain.bin");
    int64_t bytes = 0;
    for (auto _ : state) {
        if (!writeBytes(path, total, false)) {
            state.SkipWithError("write failed");
            break;
        }
        bytes += total;
    }
    state.SetBytesProcessed(bytes);
}

// The producer side while every buffer merges: blocks of 16 channels every millisecond into a
// writer that drains on its own thread; the worst single addData is reported.
void BM_AddDataWhileMerging(benchmark::State &state)
{
    Rig rig;
    QThread engine;
    engine.start();
    auto *w = new MeasurementWriter;
    w->setChannelsManager(&rig.channels);
    w->moveToThread(&engine);
    QMetaObject::invokeMethod(w, [&] { w->start(startStop().toVariant()); },
                              Qt::BlockingQueuedConnection);
    std::vector<int16_t> block(2000, 3);
    int64_t worstNs = 0;
    int64_t calls = 0;
    std::vector<int64_t> durations;
    std::atomic<int> merges{0};
    QObject::connect(w, &MeasurementWriter::updateCompressionRate, w, [&](int) { ++merges; },
                     Qt::DirectConnection);
    for (auto _ : state) {
        uint64_t ts = uint64_t(w->referenceStart());
        auto next = std::chrono::steady_clock::now();
        // Until every channel has merged at least twice (2000 samples per block: level 0 fills
        // after 84 blocks, level 1 after 84 more).
        for (int round = 0; round < 260; ++round) {
            for (auto &c : rig.owned) {
                QElapsedTimer t;
                t.start();
                c->push(ts, block);
                durations.push_back(t.nsecsElapsed());
                worstNs = std::max<int64_t>(worstNs, durations.back());
                ++calls;
            }
            ts += block.size() * 1000;
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
    }
    state.counters["worst_addData_us"] = double(worstNs) / 1000.0;
    // A worst call on a loaded machine is the scheduler's; the ring-full count says whether
    // the producer ever waited for the engine.
    std::sort(durations.begin(), durations.end());
    if (!durations.empty())
        state.counters["p999_addData_us"] = double(durations[durations.size() * 999 / 1000]) / 1000.0;
    state.counters["ring_full_waits"] = double(w->ringFullWaits());
    state.counters["addData_calls"] = double(calls);
    state.counters["merges"] = double(merges.load());
    state.counters["dropped"] = double(w->droppedBlocks());
    QMetaObject::invokeMethod(w, [&] { w->reset(); w->moveToThread(qApp->thread()); },
                              Qt::BlockingQueuedConnection);
    delete w;
    engine.quit();
    engine.wait();
}

} // namespace

BENCHMARK(BM_SaveFullStartStop)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(benchratio::repetitions(3))->Apply(benchratio::shortest);
BENCHMARK(BM_PlainBufferedWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(benchratio::repetitions(3))->Apply(benchratio::shortest);
BENCHMARK(BM_DurableWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(benchratio::repetitions(3))->Apply(benchratio::shortest);
BENCHMARK(BM_AddDataWhileMerging)->Unit(benchmark::kMillisecond)->Iterations(benchratio::iterations(1))->Repetitions(benchratio::repetitions(3));

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A durable save at least half as fast as the least a durable save does.
    const bool met = benchratio::runAndReport(argc, argv,
                                              {{"BM_SaveFullStartStop", "BM_PlainBufferedWrite", 0},
                                               {"BM_SaveFullStartStop", "BM_DurableWrite", 2.0}},
                                              {{"BM_AddDataWhileMerging", "worst_addData_us", 1000.0, "us"}});
    return met ? 0 : 1;
}
