#include "measurement/MeasurementWriter.h"

#include "Util/Cbor/CborCodec.h"
#include "Util/Cbor/Data.h"
#include "Util/Cbor/List.h"
#include "Util/Cbor/Map.h"
#include "Util/Cbor/TemplObj.h"
#include "Util/Common/Crc.h"
#include "Util/Common/FileCalls.h"
#include "Util/Common/FileUtils.h"
#include "Util/Common/TimeUtils.h"
#include "channels/ChannelsManager.h"
#include "device/PersistentSettings.h"
#include "measurement/CborNodes.h"
#include "measurement/MeasurementChannelDescription.h"
#include "measurement/MeasurementEnums.h"
#include "measurement/MeasurementIndexFile.h"
#include "measurement/MeasurementManager.h"
#include "measurement/MeasurementSaveInfo.h"
#include "platform/DevicePath.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {

using namespace cbornodes;

const char *kDateTimeFormat = "dd.MM.yyyy HH:mm:ss";

// Splits a block at the instant t: head holds the samples whose slots end by t, tail the rest
// (the sample whose slot holds t first). Either may be left empty.
void splitBlockAt(const SampleBlockRecord &entry, int64_t t, SampleBlockRecord &head,
                  SampleBlockRecord &tail)
{
    const bool triplets = entry.dataType == 1;
    const int64_t countPerSample = triplets ? 3 : 1;
    const int64_t wordsPerSample =
        triplets ? 3 : (entry.formatType == AbstractChannel::FORMAT_CALCULATION ? 2 : 1);
    const int64_t samples = std::min<int64_t>(entry.count / countPerSample,
                                              int64_t(entry.samples.size()) / wordsPerSample);
    const int64_t p = entry.samplingPeriod;
    const int64_t ts = static_cast<int64_t>(entry.timestamp);
    // A block without a period cannot be placed after t: it stays whole before it.
    int64_t k = samples;
    if (p > 0)
        k = t <= ts ? 0 : std::min<int64_t>(samples, (t - ts) / p);
    head = entry;
    tail = entry;
    head.samples.resize(size_t(k * wordsPerSample));
    head.count = static_cast<int32_t>(k * countPerSample);
    tail.samples.erase(tail.samples.begin(),
                       tail.samples.begin() + std::min<int64_t>(k * wordsPerSample,
                                                                int64_t(tail.samples.size())));
    tail.count = std::max<int32_t>(0, entry.count - head.count);
    tail.timestamp = entry.timestamp + uint64_t(k * std::max<int64_t>(p, 0));
}

// The head of a CBOR item in its shortest form (major type 0 integer, 2 byte string, 4 array).
void appendCborHead(std::vector<uint8_t> &out, uint8_t major, uint64_t value)
{
    const uint8_t m = static_cast<uint8_t>(major << 5);
    int bytes = 0;
    if (value < 24) {
        out.push_back(static_cast<uint8_t>(m | value));
        return;
    }
    if (value <= 0xFFu) {
        out.push_back(m | 24);
        bytes = 1;
    } else if (value <= 0xFFFFu) {
        out.push_back(m | 25);
        bytes = 2;
    } else if (value <= 0xFFFFFFFFu) {
        out.push_back(m | 26);
        bytes = 4;
    } else {
        out.push_back(m | 27);
        bytes = 8;
    }
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A base name that stays one file name in its folder.
bool isSafeBaseName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

// Channels the recorder keeps points of; others are attached but their blocks are dropped.
bool recordable(AbstractChannel::channelFormatType format)
{
    return format == AbstractChannel::FORMAT_CALCULATION || format == AbstractChannel::FORMAT_CAN_SENSOR
           || format == AbstractChannel::FORMAT_ANALOG || format == AbstractChannel::FORMAT_AUX;
}

QString familyPath(const MeasurementSaveInfo &info, const char *extension)
{
    return info.dir + QLatin1Char('/') + info.name + QLatin1Char('.') + QLatin1String(extension);
}

} // namespace

MeasurementWriter::MeasurementWriter(QObject *parent)
    : QObject(parent)
    , m_ring(kRingSize)
    , m_maxDuration(managers::PersistentSettings::getInstance()->MeasurementMethod_DurationMax())
    , m_drainTimer(new QTimer(this))
    , m_stopTimer(new QTimer(this))
{
    if (auto *engine = qobject_cast<MeasurementManager *>(parent))
        m_channels = engine->channelsManager();
    if (m_maxDuration <= 0)
        m_maxDuration = 604800000000LL;
    m_drainTimer->setInterval(kDrainIntervalMs);
    connect(m_drainTimer, &QTimer::timeout, this, &MeasurementWriter::drain);
    m_stopTimer->setSingleShot(true);
    m_stopTimer->setInterval(kStopDelayMs);
    connect(m_stopTimer, &QTimer::timeout, this, &MeasurementWriter::stopDelayElapsed);
}

MeasurementWriter::~MeasurementWriter()
{
    m_accepting = false;
    detachChannels();
}

int64_t MeasurementWriter::now() const
{
    return m_clock ? m_clock() : util::TimeUtils::monotonicRawMicros();
}

void MeasurementWriter::setStopDelayMs(int ms)
{
    m_stopTimer->setInterval(ms);
}

bool MeasurementWriter::isStopPending() const
{
    return m_stopTimer->isActive();
}

// ---- producer -------------------------------------------------------------------------------

void MeasurementWriter::addData(uint64_t timestamp, QUuid id,
                                AbstractChannel::channelFormatType format,
                                AbstractChannel::channelDataType dataType,
                                uint32_t samplingPeriod, const void *data, uint64_t count)
{
    const uint64_t words = format == AbstractChannel::FORMAT_CALCULATION ? 2 * count : count;
    if (!m_accepting.load() || data == nullptr || count == 0
        || count > static_cast<uint64_t>(std::numeric_limits<int32_t>::max() / 2)) {
        return;
    }
    QElapsedTimer waited;
    if (!m_free.tryAcquire(1, 0)) {
        m_fullWaits.fetch_add(1);
        waited.start();
    }
    while (waited.isValid() && !m_free.tryAcquire(1, 1)) {
        // The drain frees slots every 10 ms; a stop or a drain that stays away ends the wait.
        if (!m_accepting.load() || waited.elapsed() >= kRingFullWaitLimitMs) {
            m_dropped.fetch_add(1);
            return;
        }
    }
    if (m_writeIndex >= kRingSize)
        m_writeIndex = 0;
    SampleBlockRecord &slot = m_ring[static_cast<size_t>(m_writeIndex)];
    ++m_writeIndex;
    slot.timestamp = timestamp;
    slot.channelId = id;
    slot.dataType = dataType;
    slot.formatType = format;
    slot.samplingPeriod = static_cast<int32_t>(samplingPeriod);
    const auto *src = static_cast<const int16_t *>(data);
    slot.samples.assign(src, src + words);
    slot.count = static_cast<int32_t>(count);
    m_used.release(1);
}

