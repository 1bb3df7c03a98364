#pragma once
// The largest recording the program makes: a full start/stop recording of 2666666 points over
// 16 analog channels, written once by the recorder under a temporary device root ("BENCH");
// and a 24-hour data-logger recording of the same channels, one point with minimum and maximum
// per second ("DAY").
#include "BenchChannel.h"
#include "channels/ChannelsManager.h"
#include "measurement/MeasurementSaveInfo.h"
#include "measurement/MeasurementWriter.h"
#include "platform/DevicePath.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace fullrecording {

inline constexpr int kChannels = 16;
inline const QString kDir = QStringLiteral("/mnt/mntuser/data/Measurements");

// A saved full start/stop recording "BENCH" under a temporary device root, made once.
// Ends the writer's recording and saves it as NAME in the measurement folder.
inline void stopAndSave(MeasurementWriter &w, const QString &name)
{
    w.stopRecording();
    w.finishPendingStop();
    MeasurementSaveInfo info;
    info.dir = kDir;
    info.name = name;
    info.start = info.stop = QDateTime::currentDateTime();
    const QVariant v = info.toVariant();
    w.openFiles(v);
    w.writeChannelBlocks();
    w.writeSampleBlocks();
    w.writeHeaderBlock(v);
    w.closeFiles(v);
    w.reset();
}

struct Recording
{
    QTemporaryDir root;
    QString folder;
    Recording()
    {
        platform::setDeviceRoot(root.path());
        folder = root.path() + kDir;
        QDir().mkpath(folder);
        managers::ChannelsManager channels;
        std::vector<std::unique_ptr<BenchChannel>> owned;
        for (int i = 0; i < kChannels; ++i) {
            owned.emplace_back(new BenchChannel(i));
            channels.appendChannel(owned.back().get());
        }
        MeasurementWriter w;
        // The recording's clock follows the samples, so that its duration is theirs.
        int64_t now = 1'000'000'000;
        w.setClock([&now] { return now; });
        w.setChannelsManager(&channels);
        MeasurementData d;
        d.methodType = 1;
        w.start(d.toVariant());
        const int32_t perChannel = MeasurementWriter::kStartStopPointBudget / kChannels;
        std::vector<int16_t> block(10000);
        uint64_t ts = uint64_t(w.referenceStart());
        for (int32_t done = 0; done < perChannel;) {
            const int32_t n = std::min<int32_t>(int32_t(block.size()), perChannel - done);
            for (int32_t k = 0; k < n; ++k)
                block[size_t(k)] = int16_t((done + k) * 7 % 40000 - 20000);
            std::vector<int16_t> piece(block.begin(), block.begin() + n);
            for (auto &c : owned)
                c->push(ts, piece);
            w.processQueue();
            ts += uint64_t(n) * 1000;
            now = int64_t(ts);
            done += n;
        }
        stopAndSave(w, QStringLiteral("BENCH"));
    }
    QString dataFile() const { return folder + QStringLiteral("/BENCH.dwco"); }
};

inline Recording &recording()
{
    static Recording r;
    return r;
}

// The 24-hour data-logger recording "DAY" in the same folder, made once.
inline QString dayRecording()
{
    static const QString file = [] {
        Recording &r = recording();
        constexpr int64_t kSecond = 1000000;
        managers::ChannelsManager channels;
        std::vector<std::unique_ptr<BenchChannel>> owned;
        for (int i = 0; i < kChannels; ++i) {
            owned.emplace_back(new BenchChannel(i, int32_t(kSecond)));
            channels.appendChannel(owned.back().get());
        }
        MeasurementWriter w;
        int64_t now = 1'000'000'000;
        w.setClock([&now] { return now; });
        w.setChannelsManager(&channels);
        MeasurementData d;
        d.methodType = 2;
        d.storageInterval = kSecond;
        d.storageTime = 24 * 3600 * kSecond;
        d.recordMinMax = true;
        w.start(d.toVariant());
        std::vector<int16_t> hour(3600);
        uint64_t ts = uint64_t(w.referenceStart());
        for (int h = 0; h < 24; ++h) {
            for (size_t k = 0; k < hour.size(); ++k)
                hour[k] = int16_t((h * 3600 + int(k)) * 7 % 40000 - 20000);
            for (auto &c : owned)
                c->push(ts, hour);
            w.processQueue();
            ts += uint64_t(hour.size()) * uint64_t(kSecond);
            now = int64_t(ts);
        }
        stopAndSave(w, QStringLiteral("DAY"));
        return r.folder + QStringLiteral("/DAY.dwco");
    }();
    return file;
}

} // namespace fullrecording
