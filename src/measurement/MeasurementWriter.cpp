#include "measurement/MeasurementWriter.h"

#include "Util/Cbor/CborCodec.h"
#include "Util/Cbor/Data.h"
#include "Util/Cbor/List.h"
#include "Util/Cbor/Map.h"
#include "Util/Cbor/TemplObj.h"
#include "Util/Common/Crc.h"
#include "Util/Common/TimeUtils.h"
#include "channels/ChannelsManager.h"
#include "device/PersistentSettings.h"
#include "measurement/MeasurementEnums.h"
#include "measurement/MeasurementIndexFile.h"
#include "measurement/MeasurementManager.h"
#include "measurement/MeasurementSaveInfo.h"
#include "platform/DevicePath.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

using BoolNode = wrapper::TemplObj<wrapper::CBOR_NODE_BOOL, bool>;
using IntNode = wrapper::TemplObj<wrapper::CBOR_NODE_INT, long>;
using DoubleNode = wrapper::TemplObj<wrapper::CBOR_NODE_DOUBLE, double>;
using TextNode = wrapper::TemplObj<wrapper::CBOR_NODE_STRING, std::string>;

std::shared_ptr<wrapper::Obj> boolNode(bool v) { return std::make_shared<BoolNode>(v); }
std::shared_ptr<wrapper::Obj> intNode(int64_t v) { return std::make_shared<IntNode>(static_cast<long>(v)); }
std::shared_ptr<wrapper::Obj> doubleNode(double v) { return std::make_shared<DoubleNode>(v); }
std::shared_ptr<wrapper::Obj> textNode(const QString &v)
{
    return std::make_shared<TextNode>(v.toUtf8().toStdString());
}
std::shared_ptr<wrapper::Obj> textNode(const char *v) { return std::make_shared<TextNode>(std::string(v)); }

const char *kDateTimeFormat = "dd.MM.yyyy HH:mm:ss";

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
    connect(m_drainTimer, &QTimer::timeout, this, &MeasurementWriter::processQueue);
    m_stopTimer->setSingleShot(true);
    m_stopTimer->setInterval(kStopDelayMs);
    connect(m_stopTimer, &QTimer::timeout, this, &MeasurementWriter::stopMeasurement);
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
    waited.start();
    while (!m_free.tryAcquire(1, 1)) {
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
    // Data logger and online feed are not recorded by this writer yet.
    if (data.methodType != MeasurementEnums::MEASUREMENT_METHOD_TYPE_START_STOP)
        return false;
    m_elapsedSeconds = 0;
    m_data = data;
    m_dataVariant = variant;
    m_method = data.methodType;
    // Fresh ring: all slots free, none used. No producer is attached at this point.
    m_used.acquire(m_used.available());
    m_free.acquire(m_free.available());
    m_free.release(kRingSize);
    m_dropped = 0;
    return startStartStop();
}

bool MeasurementWriter::startStartStop()
{
    m_writeIndex = 0;
    m_readIndex = 0;
    m_endTime = 0;
    m_measurementId = QUuid::createUuid();
    m_buffers.clear();
    m_bufferIds.clear();
    m_attached.clear();
    m_highestCompressionLevel = 0;
    m_largestStoredCount = 0;
    m_forcedStop = false;
    m_startTime = m_referenceStart = now();

    int n = m_channels ? m_channels->numberOfActiveChannels() : 0;
    if (n <= 0 && m_channels)
        n = m_channels->activeChannelCount();
    const int32_t capacity = n > 0 ? m_pointBudget / n : 0;

    m_accepting = true;
    m_hasRecording = true;
    m_running = m_recording = true;
    m_endTime = m_referenceStart + m_maxDuration;
    const int count = m_channels ? m_channels->activeChannelCount() : 0;
    for (int i = 0; i < count; ++i) {
        AbstractChannel *channel = m_channels->activeChannelAt(i);
        if (!channel || !channel->isIoEnabled())
            continue;
        const auto format = channel->formatType();
        std::unique_ptr<RecorderChannelBuffer> buffer;
        if (format == AbstractChannel::FORMAT_CALCULATION)
            buffer.reset(new RecorderChannelBuffer(true, capacity));
        else if (format == AbstractChannel::FORMAT_CAN_SENSOR || format == AbstractChannel::FORMAT_ANALOG
                 || format == AbstractChannel::FORMAT_AUX)
            buffer.reset(new RecorderChannelBuffer(false, capacity));
        if (buffer) {
            buffer->channelPosition = i;
            buffer->dataType = channel->dataType();
            buffer->samplingPeriod = static_cast<uint64_t>(std::max<int32_t>(channel->samplingPeriod(), 0));
            m_buffers.push_back(std::move(buffer));
            m_bufferIds.push_back(channel->uuid());
        }
        m_attached.push_back(channel->uuid());
        channel->setRecorder(this);
    }
    m_drainTimer->start(kDrainIntervalMs);
    return true;
}