// ---- start and stop -------------------------------------------------------------------------

bool MeasurementWriter::start(const QVariant &variant)
{
    QMutexLocker lock(&m_mutex);
    if (m_hasRecording || m_recording || m_stopTimer->isActive())
        return false;
    MeasurementData data;
    if (!MeasurementData::fromVariant(variant, data))
        return false;
    switch (data.methodType) {
    case MeasurementEnums::MEASUREMENT_METHOD_TYPE_START_STOP:
        break;
    case MeasurementEnums::MEASUREMENT_METHOD_TYPE_DATA_LOGGER:
        // A step of 0 would never move on; a time below one step stores nothing.
        if (data.storageInterval <= 0 || data.storageTime <= 0 || data.pretriggerTime < 0)
            return false;
        break;
    case MeasurementEnums::MEASUREMENT_METHOD_TYPE_ONLINE_MEASUREMENT:
        if (data.storageInterval < kOnlineMinInterval || data.storageInterval > kOnlineMaxInterval
            || data.storageTime < data.storageInterval)
            return false;
        break;
    default:
        return false;
    }
    const MeasurementData previous = m_data;
    const QVariant previousVariant = m_dataVariant;
    m_data = data;
    m_dataVariant = variant;
    bool started = false;
    if (data.methodType == MeasurementEnums::MEASUREMENT_METHOD_TYPE_START_STOP)
        started = startStartStop();
    else if (data.methodType == MeasurementEnums::MEASUREMENT_METHOD_TYPE_DATA_LOGGER)
        started = startDataLogger();
    else
        started = startOnline();
    if (!started) {
        m_data = previous;
        m_dataVariant = previousVariant;
        m_buffers.clear();
        m_bufferIds.clear();
        m_startChannels.clear();
        return false;
    }
    return true;
}

bool MeasurementWriter::startChannels(const Planner &plan)
{
    struct Item
    {
        AbstractChannel *channel;
        int position;
        BufferPlan plan;
    };
    std::vector<Item> items;
    std::vector<StartChannel> listed;
    uint64_t bytes = 0;
    const auto active = m_channels ? m_channels->activeChannels() : managers::ChannelsManager::ChannelVector();
    for (AbstractChannel *channel : active) {
        if (!channel || (!m_data.channels.isEmpty() && !m_data.channels.contains(channel->uuid())))
            continue;
        // Every active channel has its place in the file, also one that records nothing; the
        // places run from 0 without a hole, as the readers number the channels.
        const int place = int(listed.size());
        listed.push_back({channel->uuid(), place, MeasurementChannelDescription::of(*channel)});
        if (!channel->isIoEnabled())
            continue;
        Item item{channel, place, plan(*channel)};
        if (item.plan.record) {
            if (item.plan.capacity < 1)
                return false;
            bytes += RecorderChannelBuffer::bytesFor(
                channel->formatType() == AbstractChannel::FORMAT_CALCULATION, item.plan.capacity,
                item.plan.extremes, item.plan.pretrigger);
        }
        items.push_back(item);
    }
    if (bytes > m_memoryBudget)
        return false;
    std::vector<std::unique_ptr<RecorderChannelBuffer>> buffers;
    for (const Item &item : items) {
        if (!item.plan.record)
            continue;
        auto buffer = std::make_unique<RecorderChannelBuffer>(
            item.channel->formatType() == AbstractChannel::FORMAT_CALCULATION);
        if (!buffer->allocate(item.plan.capacity, item.plan.extremes, item.plan.pretrigger))
            return false;
        buffers.push_back(std::move(buffer));
    }

    m_writeIndex = 0;
    m_readIndex = 0;
    m_endTime = 0;
    m_measurementId = QUuid::createUuid();
    m_buffers.clear();
    m_bufferIds.clear();
    m_startChannels = std::move(listed);
    m_attached.clear();
    m_highestCompressionLevel = 0;
    m_largestStoredCount = 0;
    m_forcedStop = false;
    m_timedEnd = false;
    m_lateBlocks = false;
    m_blocksInLook = false;
    m_stopOnTail = false;
    m_waitingForTrigger = false;
    m_triggerTime = kNoTrigger;
    m_afterTrigger.clear();
    m_elapsedSeconds = 0;
    m_method = m_data.methodType;
    // Fresh ring: all slots free, none used. No producer is attached at this point.
    m_used.acquire(m_used.available());
    m_free.acquire(m_free.available());
    m_free.release(kRingSize);
    m_dropped = 0;
    m_fullWaits = 0;
    m_accepting = true;
    m_hasRecording = true;
    auto next = buffers.begin();
    for (const Item &item : items) {
        AbstractChannel *channel = item.channel;
        if (item.plan.rawAux)
            channel->setDataType(AbstractChannel::DATA_SINGLE_COUNTS);
        if (item.plan.record) {
            RecorderChannelBuffer &buffer = **next;
            buffer.channelPosition = item.position;
            buffer.dataType = channel->dataType();
            buffer.samplingPeriod = static_cast<uint64_t>(std::max<int32_t>(channel->samplingPeriod(), 0));
            m_buffers.push_back(std::move(*next));
            m_bufferIds.push_back(channel->uuid());
            ++next;
        }
        m_attached.push_back(channel->uuid());
        channel->setRecorder(this);
        if (item.plan.arm)
            channel->armTrigger(m_data.triggerSlope, m_data.triggerSensorLevel);
    }
    return true;
}

void MeasurementWriter::startDrain()
{
    m_recording = true;
    m_toldSeconds = -1;
    m_drainTimer->start(kDrainIntervalMs);
}

