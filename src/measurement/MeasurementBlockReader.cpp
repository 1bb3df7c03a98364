#include "measurement/MeasurementBlockReader.h"

#include "Util/Cbor/CborCodec.h"
#include "measurement/CborNodes.h"
#include "measurement/MeasurementDataFile.h"
#include "measurement/MeasurementIndexFile.h"
#include "platform/DevicePath.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

MeasurementBlockReader::Status MeasurementBlockReader::open(const QString &folder, const QString &name,
                                                            const char *indexExtension,
                                                            const char *dataExtension)
{
    close();
    // Entries of a measurement just saved carry the instrument's path.
    const QString base = platform::devicePath(folder) + QLatin1Char('/') + name + QLatin1Char('.');
    QFile index(base + QLatin1String(indexExtension));
    if (!index.open(QIODevice::ReadOnly) || index.size() > kMaxIndexBytes)
        return Status::IndexUnreadable;
    const QByteArray bytes = index.readAll();
    index.close();
    if (bytes.size() < 4 || qFromLittleEndian<quint32>(bytes.constData()) != 0x6477636fu)
        return Status::IndexUnreadable;
    // Pairs follow the identifier; a short trailing pair is no pair.
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    for (qint64 at = MeasurementIndexFile::kHeaderSize; at + 8 <= bytes.size(); at += 8) {
        const uint32_t offset = qFromLittleEndian<quint32>(p + at);
        const uint32_t length = qFromLittleEndian<quint32>(p + at + 4);
        if (length == 0) {
            m_table.clear();
            return Status::ZeroLength;
        }
        m_table.emplace_back(offset, length);
    }
    // Ascending offsets; of equal offsets the first one read stays.
    std::stable_sort(m_table.begin(), m_table.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    m_table.erase(std::unique(m_table.begin(), m_table.end(),
                              [](const auto &a, const auto &b) { return a.first == b.first; }),
                  m_table.end());

    m_data.setFileName(base + QLatin1String(dataExtension));
    if (!m_data.open(QIODevice::ReadOnly)) {
        m_table.clear();
        return Status::DataUnreadable;
    }
    for (const auto &entry : m_table)
        m_bytesTotal += entry.second;
    return Status::Ok;
}

void MeasurementBlockReader::close()
{
    if (m_data.isOpen())
        m_data.close();
    m_table.clear();
    m_next = 0;
    m_bytesTotal = 0;
    m_bytesDone = 0;
}

std::shared_ptr<wrapper::List> MeasurementBlockReader::next()
{
    if (atEnd())
        return nullptr;
    const auto entry = m_table[m_next++];
    m_bytesDone += entry.second;
    if (entry.second > uint32_t(MeasurementDataFile::kMaxBlockLength)
        || uint64_t(entry.first) + entry.second > uint64_t(m_data.size()))
        return nullptr; // never read what the file does not hold
    const auto node = MeasurementDataFile::readBlock(
        m_data, {static_cast<int32_t>(entry.first), static_cast<int32_t>(entry.second)});
    if (!cbornodes::asList(node))
        return nullptr;
    auto list = std::static_pointer_cast<wrapper::List>(node);
    if (list->children.empty() || !list->children.front())
        return nullptr;
    return list;
}

double MeasurementBlockReader::progress() const
{
    return m_bytesTotal == 0 ? 1.0 : double(m_bytesDone) / double(m_bytesTotal);
}

namespace measurementblocks {

using namespace cbornodes;

int blockType(const wrapper::List &block)
{
    const IntNode *code = block.children.empty() ? nullptr : asInt(block.children.front());
    if (!code || code->value < 0 || code->value > std::numeric_limits<int>::max())
        return -1;
    return int(code->value);
}

namespace {

// Integers of a channel map are stored as int32; wider ones are no value of ours.
bool readInt32(const wrapper::Map &map, const char *key, int32_t &out)
{
    int64_t v = 0;
    if (!readInt(map, key, v) || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    out = int32_t(v);
    return true;
}

// "samplingPeriod" is a double truncated to int32; what does not fit is no period.
bool readPeriod(const wrapper::Map &map, const char *key, int32_t &out)
{
    double v = 0;
    if (!readNumber(map, key, v) || !(v > -2147483649.0 && v < 2147483648.0))
        return false;
    out = int32_t(v);
    return true;
}

} // namespace

bool readChannel(const wrapper::List &block, LoadedChannel &r, bool strict)
{
    const auto &e = block.children;
    const IntNode *index = e.size() > 1 ? asInt(e[1]) : nullptr;
    const wrapper::Map *map = e.size() > 2 ? asMap(e[2]) : nullptr;
    if (!index || !map)
        return false;
    r = LoadedChannel();
    r.index = int32_t(index->value & 0xFF);
    const wrapper::Map &m = *map;
    // In the viewer's order; a strict read stops at the first key missing or of another kind,
    // a lenient one takes every key it can.
    const std::function<bool()> fields[] = {
        [&] { return readInt32(m, "type", r.type); },
        [&] { return readText(m, "name", r.name); },
        [&] { return readText(m, "description", r.description); },
        [&] { return readInt32(m, "quantity", r.quantity); },
        [&] { return readInt32(m, "unitType", r.unitType); },
        [&] { return readInt32(m, "currentUnitType", r.currentUnitType); },
        [&] { return readText(m, "customUnit", r.customUnit); },
        [&] { return readNumber(m, "fullScale", r.fullScale); },
        [&] { return readNumber(m, "minRange", r.minRange); },
        [&] { return readNumber(m, "maxRange", r.maxRange); },
        [&] { return readPeriod(m, "samplingPeriod", r.samplingPeriod); },
        [&] { return readText(m, "color", r.color); },
        [&] { return readNumber(m, "offset", r.offset); },
        [&] { return readInt32(m, "decimalPlaces", r.decimalPlaces); },
    };
    for (const auto &field : fields) {
        if (!field() && strict)
            return false;
    }
    const double span = r.maxRange - r.minRange;
    r.displayMin = r.minRange - 0.1 * span;
    r.displayMax = r.maxRange + 0.1 * span;
    return true;
}

bool readSampleBlock(const wrapper::List &block, SampleBlock &out)
{
    const auto &e = block.children;
    if (e.size() < 6)
        return false;
    const IntNode *channel = asInt(e[1]);
    const IntNode *offset = asInt(e[2]);
    const IntNode *period = asInt(e[3]);
    const IntNode *flags = asInt(e[4]);
    const wrapper::Data *data = asData(e[5]);
    if (!channel || !offset || !period || !flags || !data)
        return false;
    out.channel = int(channel->value & 0xFF);
    out.timeOffset = offset->value;
    out.period = uint32_t(uint64_t(period->value) & 0xFFFFFFFFu);
    out.flags = uint8_t(flags->value & 0xFF);
    out.data = data->bytes.data();
    out.size = data->bytes.size();
    return true;
}

} // namespace measurementblocks