void MeasurementWriter::endRecording()
{
    m_recording = false;
    m_endTime = now();
    emit measurementOnGoingStatus(false);
}

void MeasurementWriter::stopRecording()
{
    if (!m_recording)
        return;
    endRecording();
    m_stopTimer->start(kStopDelayMs);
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
    if (m_data.autoRepeat && m_running && !m_forcedStop)
        emit maxTimeElapsed();
    m_running = false;
}

void MeasurementWriter::reset()
{
    m_stopTimer->stop();
    m_drainTimer->stop();
    m_accepting = false;
    detachChannels();
    m_buffers.clear();
    m_bufferIds.clear();
    m_used.acquire(m_used.available());
    m_running = m_recording = false;
    m_forcedStop = false;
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
    m_maxDuration = static_cast<qint64>(hours) * kMicrosPerHour;
    managers::PersistentSettings::getInstance()->setMeasurementMethod_DurationMax(m_maxDuration);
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
        emit recordingTimeChanged(m_elapsedSeconds);
        if (t >= m_endTime && !m_data.useRingMemory) {
            stopRecording();
            if (!m_data.autoRepeat)
                emit maxTimeElapsed();
        }
    }
    while (m_used.tryAcquire(1, 0)) {
        if (m_readIndex >= kRingSize)
            m_readIndex = 0;
        const SampleBlockRecord &entry = m_ring[static_cast<size_t>(m_readIndex)];
        if (m_method == MeasurementEnums::MEASUREMENT_METHOD_TYPE_START_STOP)
            processStartStopBlock(entry);
        ++m_readIndex;
        m_free.release(1);
    }
}

void MeasurementWriter::processStartStopBlock(const SampleBlockRecord &entry)
{
    for (size_t i = 0; i < m_buffers.size(); ++i) {
        if (m_bufferIds[i] != entry.channelId)
            continue;
        RecorderChannelBuffer::Span span;
        span.start = static_cast<uint64_t>(m_referenceStart);
        span.end = static_cast<uint64_t>(std::max<int64_t>(m_endTime, 0));
        span.recording = m_recording;
        const int level = m_buffers[i]->processStartStop(entry, span);
        if (level >= 0)
            emit updateCompressionRate(level);
        return;
    }
}