bool MeasurementWriter::startStartStop()
{
    int n = m_channels ? m_channels->numberOfActiveChannels() : 0;
    if (n <= 0 && m_channels)
        n = m_channels->activeChannelCount();
    const int32_t capacity = n > 0 ? m_pointBudget / n : 0;
    const int64_t start = now();
    const bool ok = startChannels([capacity](const AbstractChannel &channel) {
        BufferPlan plan;
        plan.record = recordable(channel.formatType());
        plan.capacity = std::max<int32_t>(capacity, 1);
        return plan;
    });
    if (!ok)
        return false;
    m_startTime = m_referenceStart = start;
    m_running = true;
    m_endTime = m_referenceStart + m_maxDuration;
    startDrain();
    return true;
}

bool MeasurementWriter::startDataLogger()
{
    const MeasurementData &d = m_data;
    const bool fast = d.storageInterval == 100;
    const bool ok = startChannels([&d, fast](const AbstractChannel &channel) {
        BufferPlan plan;
        const auto format = channel.formatType();
        plan.record = recordable(format);
        const bool aux = format == AbstractChannel::FORMAT_AUX;
        // At 0.1 ms only the AUX inputs, switched to raw samples, store that fast.
        plan.rawAux = aux && fast;
        const int64_t step = fast && !aux ? 1000 : d.storageInterval;
        plan.capacity = int32_t(std::min<int64_t>(d.storageTime / step, std::numeric_limits<int32_t>::max()));
        plan.extremes = d.recordMinMax;
        const bool triplets = plan.rawAux ? false : channel.dataType() == AbstractChannel::DATA_TRIPLETS;
        const int64_t period = plan.rawAux ? 100 : channel.samplingPeriod();
        if (d.triggerEnable) {
            // Besides the pre-trigger the ring holds what the other channels deliver ahead of
            // the trigger channel's crossing: their samples from the trigger on are stored.
            const int64_t held = (period > 0 ? (d.pretriggerTime + kTriggerLeadUs) / period : 0) + 1;
            plan.pretrigger = int32_t(std::min<int64_t>(held * (triplets ? 3 : 1),
                                                        std::numeric_limits<int32_t>::max() / 3 * 3));
        }
        plan.arm = d.triggerEnable && channel.uuid() == d.triggerChannelId;
        return plan;
    });
    if (!ok)
        return false;
    m_referenceStart = now();
    m_waitingForTrigger = d.triggerEnable;
    if (d.triggerEnable) {
        m_endTime = std::numeric_limits<int64_t>::max();
        m_running = false;
    } else {
        m_startTime = m_referenceStart;
        m_endTime = m_referenceStart + d.storageTime;
        for (auto &buffer : m_buffers)
            buffer->nextStorageTime = m_referenceStart;
        m_running = true;
    }
    startDrain();
    return true;
}

bool MeasurementWriter::startOnline()
{
    const MeasurementData &d = m_data;
    const bool ok = startChannels([&d](const AbstractChannel &channel) {
        BufferPlan plan;
        plan.record = recordable(channel.formatType());
        plan.capacity = int32_t(std::min<int64_t>(d.storageTime / d.storageInterval,
                                                  std::numeric_limits<int32_t>::max()));
        return plan;
    });
    if (!ok)
        return false;
    m_startTime = m_referenceStart = now();
    m_endTime = std::numeric_limits<int64_t>::max();
    for (auto &buffer : m_buffers)
        buffer->nextStorageTime = m_referenceStart;
    m_running = true;
    startDrain();
    emit onlineStarted();
    return true;
}

void MeasurementWriter::endRecording()
{
    m_recording = false;
    // An end time reached stays the end, also when the drain saw it late.
    m_stopBegan = now();
    m_endTime = std::min(m_endTime, m_stopBegan);
    m_lateBlocks = false;
    m_blocksInLook = false;
    emit measurementOnGoingStatus(false);
}

void MeasurementWriter::stopRecording()
{
    if (!m_recording)
        return;
    endRecording();
    m_stopTimer->start();
}

bool MeasurementWriter::noteArrival(const SampleBlockRecord &entry)
{
    RecorderChannelBuffer *buffer = bufferFor(entry.channelId);
    if (!buffer)
        return false;
    const int64_t samples = entry.dataType == AbstractChannel::DATA_TRIPLETS ? entry.count / 3 : entry.count;
    const int64_t until = int64_t(entry.timestamp) + samples * std::max<int32_t>(entry.samplingPeriod, 0);
    const bool wasShort = buffer->receivedUntil < m_endTime;
    buffer->receivedUntil = std::max(buffer->receivedUntil, until);
    return wasShort;
}

bool MeasurementWriter::blocksReachTheEnd() const
{
    for (const auto &buffer : m_buffers) {
        if (buffer->receivedUntil < m_endTime)
            return false;
    }
    return true;
}

bool MeasurementWriter::anyBlockTaken() const
{
    return std::any_of(m_buffers.begin(), m_buffers.end(),
                       [](const auto &buffer) { return buffer->receivedUntil > 0; });
}

void MeasurementWriter::stopDelayElapsed()
{
    if (m_recording)
        return; // a stop that finishPendingStop or a new start already took over
    processQueue();
    // Blocks still coming for channels short of the end time, or nothing coming at all after
    // blocks did come: the machine is late, the sensors are not gone. A channel that delivers
    // nothing more while the others do does not hold the stop.
    // A save that waits for the stop does not wait on a silent link: nothing came for a whole
    // stop delay, far beyond a block's period and its transport.
    const bool silent = !m_blocksInLook && anyBlockTaken() && !m_stopOnTail;
    if (!m_forcedStop && (m_lateBlocks || silent) && !blocksReachTheEnd()
        && now() - m_stopBegan < kStopWaitLimitUs) {
        m_lateBlocks = false;
        m_blocksInLook = false;
        m_stopTimer->start();
        return;
    }
    stopMeasurement();
}

void MeasurementWriter::prepareForcedStop()
{
    m_recording = false;
    m_forcedStop = true;
    m_endTime = now();
}

void MeasurementWriter::finishPendingStop()
{
    if (!m_stopTimer->isActive() && !m_recording)
        return;
    m_stopTimer->stop();
    if (m_recording)
        endRecording();
    stopMeasurement();
}

bool MeasurementWriter::tailIsIn() const
{
    // A channel that never delivered has nothing on its way to wait for.
    for (const auto &buffer : m_buffers) {
        if (buffer->receivedUntil > 0 && buffer->receivedUntil < m_endTime)
            return false;
    }
    return true;
}

