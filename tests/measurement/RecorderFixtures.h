#pragma once

#include "channels/AbstractChannel.h"
#include "channels/ChannelsManager.h"
#include "measurement/MeasurementSaveInfo.h"
#include "measurement/MeasurementWriter.h"

#include <QDateTime>

#include <vector>

// A channel of any format that hands its blocks to the recorder the way the real channels do:
// under its own mutex, only while a recorder is attached.
class RecorderTestChannel : public AbstractChannel
{
public:
    RecorderTestChannel(channelFormatType format, channelDataType dataType, int32_t period,
                        const QString &name)
        : AbstractChannel(nullptr, 0, format, dataType, false, nullptr)
    {
        setSamplingPeriod(period);
        setName(name);
        setColour(QStringLiteral("#2f5597"));
        setDescription(name + QStringLiteral(" description"));
        setRangeMin(-1.0);
        setRangeMax(10.0);
        setFullScale(10.0);
    }
    void processSampleBlock(uint64_t, uint32_t, uint16_t, uint16_t, void *) override {}
    void armTrigger(int, float) override {}
    void resetMinMax() override {}
    void setZero() override {}
    void setInputRange(int32_t, int32_t, int32_t) override {}

    MeasurementWriter *recorder() const { return m_recorder; }

    // One block of 16-bit words (counts or triplets).
    void push(uint64_t timestamp, const std::vector<int16_t> &words)
    {
        QMutexLocker lock(&m_mutex);
        if (m_recorder)
            m_recorder->addData(timestamp, uuid(), formatType(), dataType(),
                                static_cast<uint32_t>(samplingPeriod()), words.data(), words.size());
    }
    void push(uint64_t timestamp, const std::vector<float> &values)
    {
        QMutexLocker lock(&m_mutex);
        if (m_recorder)
            m_recorder->addData(timestamp, uuid(), formatType(), dataType(),
                                static_cast<uint32_t>(samplingPeriod()), values.data(), values.size());
    }
};

// A writer on a channel list of one INA channel.
struct RecorderRig
{
    managers::ChannelsManager channels;
    RecorderTestChannel ina{AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS,
                            1000, QStringLiteral("INA-1")};
    MeasurementWriter w;
    RecorderRig()
    {
        channels.appendChannel(&ina);
        w.setChannelsManager(&channels);
    }
};

// A start/stop recording request.
inline QVariant startStopRecord()
{
    MeasurementData d;
    d.methodType = 1;
    return d.toVariant();
}

inline QVariant saveInfo(const QString &name, const QString &dir = QStringLiteral("/mnt/mntuser/data/Measurements"))
{
    MeasurementSaveInfo info;
    info.dir = dir;
    info.name = name;
    info.comment = QStringLiteral("first run");
    info.start = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    info.stop = QDateTime(QDate(2024, 3, 5), QTime(14, 9, 10));
    return info.toVariant();
}

// The save as the engine runs it; true when the family was written.
inline bool saveRecording(MeasurementWriter &w, const QVariant &info)
{
    w.finishPendingStop();
    w.processQueue();
    if (!w.openFiles(info)) {
        w.reset();
        return false;
    }
    w.writeChannelBlocks();
    w.writeSampleBlocks();
    w.writeHeaderBlock(info);
    const bool ok = w.closeFiles(info);
    w.reset();
    return ok;
}