void MeasurementWriter::triggerHappen(uint64_t)
{
    QMutexLocker lock(&m_mutex);
    // Triggers start data-logger recordings, which this writer does not record yet.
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

bool MeasurementWriter::appendBlock(const QByteArray &block)
{
    return appendBlock(reinterpret_cast<const uint8_t *>(block.constData()),
                       static_cast<uint32_t>(block.size()));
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

bool MeasurementWriter::appendPreviewBlock(const QByteArray &block)
{
    if (m_writeFailed)
        return false;
    if (!m_previewFile.isOpen())
        return true;
    if (block.isEmpty()
        || !m_previewFile.append(reinterpret_cast<const uint8_t *>(block.constData()),
                                 static_cast<uint32_t>(block.size()))) {
        m_writeFailed = true;
        return false;
    }
    return true;
}

bool MeasurementWriter::appendToBoth(const QByteArray &block)
{
    return appendPreviewBlock(block) && appendBlock(block);
}

void MeasurementWriter::discardFiles()
{
    m_dataFile.discard();
    m_previewFile.discard();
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
    if (!m_dataFile.open(platform::devicePath(m_measurementName))) {
        discardFiles();
        m_writeFailed = true;
        return false;
    }
    if (!m_previewFile.open(platform::devicePath(familyPath(info, MeasurementDataFile::kPreviewExtension)))) {
        discardFiles();
        m_writeFailed = true;
        return false;
    }
    auto version = std::make_shared<wrapper::List>();
    version->add(textNode(MeasurementDataFile::kVersion));
    if (!appendToBoth(encodeBlock(version))) {
        discardFiles();
        return false;
    }
    return true;
}

void MeasurementWriter::writeChannelBlocks()
{
    if (m_writeFailed || !m_channels)
        return;
    const int count = m_channels->activeChannelCount();
    for (int i = 0; i < count && !m_writeFailed; ++i) {
        const AbstractChannel *c = m_channels->activeChannelAt(i);
        if (!c)
            continue;
        auto map = std::make_shared<wrapper::Map>();
        map->add("active", boolNode(true));
        map->add("cloudDataActive", boolNode(false));
        map->add("cloudInterval", intNode(3600000));
        map->add("color", textNode(c->colour()));
        map->add("currentUnitType", intNode(c->currentUnitType()));
        map->add("customUnit", textNode(c->unitName()));
        map->add("decimalPlaces", intNode(c->decimalPlaces()));
        map->add("description", textNode(c->description()));
        map->add("descriptor", textNode(c->description()));
        map->add("filterActive", boolNode(false));
        map->add("filterConstant", intNode(1));
        map->add("filterType", intNode(0));
        map->add("fullScale", doubleNode(c->fullScale()));
        map->add("fwVersion", textNode("25.21.00"));
        map->add("hwVersion", textNode("3.3"));
        map->add("maxRange", doubleNode(c->rangeMax()));
        map->add("minRange", doubleNode(c->rangeMin()));
        map->add("module", intNode(0));
        map->add("name", textNode(c->name()));
        map->add("offset", doubleNode(c->zeroOffset()));
        map->add("quantity", intNode(c->quantity()));
        map->add("samplingPeriod", doubleNode(1000.0));
        const int format = c->formatType();
        const bool analog = format == AbstractChannel::FORMAT_ANALOG || format == AbstractChannel::FORMAT_AUX;
        map->add("type", intNode(analog ? 0 : format));
        map->add("unitType", intNode(c->defaultUnitType()));
        auto block = newBlockList(MeasurementDataFile::BLOCK_CHANNEL);
        block->add(intNode(i));
        block->add(map);
        appendToBoth(encodeBlock(block));
    }
}

void MeasurementWriter::writeSampleBlocks()
{
    if (m_writeFailed)
        return;
    if (m_method == MeasurementEnums::MEASUREMENT_METHOD_TYPE_START_STOP)
        writeStartStopSamples();
}

void MeasurementWriter::writeStartStopSamples()
{
    m_highestCompressionLevel = 0;
    for (const auto &buffer : m_buffers) {
        m_highestCompressionLevel = std::max(m_highestCompressionLevel, buffer->compressionLevel);
        if (buffer->storedCount == 0)
            continue;
        buffer->closeOpenGroup();
        const uint8_t flag = buffer->isFloat() ? MeasurementDataFile::ENCODING_FLOAT_TRIPLETS
                                               : MeasurementDataFile::ENCODING_INT16_TRIPLETS;
        const uint32_t pointBytes = MeasurementDataFile::bytesPerPoint(flag);
        const int32_t perBlock = static_cast<int32_t>(MeasurementDataFile::kMaxSampleBytes / pointBytes);
        const uint64_t period = buffer->samplingPeriod << buffer->compressionLevel;
        for (int32_t from = 0; from < buffer->storedCount && !m_writeFailed; from += perBlock) {
            const int32_t n = std::min(perBlock, buffer->storedCount - from);
            uint8_t *data = beginSampleBlock(static_cast<uint16_t>(buffer->channelPosition), flag,
                                             static_cast<uint64_t>(from) * period,
                                             static_cast<uint32_t>(period),
                                             static_cast<uint32_t>(n) * pointBytes);
            if (!data)
                break;
            buffer->interleave(from, n, data);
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

void MeasurementWriter::writeHeaderBlock(const QVariant &variant)
{
    if (m_writeFailed)
        return;
    MeasurementSaveInfo info;
    MeasurementSaveInfo::fromVariant(variant, info);
    const bool dataLogger = m_method == MeasurementEnums::MEASUREMENT_METHOD_TYPE_DATA_LOGGER;
    const int64_t duration = dataLogger ? m_data.storageInterval * m_largestStoredCount
                                        : m_endTime - m_referenceStart;
    auto parameters = std::make_shared<wrapper::Map>();
    if (dataLogger) {
        parameters->add("storageTime", intNode(m_data.storageTime));
        parameters->add("storageInterval", intNode(m_data.storageInterval));
        parameters->add("useRingMemory", boolNode(m_data.useRingMemory));
        parameters->add("recordMinMax", boolNode(m_data.recordMinMax));
        parameters->add("triggerEnable", boolNode(m_data.triggerEnable));
        parameters->add("autoRepeat", boolNode(m_data.autoRepeat));
        if (m_data.triggerEnable) {
            parameters->add("triggerChannelName", textNode(m_data.triggerChannelName));
            parameters->add("triggerChannelLevel", doubleNode(static_cast<double>(m_data.triggerChannelLevel)));
            parameters->add("triggerChannelUnit", textNode(m_data.triggerChannelUnit));
            parameters->add("pretriggerTime", intNode(m_data.pretriggerTime));
        }
    } else if (m_method == MeasurementEnums::MEASUREMENT_METHOD_TYPE_START_STOP) {
        parameters->add("storageInterval", intNode(int64_t(1000) << m_highestCompressionLevel));
    }
    auto map = std::make_shared<wrapper::Map>();
    map->add("device", textNode("Tervano"));
    map->add("hwVersion", textNode("3.3"));
    map->add("fwVersion", textNode("1.0"));
    map->add("name", textNode(info.name));
    map->add("methodType", intNode(m_method));
    map->add("author", textNode("QOV2"));
    map->add("date", intNode(m_referenceStart));
    map->add("startTimestamp", intNode(m_referenceStart));
    map->add("duration", intNode(duration));
    map->add("id", textNode(idText()));
    map->add("parameters", parameters);
    map->add("comment", textNode(info.comment));
    map->add("startMeasDateTime", textNode(info.start.toString(QLatin1String(kDateTimeFormat))));
    map->add("stopMeasDateTime", textNode(info.stop.toString(QLatin1String(kDateTimeFormat))));
    map->add("CoordinatesLatLong", textNode("1.0"));
    auto block = newBlockList(MeasurementDataFile::BLOCK_HEADER);
    block->add(map);
    appendToBoth(encodeBlock(block));
}

void MeasurementWriter::writeChecksumBlock()
{
    auto block = newBlockList(MeasurementDataFile::BLOCK_CHECKSUM);
    block->add(intNode(m_checksum));
    appendToBoth(encodeBlock(block));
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
    // The indexes come last: a family is complete, and listed, only once all four exist. A
    // failure takes back what was already renamed; an older family of that name that was not
    // yet replaced stays.
    if (ok) {
        std::vector<MeasurementDataFile *> published;
        for (MeasurementDataFile *f : {&m_dataFile, &m_previewFile, &dataIndex, &previewIndex}) {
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
    return ok;
}