bool MeasurementWriter::completeStopWhenTailIn()
{
    if (m_recording)
        stopRecording();
    if (!m_stopTimer->isActive())
        return true;
    processQueue();
    if (tailIsIn()) {
        stopMeasurement();
        return true;
    }
    // The drain completes the stop as soon as the tail is in; the stop's looks bound the wait
    // for a channel fallen silent.
    m_stopOnTail = true;
    emit awaitingTail();
    return false;
}

bool MeasurementWriter::awaitTail(int boundMs)
{
    QElapsedTimer waited;
    waited.start();
    emit awaitingTail();
    for (;;) {
        processQueue();
        // Bounded: also the first blocks of a channel that has not delivered yet are waited for.
        if (blocksReachTheEnd())
            return true;
        if (waited.elapsed() >= boundMs)
            return false;
        QThread::msleep(1);
    }
}

void MeasurementWriter::drain()
{
    processQueue();
    if (m_stopOnTail && !m_recording && m_stopTimer->isActive() && tailIsIn())
        stopMeasurement();
}

void MeasurementWriter::detachChannels()
{
    if (!m_channels) {
        m_attached.clear();
        return;
    }
    // Every channel attached at the start, also one that left the active list meanwhile.
    std::vector<AbstractChannel *> channels;
    for (const QUuid &id : m_attached) {
        if (AbstractChannel *c = m_channels->channelByUuid(id))
            channels.push_back(c);
    }
    for (AbstractChannel *c : m_channels->activeChannels()) {
        if (c && std::find(channels.begin(), channels.end(), c) == channels.end())
            channels.push_back(c);
    }
    for (AbstractChannel *c : channels) {
        c->setRecorder(nullptr);
        if (c->formatType() == AbstractChannel::FORMAT_AUX && m_data.storageInterval == 100)
            c->setDataType(AbstractChannel::DATA_TRIPLETS);
        c->disarmTrigger();
    }
    m_attached.clear();
}

void MeasurementWriter::stopMeasurement()
{
    m_stopTimer->stop();
    if (QThread::currentThread() == m_drainTimer->thread())
        m_drainTimer->stop();
    else
        QMetaObject::invokeMethod(m_drainTimer, "stop", Qt::QueuedConnection);
    // A producer waiting on a full ring holds its channel's mutex; it must give up before
    // the channel can be detached.
    m_accepting = false;
    detachChannels();
    const bool timedEnd = std::exchange(m_timedEnd, false);
    // The forced save at a power-off has already kept the recording: no save screen after it.
    if (!m_forcedStop && (m_data.autoRepeat ? m_running : timedEnd))
        emit maxTimeElapsed(now() - m_endTime);
    m_running = false;
    m_stopOnTail = false;
    emit stopCompleted();
}

void MeasurementWriter::reset()
{
    m_stopTimer->stop();
    m_drainTimer->stop();
    m_accepting = false;
    detachChannels();
    m_buffers.clear();
    m_bufferIds.clear();
    m_startChannels.clear();
    m_used.acquire(m_used.available());
    m_running = m_recording = false;
    m_forcedStop = false;
    m_timedEnd = false;
    m_lateBlocks = false;
    m_blocksInLook = false;
    m_stopOnTail = false;
    m_waitingForTrigger = false;
    m_hasRecording = false;
    m_method = 0;
}

int MeasurementWriter::maxDurationHours() const
{
    return static_cast<int>(m_maxDuration / kMicrosPerHour);
}

void MeasurementWriter::setMaxDurationHours(int hours)
{
    if (hours <= 0)
        return;
    const qint64 micros = static_cast<qint64>(hours) * kMicrosPerHour;
    m_maxDuration = micros;
    managers::PersistentSettings::getInstance()->setMeasurementMethod_DurationMax(micros);
}

// ---- drain ----------------------------------------------------------------------------------

void MeasurementWriter::processQueue()
{
    const int64_t t = now();
    if (m_recording) {
        if (m_running) {
            if (m_method == MeasurementEnums::MEASUREMENT_METHOD_TYPE_DATA_LOGGER
                && m_data.useRingMemory && t >= m_endTime) {
                m_startTime = m_endTime;
                m_endTime += m_data.storageTime;
                m_elapsedSeconds = 0;
            } else {
                m_elapsedSeconds = static_cast<int>((t - m_startTime) / 1000000);
            }
        }
        // Once a second, not at every drain: each is a queued call to the GUI thread that
        // updates the screen, and hundreds a second held its other work back on a slow build.
        if (m_elapsedSeconds != m_toldSeconds) {
            m_toldSeconds = m_elapsedSeconds;
            emit recordingTimeChanged(m_elapsedSeconds);
        }
        if (t >= m_endTime && !m_data.useRingMemory) {
            // Said once the stop is complete: a save asked for then has every block.
            m_timedEnd = true;
            stopRecording();
        }
    }
    while (m_used.tryAcquire(1, 0)) {
        if (m_readIndex >= kRingSize)
            m_readIndex = 0;
        const SampleBlockRecord &entry = m_ring[static_cast<size_t>(m_readIndex)];
        if (noteArrival(entry) && !m_recording)
            m_lateBlocks = true;
        m_blocksInLook = true;
        switch (m_method) {
        case MeasurementEnums::MEASUREMENT_METHOD_TYPE_START_STOP:
            processStartStopBlock(entry);
            break;
        case MeasurementEnums::MEASUREMENT_METHOD_TYPE_DATA_LOGGER:
            processDataLoggerBlock(entry);
            break;
        case MeasurementEnums::MEASUREMENT_METHOD_TYPE_ONLINE_MEASUREMENT:
            processOnlineBlock(entry);
            break;
        default:
            break;
        }
        ++m_readIndex;
        m_free.release(1);
    }
}

RecorderChannelBuffer *MeasurementWriter::bufferFor(const QUuid &id) const
{
    for (size_t i = 0; i < m_bufferIds.size(); ++i) {
        if (m_bufferIds[i] == id)
            return m_buffers[i].get();
    }
    return nullptr;
}

