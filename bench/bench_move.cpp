// Moving 300 recordings from internal storage to the stick beside the same copies with one sync
// per file: each of their 1200 files copied, synced once and its source removed, no folder
// synced. The move also checks each recording whole on both sides, renames its temporaries and
// makes the renames and the removal of its data file survive a power cut. Both run on the disk
// as it is, and again with every sync 3 ms slower, as a flash stick's are: there the ratio
// shows how many syncs the move makes beyond one per file.
#include "BenchChannel.h"
#include "BenchRatio.h"
#include "FullRecording.h"

#include "Util/Common/FileUtils.h"
#include "measurement/Measurement.h"
#include "storage/FileCopyer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Ten in the tests' one run (BenchRatio.h): the same code, in a fraction of the time.
const int kRecordings = benchratio::once() ? 10 : 300;
constexpr int kSlowSyncMs = 3;

// One recording's four files (name suffix to bytes): 20000 points of one channel, saved once.
const std::map<QString, QByteArray> &recording()
{
    static const std::map<QString, QByteArray> files = [] {
        QTemporaryDir root;
        platform::setDeviceRoot(root.path());
        QDir().mkpath(root.path() + fullrecording::kDir);
        managers::ChannelsManager channels;
        BenchChannel channel(0);
        channels.appendChannel(&channel);
        MeasurementWriter w;
        w.setChannelsManager(&channels);
        MeasurementData d;
        d.methodType = 1;
        w.start(d.toVariant());
        std::vector<int16_t> block(20000);
        for (size_t k = 0; k < block.size(); ++k)
            block[k] = int16_t(int(k) * 7 % 40000 - 20000);
        channel.push(uint64_t(w.referenceStart()), block);
        w.processQueue();
        fullrecording::stopAndSave(w, QStringLiteral("R"));
        std::map<QString, QByteArray> bytes;
        for (const QString &suffix : managers::Measurement::familySuffixes()) {
            QFile f(root.path() + fullrecording::kDir + QStringLiteral("/R.") + suffix);
            if (f.open(QIODevice::ReadOnly))
                bytes[suffix] = f.readAll();
        }
        platform::setDeviceRoot(QString());
        return bytes;
    }();
    return files;
}

// Internal storage holding the recordings as R000 to R299, and an empty stick folder beside it.
struct Storages
{
    QTemporaryDir root;
    QString internal = root.path() + QStringLiteral("/internal");
    QString stick = root.path() + QStringLiteral("/stick");

    bool fill()
    {
        if (!QDir(internal).removeRecursively() || !QDir(stick).removeRecursively() || !QDir().mkpath(internal)
            || !QDir().mkpath(stick) || recording().size() != 4)
            return false;
        for (int i = 0; i < kRecordings; ++i) {
            const QString name = QStringLiteral("R%1.").arg(i, 3, 10, QLatin1Char('0'));
            for (const auto &file : recording()) {
                QFile f(internal + QLatin1Char('/') + name + file.first);
                if (!f.open(QIODevice::WriteOnly) || f.write(file.second) != file.second.size())
                    return false;
            }
        }
        // On disk before the timing starts: the benches time their own syncs only.
        ::sync();
        return true;
    }
};

// Runs the files of the recordings from internal storage to the stick, with every sync through
// the file helpers made slower by delayMs; transfer returns how many files it took, or -1.
void run(benchmark::State &state, int delayMs, const std::function<int(const Storages &)> &transfer)
{
    Storages storages;
    int64_t files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!storages.fill()) {
            state.SkipWithError("could not lay out the recordings");
            break;
        }
        if (delayMs > 0)
            util::FileUtils::setSyncObserver(
                    [delayMs](const std::string &) { std::this_thread::sleep_for(std::chrono::milliseconds(delayMs)); });
        state.ResumeTiming();
        const int taken = transfer(storages);
        state.PauseTiming();
        util::FileUtils::setSyncObserver({});
        state.ResumeTiming();
        if (taken != 4 * kRecordings) {
            state.SkipWithError("not every file arrived");
            break;
        }
        files += taken;
    }
    state.counters["files"] = double(files);
}

int move(const Storages &storages)
{
    const managers::FileCopyer::Outcome out = managers::FileCopyer::moveFolder(storages.internal, storages.stick, true);
    return out.complete ? 4 * out.moved : -1;
}

int copySynced(const Storages &storages)
{
    int files = 0;
    for (const QString &name : QDir(storages.internal).entryList(QDir::Files, QDir::Name)) {
        const std::string from = QFile::encodeName(storages.internal + QLatin1Char('/') + name).toStdString();
        const std::string to = QFile::encodeName(storages.stick + QLatin1Char('/') + name).toStdString();
        if (!util::FileUtils::copySynced(from, to) || ::unlink(from.c_str()) != 0)
            return -1;
        ++files;
    }
    return files;
}

void BM_Move300Recordings(benchmark::State &state) { run(state, 0, move); }
void BM_CopySyncedPerFile(benchmark::State &state) { run(state, 0, copySynced); }
void BM_Move300RecordingsSlowSync(benchmark::State &state) { run(state, kSlowSyncMs, move); }
void BM_CopySyncedPerFileSlowSync(benchmark::State &state) { run(state, kSlowSyncMs, copySynced); }

} // namespace

BENCHMARK(BM_Move300Recordings)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(benchratio::iterations(1))->Repetitions(benchratio::repetitions(3));
BENCHMARK(BM_CopySyncedPerFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(benchratio::iterations(1))->Repetitions(benchratio::repetitions(3));
BENCHMARK(BM_Move300RecordingsSlowSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(benchratio::iterations(1))->Repetitions(benchratio::repetitions(3));
BENCHMARK(BM_CopySyncedPerFileSlowSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(benchratio::iterations(1))->Repetitions(benchratio::repetitions(3));

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Four syncs a recording are the copies' own; the move adds one for the stick's folder and
    // one for the internal folder (on a stick that keeps order, as the disk here).
    const bool met = benchratio::runAndReport(argc, argv,
                                              {{"BM_Move300Recordings", "BM_CopySyncedPerFile", 0},
                                               {"BM_Move300RecordingsSlowSync", "BM_CopySyncedPerFileSlowSync", 1.8}});
    return met ? 0 : 1;
}
