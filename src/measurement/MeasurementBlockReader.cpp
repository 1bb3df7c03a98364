#include "measurement/MeasurementBlockReader.h"

#include "Util/Cbor/CborCodec.h"
#include "Util/Common/RegularFile.h"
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
    // Entries of a measurement just saved carry the instrument's path. A stick may hold a pipe or
    // a link under a piece's name: only regular files are read.
    const QString base = platform::devicePath(folder) + QLatin1Char('/') + name + QLatin1Char('.');
    QFile index;
    if (!util::openRegularFile(index, base + QLatin1String(indexExtension), QIODevice::ReadOnly))
        return Status::IndexUnreadable;
    const qint64 size = index.size();
    if (size > kMaxIndexBytes)
        return Status::IndexUnreadable;
    // What the size says and one byte more, never the bound: a file that grew since the look
    // is caught (and refused: it is being written) without a buffer of the bound for each open.
    QByteArray bytes(int(size) + 1, Qt::Uninitialized);
    const ssize_t read = util::FileUtils::readAt(index.handle(), reinterpret_cast<uint8_t *>(bytes.data()), size_t(size) + 1, 0);
    index.close();
    if (read < 0 || read > size)
        return Status::IndexUnreadable;
    bytes.resize(int(read));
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

    // Read in windows of our own: QFile's read-ahead buffer would only copy them twice.
    if (!util::openRegularFile(m_data, base + QLatin1String(dataExtension), QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        m_table.clear();
        return Status::DataUnreadable;
    }
    m_dataSize = m_data.size();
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
    m_dataSize = 0;
    m_windowStart = 0;
    m_windowLength = 0;
    m_block = nullptr;
    m_blockLength = 0;
}

bool MeasurementBlockReader::nextBytes()
{
    if (atEnd())
        return false;
    const auto entry = m_table[m_next++];
    m_bytesDone += entry.second;
    m_block = nullptr;
    m_blockLength = 0;
    const qint64 offset = qint64(entry.first);
    const qint64 length = qint64(entry.second);
    if (length > MeasurementDataFile::kMaxBlockLength || offset + length > m_dataSize)
        return false; // never read what the file does not hold
    if (offset < m_windowStart || offset + length > m_windowStart + m_windowLength) {
        // A window from this block on, as far as the file and the last block reach.
        const qint64 reach = std::min(m_dataSize, qint64(m_table.back().first) + qint64(m_table.back().second));
        const qint64 want = std::max(length, std::min(kWindowBytes, reach - offset));
        m_windowLength = 0;
        m_window.resize(size_t(want));
        if (!m_data.seek(offset) || m_data.read(reinterpret_cast<char *>(m_window.data()), want) != want)
            return false;
        m_windowStart = offset;
        m_windowLength = want;
    }
    m_block = m_window.data() + (offset - m_windowStart);
    m_blockLength = size_t(length);
    return true;
}

namespace {
std::shared_ptr<wrapper::List> decodeList(const uint8_t *bytes, size_t length)
{
    const auto node = wrapper::decodeCbor(bytes, static_cast<uint32_t>(length));
    if (!cbornodes::asList(node))
        return nullptr;
    auto list = std::static_pointer_cast<wrapper::List>(node);
    if (list->children.empty() || !list->children.front())
        return nullptr;
    return list;
}
} // namespace

std::shared_ptr<wrapper::List> MeasurementBlockReader::next()
{
    return nextBytes() ? decodeList(m_block, m_blockLength) : nullptr;
}

bool MeasurementBlockReader::next(Block &out)
{
    out = Block();
    if (!nextBytes())
        return false;
    if (measurementblocks::readPlainSampleBlock(m_block, m_blockLength, m_blockLength, out.samples)) {
        out.type = MeasurementDataFile::BLOCK_SAMPLES;
        out.samplesRead = true;
        return true;
    }
    out.list = decodeList(m_block, m_blockLength);
    if (!out.list)
        return false;
    out.type = measurementblocks::blockType(*out.list);
    if (out.type == MeasurementDataFile::BLOCK_SAMPLES)
        out.samplesRead = measurementblocks::readSampleBlock(*out.list, out.samples);
    return true;
}