void MeasurementWriter::processStartStopBlock(const SampleBlockRecord &entry)
{
    RecorderChannelBuffer *buffer = bufferFor(entry.channelId);
    if (!buffer)
        return;
    RecorderChannelBuffer::Span span;
    span.start = static_cast<uint64_t>(m_referenceStart);
    span.end = static_cast<uint64_t>(std::max<int64_t>(m_endTime, 0));
    span.recording = m_recording;
    const int level = buffer->processStartStop(entry, span);
    if (level >= 0)
        emit updateCompressionRate(level);
}

int64_t MeasurementWriter::effectiveInterval(const RecorderChannelBuffer &buffer) const
{
    // 0.1 ms applies to the channels sampled that fast; the others store every millisecond.
    if (m_method == MeasurementEnums::MEASUREMENT_METHOD_TYPE_DATA_LOGGER
        && m_data.storageInterval == 100 && buffer.samplingPeriod != 100)
        return 1000;
    return m_data.storageInterval;
}

int64_t MeasurementWriter::firstStoredTime() const
{
    if (m_method != MeasurementEnums::MEASUREMENT_METHOD_TYPE_DATA_LOGGER || !m_data.useRingMemory)
        return m_referenceStart;
    // A ring that went round keeps its last lap, which the files' rows start with.
    int64_t first = m_referenceStart;
    bool lapped = false;
    for (const auto &buffer : m_buffers) {
        if (!buffer->wrapped || buffer->capacity <= 0)
            continue;
        const int64_t t = buffer->nextStorageTime - int64_t(buffer->capacity) * effectiveInterval(*buffer);
        first = lapped ? std::min(first, t) : t;
        lapped = true;
    }
    return first;
}

int64_t MeasurementWriter::heldPretrigger() const
{
    const int64_t trigger = m_triggerTime.load();
    if (m_method != MeasurementEnums::MEASUREMENT_METHOD_TYPE_DATA_LOGGER || !m_data.triggerEnable
        || trigger == kNoTrigger)
        return 0;
    return trigger - firstStoredTime();
}

RecorderChannelBuffer::Storing MeasurementWriter::storingFor(const RecorderChannelBuffer &buffer) const
{
    RecorderChannelBuffer::Storing how;
    how.interval = effectiveInterval(buffer);
    how.ring = m_data.useRingMemory;
    // The online feed always carries minimum and maximum.
    how.extremes = m_data.recordMinMax
                   || m_method == MeasurementEnums::MEASUREMENT_METHOD_TYPE_ONLINE_MEASUREMENT;
    // Ring memory keeps storing while it records (its end time only marks the elapsed time);
    // after the stop nothing later than the stop is stored.
    how.end = how.ring && m_recording ? std::numeric_limits<int64_t>::max() : m_endTime;
    return how;
}

void MeasurementWriter::processDataLoggerBlock(const SampleBlockRecord &entry)
{
    RecorderChannelBuffer *buffer = bufferFor(entry.channelId);
    if (!buffer)
        return;
    // Until the trigger the samples only fill the pre-trigger rings; after the stop the end
    // time bounds what is still stored.
    if (m_waitingForTrigger) {
        const int64_t trigger = m_triggerTime.load();
        if (trigger == kNoTrigger) {
            buffer->collectPretrigger(entry);
            return;
        }
        // Blocks that came in while the trigger was on its way: what lies before it is
        // pre-trigger, the rest is stored once the recording runs.
        SampleBlockRecord head, tail;
        splitBlockAt(entry, trigger, head, tail);
        if (head.count > 0)
            buffer->collectPretrigger(head);
        if (tail.count > 0)
            m_afterTrigger.push_back(std::move(tail));
        return;
    }
    buffer->processLogger(entry, storingFor(*buffer));
}

void MeasurementWriter::processOnlineBlock(const SampleBlockRecord &entry)
{
    RecorderChannelBuffer *buffer = bufferFor(entry.channelId);
    if (!buffer)
        return;
    const auto stored = buffer->processLogger(entry, storingFor(*buffer));
    if (stored == RecorderChannelBuffer::Stored::Dropped)
        return;
    const int32_t pending = buffer->pendingPoints();
    // A packet gathers at least kOnlineGatherMicros of points; once the storing is over the
    // rest goes at once.
    if (stored == RecorderChannelBuffer::Stored::Ended
        || int64_t(pending) * m_data.storageInterval >= kOnlineGatherMicros)
        sendOnlinePoints(*buffer, pending);
}

void MeasurementWriter::sendOnlinePoints(RecorderChannelBuffer &buffer, int32_t n)
{
    const int element = buffer.isFloat() ? 4 : 2;
    const uint64_t stepMs = uint64_t(m_data.storageInterval / 1000);
    while (n > 0) {
        const int32_t points = std::min(n, kOnlineMaxPoints);
        const int values = 3 * points * element;
        QByteArray packet(kOnlinePacketHead + values, Qt::Uninitialized);
        auto *out = reinterpret_cast<uint8_t *>(packet.data());
        qToLittleEndian<quint16>(quint16(buffer.channelPosition), out);
        qToLittleEndian<quint16>(quint16(buffer.dataType), out + 2);
        qToLittleEndian<quint16>(quint16(values), out + 4);
        qToLittleEndian<quint64>(buffer.onlineTime, out + 6);
        // The PC link's wire format: minima, maxima, then the current values.
        buffer.copyOnline(points, out + kOnlinePacketHead);
        emit onlineData(packet);
        buffer.readIndex = (buffer.readIndex + points) % std::max<int32_t>(buffer.capacity, 1);
        buffer.onlineTime += uint64_t(points) * stepMs;
        n -= points;
    }
}

void MeasurementWriter::triggerFired(uint64_t timestamp)
{
    m_triggerTime = static_cast<int64_t>(timestamp);
    QMetaObject::invokeMethod(this, "triggerHappen", Qt::QueuedConnection, Q_ARG(uint64_t, timestamp));
}

void MeasurementWriter::triggerHappen(uint64_t timestamp)
{
    // Only a data-logger recording that still waits for its trigger takes one.
    if (!m_recording || !m_waitingForTrigger)
        return;
    handleTrigger(timestamp);
    m_toldSeconds = m_elapsedSeconds;
    emit recordingTimeChanged(m_elapsedSeconds);
    emit triggered(now() - m_referenceStart);
}

void MeasurementWriter::handleTrigger(uint64_t timestamp)
{
    // Every block received so far goes into the pre-trigger rings first, as far as it lies
    // before the trigger.
    const int64_t ts = static_cast<int64_t>(timestamp);
    m_triggerTime = ts;
    processQueue();
    QMutexLocker lock(&m_mutex);
    m_running = true;
    m_waitingForTrigger = false;
    if (m_data.pretriggerTime <= 0) {
        for (auto &buffer : m_buffers)
            buffer->transferPretrigger(ts, ts, 0, storingFor(*buffer));
        m_startTime = m_referenceStart = ts;
    } else {
        int64_t reach = 0;
        for (auto &buffer : m_buffers)
            reach = std::max(reach, buffer->transferPretrigger(ts, m_referenceStart, m_data.pretriggerTime,
                                                               storingFor(*buffer)));
        m_startTime = m_referenceStart = ts - reach;
        m_elapsedSeconds = static_cast<int>(reach / 1000000);
    }
    m_endTime = m_referenceStart + m_data.storageTime;
    std::vector<SampleBlockRecord> after;
    after.swap(m_afterTrigger);
    for (const SampleBlockRecord &entry : after)
        processDataLoggerBlock(entry);
}

// ---- files ----------------------------------------------------------------------------------

std::shared_ptr<wrapper::List> MeasurementWriter::newBlockList(uint8_t type)
{
    auto list = std::make_shared<wrapper::List>();
    list->add(intNode(type));
    return list;
}

QByteArray MeasurementWriter::encodeBlock(const std::shared_ptr<wrapper::Obj> &tree)
{
    uint8_t *buffer = nullptr;
    const uint32_t length = wrapper::encodeCbor(tree, &buffer);
    QByteArray out;
    if (length != 0)
        out = QByteArray(reinterpret_cast<const char *>(buffer), static_cast<int>(length));
    delete[] buffer;
    return out;
}

bool MeasurementWriter::appendBlock(const uint8_t *block, uint32_t length)
{
    if (m_writeFailed)
        return false;
    // An empty block is one the encoder could not hold: the save fails rather than store it
    // cut short or empty.
    if (length == 0 || !m_dataFile.append(block, length)) {
        m_writeFailed = true;
        return false;
    }
    m_checksum = util::crc32Continue(m_checksum, block, length);
    return true;
}

bool MeasurementWriter::appendPreviewBlock(const uint8_t *block, uint32_t length)
{
    if (m_writeFailed)
        return false;
    if (!m_previewFile.isOpen())
        return true;
    if (length == 0 || !m_previewFile.append(block, length)) {
        m_writeFailed = true;
        return false;
    }
    return true;
}

bool MeasurementWriter::appendToBoth(const wrapper::CborBlock &block)
{
    return appendPreviewBlock(block.data(), block.size()) && appendBlock(block.data(), block.size());
}

void MeasurementWriter::discardFiles()
{
    m_dataFile.discard();
    m_previewFile.discard();
    m_saveClaim.release();
}

QString MeasurementWriter::idText() const
{
    return m_measurementId.toString(QUuid::WithoutBraces);
}

bool MeasurementWriter::openFiles(const QVariant &variant)
{
    m_checksum = 0;
    m_writeFailed = false;
    discardFiles(); // files left open by an earlier save that was not closed
    MeasurementSaveInfo info;
    if (!MeasurementSaveInfo::fromVariant(variant, info) || !isSafeBaseName(info.name)
        || info.dir.isEmpty()) {
        m_writeFailed = true;
        return false;
    }
    m_measurementName = familyPath(info, MeasurementDataFile::kDataExtension);
    m_saveClaim = NameClaims::claim(NameClaims::Writer::Save, platform::devicePath(m_measurementName));
    if (!m_saveClaim || !m_dataFile.open(platform::devicePath(m_measurementName))) {
        discardFiles();
        m_writeFailed = true;
        return false;
    }
    if (!m_previewFile.open(platform::devicePath(familyPath(info, MeasurementDataFile::kPreviewExtension)))) {
        discardFiles();
        m_writeFailed = true;
        return false;
    }
    encodeVersionBlock(m_cbor);
    if (!appendToBoth(m_cbor)) {
        discardFiles();
        return false;
    }
    return true;
}

int32_t MeasurementWriter::savedPoints(const RecorderChannelBuffer &buffer) const
{
    if (m_method == MeasurementEnums::MEASUREMENT_METHOD_TYPE_START_STOP)
        return buffer.storedCount;
    if (m_method == MeasurementEnums::MEASUREMENT_METHOD_TYPE_DATA_LOGGER)
        return buffer.loggedPoints();
    return 0;
}

void MeasurementWriter::writeChannelBlocks()
{
    if (m_writeFailed)
        return;
    // The channels of the start, numbered by their place in the list then, as their sample
    // blocks are: also one that stored nothing or does not record (it has no sample block).
    // The list at the save is not the recording's: a sensor plugged meanwhile joined it with
    // nothing recorded, a channel switched off meanwhile left it with its points.
    for (const StartChannel &s : m_startChannels) {
        if (m_writeFailed)
            break;
        const AbstractChannel *c = m_channels ? m_channels->channelByUuid(s.id) : nullptr;
        encodeChannelBlock(m_cbor, s.position, c ? MeasurementChannelDescription::of(*c) : s.description);
        appendToBoth(m_cbor);
    }
}

void MeasurementWriter::writeSampleBlocks()
{
    if (m_writeFailed)
        return;
    if (m_method == MeasurementEnums::MEASUREMENT_METHOD_TYPE_START_STOP)
        writeStartStopSamples();
    else if (m_method == MeasurementEnums::MEASUREMENT_METHOD_TYPE_DATA_LOGGER)
        writeDataLoggerSamples();
}