MeasurementBlockReader::SampleCounts MeasurementBlockReader::countSamples()
{
    SampleCounts counts;
    uint8_t head[measurementblocks::kPlainSampleHeadMax];
    for (const auto &entry : m_table) {
        if (entry.second > uint32_t(MeasurementDataFile::kMaxBlockLength)
            || uint64_t(entry.first) + entry.second > uint64_t(m_dataSize) || !m_data.seek(entry.first))
            continue;
        const qint64 got = m_data.read(reinterpret_cast<char *>(head), qint64(std::min<size_t>(sizeof head, entry.second)));
        measurementblocks::SampleBlock b;
        if (got <= 0 || !measurementblocks::readPlainSampleBlock(head, size_t(got), entry.second, b))
            continue;
        const uint32_t perPoint = MeasurementDataFile::bytesPerPoint(b.flags);
        if (perPoint == 0)
            continue;
        counts.values[size_t(b.channel)] += b.size / perPoint;
        if (b.flags == MeasurementDataFile::ENCODING_INT16_TRIPLETS
            || b.flags == MeasurementDataFile::ENCODING_FLOAT_TRIPLETS)
            counts.triplets[size_t(b.channel)] += b.size / perPoint;
    }
    return counts;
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

namespace {
// One CBOR item head of major type 0, 1, 2 or 4 with a definite argument; false past the end or
// for any other form.
bool readHead(const uint8_t *&p, const uint8_t *end, int &major, uint64_t &argument)
{
    if (p >= end)
        return false;
    major = *p >> 5;
    const unsigned info = *p & 0x1F;
    ++p;
    if (info < 24) {
        argument = info;
        return true;
    }
    if (info > 27)
        return false; // reserved or indefinite
    const size_t n = size_t(1) << (info - 24);
    if (size_t(end - p) < n)
        return false;
    argument = 0;
    for (size_t i = 0; i < n; ++i)
        argument = (argument << 8) | p[i];
    p += n;
    return true;
}

// An integer item as the decoder gives it: -1 - n for a negative one, wrapping like it.
bool readInteger(const uint8_t *&p, const uint8_t *end, int64_t &value)
{
    int major = 0;
    uint64_t argument = 0;
    if (!readHead(p, end, major, argument) || (major != 0 && major != 1))
        return false;
    value = int64_t(major == 1 ? ~argument : argument);
    return true;
}
} // namespace

bool readPlainSampleBlock(const uint8_t *bytes, size_t available, size_t length, SampleBlock &out)
{
    if (available > length)
        return false;
    const uint8_t *p = bytes;
    const uint8_t *end = bytes + available;
    int major = 0;
    uint64_t argument = 0;
    if (!readHead(p, end, major, argument) || major != 4 || argument != 6)
        return false;
    int64_t fields[5] = {};
    for (int64_t &field : fields) {
        if (!readInteger(p, end, field))
            return false;
    }
    if (fields[0] != MeasurementDataFile::BLOCK_SAMPLES)
        return false;
    if (!readHead(p, end, major, argument) || major != 2)
        return false;
    const size_t head = size_t(p - bytes);
    if (argument != length - head)
        return false; // the samples must end the block
    out.channel = int(fields[1] & 0xFF);
    out.timeOffset = fields[2];
    out.period = uint32_t(uint64_t(fields[3]) & 0xFFFFFFFFu);
    out.flags = uint8_t(fields[4] & 0xFF);
    out.data = p;
    out.size = size_t(argument);
    return true;
}

namespace {
// How many of a run of single int16 values are not gaps (0x7FFF), four at a time: a lane
// of x ^ 0x7FFF... is zero exactly for a gap, and adding 0x7FFF to its low 15 bits sets the top
// bit of every lane that is not zero, without carries between lanes.
uint64_t countSingle16(const uint8_t *data, size_t size)
{
    constexpr uint64_t kLow = 0x7FFF7FFF7FFF7FFFull;
    const size_t values = size / 2;
    uint64_t gaps = 0;
    size_t i = 0;
    while (i + 4 <= values) {
        // Each lane counts its gaps in its low bits, folded before a lane can overflow (no
        // population count: not every processor has one).
        uint64_t lanes = 0;
        const size_t end = std::min(values, i + 4 * size_t(0xFFFF)) & ~size_t(3);
        for (; i + 4 <= end; i += 4) {
            const uint64_t x = qFromLittleEndian<quint64>(data + 2 * i) ^ kLow;
            lanes += (~(((x & kLow) + kLow) | x | kLow)) >> 15;
        }
        gaps += (lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) + (lanes >> 48);
    }
    for (; i < values; ++i)
        gaps += detail::gap16(data + 2 * i) ? 1 : 0;
    return values - gaps;
}
} // namespace

uint64_t countPoints(uint8_t flags, const uint8_t *data, size_t size)
{
    if (flags == MeasurementDataFile::ENCODING_INT16)
        return countSingle16(data, size);
    // One loop per kind with its stride fixed, which the compiler can widen.
    const auto count = [data, size](size_t stride, auto gap) {
        uint64_t points = 0;
        for (size_t i = 0; i + stride <= size; i += stride)
            points += gap(data + i) ? 0 : 1;
        return points;
    };
    const auto gap16 = [](const uint8_t *p) { return detail::gap16(p); };
    const auto gapFloat = [](const uint8_t *p) { return detail::gapFloat(p); };
    switch (flags) {
    case MeasurementDataFile::ENCODING_INT16_TRIPLETS: return count(6, gap16);
    case MeasurementDataFile::ENCODING_FLOAT: return count(4, gapFloat);
    case MeasurementDataFile::ENCODING_FLOAT_TRIPLETS: return count(12, gapFloat);
    default: return 0;
    }
}

std::pair<uint64_t, uint64_t> nthPoint(uint8_t flags, const uint8_t *data, size_t size, uint64_t k)
{
    const size_t stride = MeasurementDataFile::bytesPerPoint(flags);
    if (stride == 0)
        return {0, 0};
    const bool counts = flags == MeasurementDataFile::ENCODING_INT16 || flags == MeasurementDataFile::ENCODING_INT16_TRIPLETS;
    uint64_t points = 0;
    uint64_t n = 0;
    for (size_t i = 0; i + stride <= size; i += stride, ++n) {
        if (counts ? detail::gap16(data + i) : detail::gapFloat(data + i))
            continue;
        if (points == k)
            return {n, points};
        ++points;
    }
    return {n, points};
}

} // namespace measurementblocks