void MeasurementWriter::writeStartStopSamples()
{
    m_highestCompressionLevel = 0;
    for (const auto &buffer : m_buffers) {
        m_highestCompressionLevel = std::max(m_highestCompressionLevel, buffer->compressionLevel);
        if (savedPoints(*buffer) == 0)
            continue;
        const auto channel = static_cast<uint16_t>(buffer->channelPosition);
        buffer->closeOpenGroup();
        const uint8_t flag = buffer->isFloat() ? MeasurementDataFile::ENCODING_FLOAT_TRIPLETS
                                               : MeasurementDataFile::ENCODING_INT16_TRIPLETS;
        const uint32_t pointBytes = MeasurementDataFile::bytesPerPoint(flag);
        const int32_t perBlock = static_cast<int32_t>(MeasurementDataFile::kMaxSampleBytes / pointBytes);
        const uint64_t period = buffer->samplingPeriod << buffer->compressionLevel;
        for (int32_t from = 0; from < buffer->storedCount && !m_writeFailed; from += perBlock) {
            const int32_t n = std::min(perBlock, buffer->storedCount - from);
            uint8_t *data = beginSampleBlock(channel, flag, static_cast<uint64_t>(from) * period,
                                             static_cast<uint32_t>(period),
                                             static_cast<uint32_t>(n) * pointBytes);
            if (!data)
                break;
            buffer->interleave(from, n, data);
            appendBlock(m_blockBuffer.data(), static_cast<uint32_t>(m_blockBuffer.size()));
        }
    }
}

void MeasurementWriter::writeDataLoggerSamples()
{
    m_largestStoredCount = 0;
    const bool triplets = m_data.recordMinMax;
    // Ring memory is dated back from its newest points: every channel's lap ends at the end.
    if (m_data.useRingMemory) {
        for (const auto &buffer : m_buffers)
            buffer->fillUntilEnd(storingFor(*buffer));
    }
    for (const auto &buffer : m_buffers) {
        const int32_t n = savedPoints(*buffer);
        if (n == 0)
            continue;
        const auto channel = static_cast<uint16_t>(buffer->channelPosition);
        buffer->unwrap();
        const int64_t d = effectiveInterval(*buffer);
        // The duration counts in storage-interval steps: a channel stored every millisecond in
        // a 0.1 ms recording stands for ten of them per point.
        const int64_t steps = d != m_data.storageInterval ? int64_t(10) * n : n;
        m_largestStoredCount = std::max(m_largestStoredCount, steps);
        uint8_t flag = triplets ? MeasurementDataFile::ENCODING_INT16_TRIPLETS : MeasurementDataFile::ENCODING_INT16;
        if (buffer->isFloat())
            flag = triplets ? MeasurementDataFile::ENCODING_FLOAT_TRIPLETS : MeasurementDataFile::ENCODING_FLOAT;
        const uint32_t pointBytes = MeasurementDataFile::bytesPerPoint(flag);
        const int32_t perBlock = static_cast<int32_t>(MeasurementDataFile::kMaxSampleBytes / pointBytes);
        for (int32_t from = 0; from < n && !m_writeFailed; from += perBlock) {
            const int32_t count = std::min(perBlock, n - from);
            uint8_t *data = beginSampleBlock(channel, flag, static_cast<uint64_t>(from) * uint64_t(d),
                                             static_cast<uint32_t>(d),
                                             static_cast<uint32_t>(count) * pointBytes);
            if (!data)
                break;
            buffer->copyLogged(from, count, triplets, data);
            appendBlock(m_blockBuffer.data(), static_cast<uint32_t>(m_blockBuffer.size()));
        }
    }
}

uint8_t *MeasurementWriter::beginSampleBlock(uint16_t channel, uint8_t flag, uint64_t timeOffset,
                                             uint32_t period, uint32_t size)
{
    // A sample block holds 1 to 65256 bytes; more would not fit the encoder's block.
    if (m_writeFailed || size == 0 || size > MeasurementDataFile::kMaxSampleBytes) {
        m_writeFailed = true;
        return nullptr;
    }
    // The bytes the tree encoder gives for [4, channel, offset, period, flag, bytes], formed
    // directly so that the samples are not copied through a tree.
    std::vector<uint8_t> &b = m_blockBuffer;
    b.clear();
    b.reserve(size + 32);
    appendCborHead(b, 4, 6);
    appendCborHead(b, 0, MeasurementDataFile::BLOCK_SAMPLES);
    appendCborHead(b, 0, channel);
    appendCborHead(b, 0, timeOffset);
    appendCborHead(b, 0, period);
    appendCborHead(b, 0, flag);
    appendCborHead(b, 2, size);
    const size_t head = b.size();
    b.resize(head + size);
    return b.data() + head;
}

void MeasurementWriter::writeSampleBlock(uint16_t channel, uint8_t flag, uint64_t timeOffset,
                                         uint32_t period, const void *values, uint32_t size)
{
    uint8_t *data = beginSampleBlock(channel, flag, timeOffset, period, size);
    if (!data)
        return;
    std::memcpy(data, values, size);
    appendBlock(m_blockBuffer.data(), static_cast<uint32_t>(m_blockBuffer.size()));
}

bool MeasurementWriter::encodeVersionBlock(wrapper::CborBlock &block)
{
    CborEncoder list;
    CborEncoder *top = block.begin();
    CborError err = cbor_encoder_create_array(top, &list, 1);
    err = CborError(err | cbor_encode_text_stringz(&list, MeasurementDataFile::kVersion));
    err = CborError(err | cbor_encoder_close_container(top, &list));
    return block.finish(err);
}

bool MeasurementWriter::encodeChannelBlock(wrapper::CborBlock &block, int index,
                                           const MeasurementChannelDescription &channel)
{
    CborEncoder list;
    CborEncoder *top = block.begin();
    CborError err = cbor_encoder_create_array(top, &list, 3);
    err = CborError(err | cbor_encode_int(&list, MeasurementDataFile::BLOCK_CHANNEL));
    err = CborError(err | cbor_encode_int(&list, index));
    // The files name every channel as sampled each millisecond.
    err = CborError(err | channel.encode(&list, "3.3", 1000.0));
    err = CborError(err | cbor_encoder_close_container(top, &list));
    return block.finish(err);
}

bool MeasurementWriter::encodeHeaderBlock(wrapper::CborBlock &block, const MeasurementSaveInfo &info) const
{
    const bool dataLogger = m_method == MeasurementEnums::MEASUREMENT_METHOD_TYPE_DATA_LOGGER;
    const int64_t duration = dataLogger ? m_data.storageInterval * m_largestStoredCount
                                        : m_endTime - m_referenceStart;
    // The start is given for the reference start; the rows count from the first stored point.
    const int64_t first = firstStoredTime();
    const QDateTime start = info.start.addMSecs((first - m_referenceStart) / 1000);
    CborEncoder list;
    CborEncoder *top = block.begin();
    CborError err = cbor_encoder_create_array(top, &list, 2);
    err = CborError(err | cbor_encode_int(&list, MeasurementDataFile::BLOCK_HEADER));
    // Keys in the byte order of the files' maps (upper case first).
    wrapper::CborMapEntries map(&list, 15);
    map.text("CoordinatesLatLong", "1.0");
    map.text("author", "QOV2");
    map.text("comment", info.comment);
    map.integer("date", first);
    map.text("device", "Tervano");
    map.integer("duration", duration);
    map.text("fwVersion", "1.0");
    map.text("hwVersion", "3.3");
    map.text("id", idText());
    map.integer("methodType", m_method);
    map.text("name", info.name);
    {
        const bool trigger = m_data.triggerEnable;
        size_t count = 0;
        if (dataLogger)
            count = trigger ? 10 : 6;
        else if (m_method == MeasurementEnums::MEASUREMENT_METHOD_TYPE_START_STOP)
            count = 1;
        wrapper::CborMapEntries parameters(map.value("parameters"), count);
        if (dataLogger) {
            parameters.boolean("autoRepeat", m_data.autoRepeat);
            if (trigger)
                parameters.integer("pretriggerTime", heldPretrigger());
            parameters.boolean("recordMinMax", m_data.recordMinMax);
            parameters.integer("storageInterval", m_data.storageInterval);
            parameters.integer("storageTime", m_data.storageTime);
            if (trigger) {
                parameters.real("triggerChannelLevel", m_data.triggerChannelLevel);
                parameters.text("triggerChannelName", m_data.triggerChannelName);
                parameters.text("triggerChannelUnit", m_data.triggerChannelUnit);
            }
            parameters.boolean("triggerEnable", trigger);
            parameters.boolean("useRingMemory", m_data.useRingMemory);
        } else if (count == 1) {
            parameters.integer("storageInterval", int64_t(1000) << m_highestCompressionLevel);
        }
        err = CborError(err | parameters.close());
    }
    map.text("startMeasDateTime", start.toString(QLatin1String(kDateTimeFormat)));
    map.integer("startTimestamp", first);
    map.text("stopMeasDateTime", info.stop.toString(QLatin1String(kDateTimeFormat)));
    err = CborError(err | map.close());
    err = CborError(err | cbor_encoder_close_container(top, &list));
    return block.finish(err);
}

bool MeasurementWriter::encodeChecksumBlock(wrapper::CborBlock &block, uint32_t checksum)
{
    CborEncoder list;
    CborEncoder *top = block.begin();
    CborError err = cbor_encoder_create_array(top, &list, 2);
    err = CborError(err | cbor_encode_int(&list, MeasurementDataFile::BLOCK_CHECKSUM));
    err = CborError(err | cbor_encode_int(&list, checksum));
    err = CborError(err | cbor_encoder_close_container(top, &list));
    return block.finish(err);
}

void MeasurementWriter::writeHeaderBlock(const QVariant &variant)
{
    if (m_writeFailed)
        return;
    MeasurementSaveInfo info;
    MeasurementSaveInfo::fromVariant(variant, info);
    encodeHeaderBlock(m_cbor, info);
    appendToBoth(m_cbor);
}

void MeasurementWriter::writeChecksumBlock()
{
    encodeChecksumBlock(m_cbor, m_checksum);
    appendToBoth(m_cbor);
}

bool MeasurementWriter::closeFiles(const QVariant &variant)
{
    MeasurementSaveInfo info;
    const bool haveInfo = MeasurementSaveInfo::fromVariant(variant, info) && isSafeBaseName(info.name);
    if (!m_writeFailed && haveInfo && m_dataFile.isOpen())
        writeChecksumBlock();
    bool ok = !m_writeFailed && haveInfo && m_dataFile.isOpen() && m_previewFile.isOpen();
    ok = m_dataFile.finish() && ok;
    ok = m_previewFile.finish() && ok;

    MeasurementDataFile dataIndex;
    MeasurementDataFile previewIndex;
    if (ok) {
        const QString id = idText();
        const QByteArray dataBytes = MeasurementIndexFile::encode(id, m_dataFile.entries());
        const QByteArray previewBytes = MeasurementIndexFile::encode(id, m_previewFile.entries());
        ok = dataIndex.open(platform::devicePath(familyPath(info, MeasurementDataFile::kDataIndexExtension)))
             && dataIndex.appendRaw(dataBytes.constData(), static_cast<uint32_t>(dataBytes.size()))
             && dataIndex.finish()
             && previewIndex.open(platform::devicePath(familyPath(info, MeasurementDataFile::kPreviewIndexExtension)))
             && previewIndex.appendRaw(previewBytes.constData(), static_cast<uint32_t>(previewBytes.size()))
             && previewIndex.finish();
    }
    // The lists key on the data file, so it is renamed last: a family is listed only once the
    // other three are in place, and a save cut short between the renames leaves no listed,
    // damaged measurement (the start-up finishes or removes it). A save never replaces a file
    // it did not write: its name was free when it was chosen and is held since, so a file of it
    // there now is someone else's and stays (the save fails, the recording waits). A failure
    // while renaming takes back what was already renamed.
    if (ok) {
        for (const MeasurementDataFile *f : {&m_previewFile, &dataIndex, &previewIndex, &m_dataFile}) {
            const QFileInfo target(f->path());
            if (target.exists() || target.isSymLink())
                ok = false;
        }
    }
    // On a FAT stick, which keeps no order among unsynced changes of a folder, the temporaries'
    // names are made durable before the first rename: a cut could keep a piece renamed and lose
    // the temporaries the repair finishes the save from.
    if (ok) {
        const std::string folder = QFile::encodeName(QFileInfo(m_dataFile.path()).absolutePath()).toStdString();
        ok = util::FileCalls::keepsOrder(folder) || util::FileUtils::syncFolder(folder);
    }
    if (ok) {
        std::vector<MeasurementDataFile *> published;
        for (MeasurementDataFile *f : {&m_previewFile, &dataIndex, &previewIndex, &m_dataFile}) {
            if (!f->publish()) {
                ok = false;
                for (MeasurementDataFile *g : published)
                    QFile::remove(g->path());
                break;
            }
            published.push_back(f);
        }
    }
    if (!ok) {
        discardFiles();
        dataIndex.discard();
        previewIndex.discard();
        m_writeFailed = true;
    }
    m_dataFile.clearEntries();
    m_previewFile.clearEntries();
    m_saveClaim.release();
    return ok;
}
