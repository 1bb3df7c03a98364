/*
 * Reads a stored measurement block by block and answers questions about its points for charts and
 * lists. continueLoad fills m_channels from the channel blocks and packs the samples undecoded
 * into m_sampleBytes, with their positions in m_stored; they are decoded into m_points later, as
 * methods need them. A channel's points are therefore its decoded ones followed by its stored
 * ones, and the lookups by index or time treat both as one sequence. Loading for the screen runs
 * in timed slices on the event loop, whereas loadDataFromFile finishes within one call.
 */
#include "measurement/MeasurementLoadDataList.h"

#include "Util/Common/Growth.h"
#include "channels/AbstractUnit.h"
#include "channels/UnitManager.h"
#include "measurement/CborNodes.h"
#include "measurement/ColumnThinning.h"
#include "measurement/MeasurementBlockReader.h"
#include "measurement/MeasurementDataFile.h"
#include "platform/DevicePath.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QtCharts/QAbstractSeries>
#include <QtCharts/QXYSeries>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {
constexpr int kSeriesCount = 4;

// Records are copied by value, so the copies share one unit object, which lives as long as the
// last of them.
std::shared_ptr<AbstractUnit> createUnit(const LoadedChannel &r)
{
    // Default and current unit both the base unit: convert() gives the global display unit.
    return std::shared_ptr<AbstractUnit>(UnitManager::createUnit(r.quantity, 0, 0, r.customUnit, nullptr));
}

// Calls f(point) for each point of a sample block of r's channel: x in ms from startMs, y in
// display units. Returns the values or triplets walked.
// Single counts keep fractions of a millisecond in x, the rest whole milliseconds.
template<typename F>
uint64_t forEachPoint(const LoadedChannel &r, double startMs, int64_t timeOffset, uint32_t period,
                      const uint8_t *data, size_t size, uint8_t flags, bool fractional, F &&f)
{
    // Unsigned steps: a hostile offset wraps instead of overflowing.
    const uint64_t start = uint64_t(timeOffset);
    AbstractUnit *unit = r.unit.get();
    return measurementblocks::forEachSample(flags, data, size, r, [&](uint64_t n, double act, double, double) {
        // Offset and period are in microseconds. With offset 1500 and period 250, value 3 lies at
        // 2250: x is 2.25 ms with fractions and 2 ms without, before startMs is added.
        const int64_t cursor = int64_t(start + n * uint64_t(period));
        const double x = fractional ? double(cursor) / 1000.0 : double(cursor / 1000);
        f(QPointF(x + startMs, unit ? unit->convert(act) : act));
    });
}

} // namespace

MeasurementLoadDataList::MeasurementLoadDataList(QObject *parent)
    : QObject(parent)
{
    // Single shot, so slices cannot pile up: runSlice starts the timer again only while blocks are
    // left. The interval of 0 lets the event loop handle waiting events between two slices.
    m_sliceTimer.setSingleShot(true);
    m_sliceTimer.setInterval(0);
    connect(&m_sliceTimer, &QTimer::timeout, this, &MeasurementLoadDataList::runSlice);
    setUpChartHalf();
}

MeasurementLoadDataList::~MeasurementLoadDataList() = default;

QString MeasurementLoadDataList::unitOfCurrentSelectedChannel() const
{
    const auto it = m_channels.constFind(m_channelSelectedCurve);
    if (it == m_channels.constEnd() || !it->unit)
        return QString();
    return it->unit->unitName();
}

void MeasurementLoadDataList::setMeasurementIsLoading(bool status)
{
    m_measurementIsLoading = status;
    emit measurementIsLoadingChanged();
    emit measurementIsLoadingSignal(status);
}

QVariantList MeasurementLoadDataList::channelIndexes() const
{
    // QMap walks its keys in rising order, so the indexes come out sorted.
    QVariantList out;
    for (auto it = m_channels.cbegin(); it != m_channels.cend(); ++it)
        out.append(it.key());
    return out;
}

namespace {
QVariantList pointCoordinates(const QVector<QPointF> &points, qreal (QPointF::*coordinate)() const)
{
    QVariantList out;
    out.reserve(points.size());
    for (const QPointF &p : points)
        out.append((p.*coordinate)());
    return out;
}
} // namespace

QVariantList MeasurementLoadDataList::channelValues(int channelIndex) const
{
    // Values and times are taken from the same point sequence, so equal positions in the two lists
    // belong together.
    return pointCoordinates(points(channelIndex), &QPointF::y);
}

QVariantList MeasurementLoadDataList::channelTimes(int channelIndex) const
{
    return pointCoordinates(points(channelIndex), &QPointF::x);
}

void MeasurementLoadDataList::setLoadProgress(int percent)
{
    // Repeated percentages are swallowed here, so the slices can report after each run without
    // flooding the receivers.
    if (m_loadProgress == percent)
        return;
    m_loadProgress = percent;
    emit loadProgressChanged();
}

// ---- reading ---------------------------------------------------------------------------------

bool MeasurementLoadDataList::beginLoad(const QString &absolutePath, const QString &name)
{
    m_sliceTimer.stop();
    // Points an earlier load left for channels this file may not have stay, decoded.
    decodeAllStored();
    // Must follow the decoding above: the stored blocks are offsets into these bytes, and their x
    // values still need the start time that is reset below.
    m_sampleBytes.clear();
    m_path = absolutePath;
    m_name = name;
    m_startTimeMs = 0;
    m_reader = std::make_unique<MeasurementBlockReader>();
    // QFileInfo drops the part after the last slash: "/a/b/" gives "/a/b", but "/a/b" would give
    // "/a". A folder must therefore be passed with its trailing slash.
    const QString folder = QFileInfo(absolutePath).absolutePath();
    const auto status = m_reader->open(folder, name, MeasurementDataFile::kDataIndexExtension,
                                       MeasurementDataFile::kDataExtension);
    if (status != MeasurementBlockReader::Status::Ok) {
        m_reader.reset();
        return false;
    }
    // The samples are kept in one piece: growing it block by block would copy it again and again.
    m_sampleBytes.reserve(size_t(m_reader->blockBytesBound()));
    return true;
}

MeasurementLoadDataList::Step MeasurementLoadDataList::continueLoad(int budgetMs)
{
    using namespace cbornodes;
    namespace mb = measurementblocks;
    if (!m_reader)
        return Step::Failed;
    QElapsedTimer clock;
    clock.start();
    MeasurementBlockReader::Block block;
    for (bool first = true; !m_reader->atEnd(); first = false) {
        // At least one block is read per call, so even a budget of 0 makes progress. The clock is
        // looked at between blocks only, so one large block can overrun the budget. A negative
        // budget means no limit.
        if (!first && budgetMs >= 0 && clock.elapsed() >= budgetMs)
            return Step::Running;
        if (!m_reader->next(block))
            return Step::Failed; // unreadable or not a block of ours: damaged
        if (block.type == MeasurementDataFile::BLOCK_SAMPLES) {
            if (!block.samplesRead)
                return Step::Failed;
            const mb::SampleBlock &samples = block.samples;
            // A block of a channel without record has nothing to belong to.
            if (samples.channel < m_channels.size() && m_channels.contains(samples.channel))
                storeSamples(samples);
            continue;
        }
        const auto &e = block.list->children;
        if (e.front()->getCode() == wrapper::CBOR_NODE_STRING)
            continue; // the version block
        switch (block.type) {
        case MeasurementDataFile::BLOCK_CHECKSUM:
            if (e.size() < 2 || !e[1])
                return Step::Failed;
            break;
        case MeasurementDataFile::BLOCK_HEADER: {
            const wrapper::Map *header = e.size() > 1 ? asMap(e[1]) : nullptr;
            int64_t method = 0;
            int64_t duration = 0;
            const TextNode *start = header ? asText(mapValue(*header, "startMeasDateTime")) : nullptr;
            if (!header || !readInt(*header, "methodType", method) || !start
                || !readInt(*header, "duration", duration))
                return Step::Failed;
            // The members are set only after each field has been read, so a damaged header leaves
            // them unchanged.
            m_methodType = int32_t(method);
            m_startText = start->value;
            m_duration = duration;
            break;
        }
        case MeasurementDataFile::BLOCK_CHANNEL: {
            LoadedChannel record;
            if (!mb::readChannel(*block.list, record, true))
                return Step::Failed;
            record.unit = createUnit(record);
            // A second record for the same index replaces the first and starts without points.
            // Samples are accepted only for a channel already in m_channels, so its record has to
            // come before them in the file.
            m_channels.insert(record.index, record);
            m_points[record.index] = {};
            m_stored.erase(record.index);
            break;
        }
        default:
            break;
        }
    }
    return Step::Done;
}

void MeasurementLoadDataList::noteBlock(LoadedChannel &r, int64_t timeOffset, uint32_t period, size_t size,
                                        uint8_t flags, uint64_t points)
{
    r.blockPeriod = period;
    // The cursor ends one period after the last value: offset 1000, period 500 and four values
    // give 3000. It advances over gaps too, whereas pointCount grows only by the points passed in.
    const size_t perPoint = MeasurementDataFile::bytesPerPoint(flags);
    const uint64_t walked = perPoint == 0 ? 0 : size / perPoint;
    r.timeCursor = int64_t(uint64_t(timeOffset) + walked * uint64_t(period));
    r.pointCount += points;
}

void MeasurementLoadDataList::storeSamples(const measurementblocks::SampleBlock &samples)
{
    StoredBlock block;
    block.timeOffset = samples.timeOffset;
    block.period = samples.period;
    block.flags = samples.flags;
    // Decided from the flags as they were read, before triplets are relabelled below. Otherwise
    // reduced 16-bit triplets would look like single counts and get fractional times.
    block.fractional = samples.flags == MeasurementDataFile::ENCODING_INT16;
    block.offset = m_sampleBytes.size();
    // Of a triplet only the first value becomes a point: the rest is not kept.
    const size_t stride = MeasurementDataFile::bytesPerPoint(samples.flags);
    if (samples.flags == MeasurementDataFile::ENCODING_INT16_TRIPLETS)
        block.flags = MeasurementDataFile::ENCODING_INT16;
    else if (samples.flags == MeasurementDataFile::ENCODING_FLOAT_TRIPLETS)
        block.flags = MeasurementDataFile::ENCODING_FLOAT;
    const size_t kept = MeasurementDataFile::bytesPerPoint(block.flags);
    if (kept == stride) {
        // A stride of 0 means an encoding without a known size; such a block is kept with no bytes
        // and so adds no points.
        block.size = stride == 0 ? 0 : samples.size;
        m_sampleBytes.insert(m_sampleBytes.end(), samples.data, samples.data + block.size);
    } else {
        // The division drops an incomplete triplet at the end: with a stride of 6, 20 bytes hold 3
        // triplets and 6 bytes are kept. The bytes are copied as they are, so their order remains
        // that of the file.
        const size_t count = samples.size / stride;
        block.size = count * kept;
        m_sampleBytes.resize(block.offset + block.size);
        uint8_t *to = m_sampleBytes.data() + block.offset;
        const uint8_t *from = samples.data;
        if (kept == 2) {
            for (size_t k = 0; k < count; ++k, to += 2, from += stride)
                std::memcpy(to, from, 2);
        } else {
            for (size_t k = 0; k < count; ++k, to += 4, from += stride)
                std::memcpy(to, from, 4);
        }
    }
    // Counted in what is kept: the same values, closer together.
    const uint64_t points = measurementblocks::countPoints(block.flags, m_sampleBytes.data() + block.offset, block.size);
    block.walked = kept == 0 ? 0 : block.size / kept;
    // When each value is a point, pointAt and firstPointFrom can compute positions directly
    // instead of scanning the block for gaps.
    block.gapless = points == block.walked;
    noteBlock(m_channels[samples.channel], samples.timeOffset, samples.period, samples.size, samples.flags, points);
    StoredChannel &stored = m_stored[samples.channel];
    // A running total per channel: blocks with 100, 80 and 100 points start at 0, 100 and 180. The
    // binary search in pointAt needs these starts in rising order.
    block.firstPoint = stored.points;
    stored.points += points;
    stored.blocks.push_back(block);
}

void MeasurementLoadDataList::decodeStored(int channelIndex) const
{
    const auto stored = m_stored.find(channelIndex);
    // Nothing stored means the channel is already decoded, so repeated calls cost only this
    // lookup.
    if (stored == m_stored.end())
        return;
    const auto record = m_channels.constFind(channelIndex);
    if (record != m_channels.constEnd()) {
        // The limit of 2^26 points in the next step bounds the reservation alone and keeps the
        // conversion to int in range. More points would still be appended, with the vector growing
        // as usual.
        QVector<QPointF> &points = m_points[channelIndex];
        // Sized once for the points the kept blocks hold, so that no block copies it.
        util::reserveMore(points, int(std::min<uint64_t>(stored->second.points, uint64_t(1) << 26)));
        for (const StoredBlock &b : stored->second.blocks)
            forEachPoint(*record, double(m_startTimeMs), b.timeOffset, b.period, m_sampleBytes.data() + b.offset,
                         b.size, b.flags, b.fractional, [&points](const QPointF &p) { points.append(p); });
    }
    // Erased in the same call that appended the points, so none is counted both as decoded and as
    // stored. Blocks without a channel record are dropped here undecoded.
    m_stored.erase(stored);
}

void MeasurementLoadDataList::decodeAllStored() const
{
    // The first element is fetched anew each time because decodeStored erases it, which is also
    // what ends the loop.
    while (!m_stored.empty())
        decodeStored(m_stored.begin()->first);
}

const QMap<int, QVector<QPointF>> &MeasurementLoadDataList::pointTable() const
{
    decodeAllStored();
    return m_points;
}

QVector<QPointF> MeasurementLoadDataList::points(int channelIndex) const
{
    // This decodes the whole channel and keeps the result. pointCount, pointAt and shownPoints
    // answer without doing so and are the cheaper choice for long channels.
    decodeStored(channelIndex);
    return m_points.value(channelIndex);
}

int MeasurementLoadDataList::pointCount(int channelIndex) const
{
    const auto stored = m_stored.find(channelIndex);
    const uint64_t kept = stored == m_stored.end() ? 0 : stored->second.points;
    // Added in 64 bits and then capped, because the callers index with int.
    return int(std::min<uint64_t>(uint64_t(m_points.value(channelIndex).size()) + kept, INT_MAX));
}

QPointF MeasurementLoadDataList::pointAt(int channelIndex, int i) const
{
    const auto decoded = m_points.constFind(channelIndex);
    const int inMemory = decoded == m_points.constEnd() ? 0 : decoded->size();
    if (i < 0)
        return QPointF();
    // Indexes below inMemory belong to the decoded part; the rest count on into the stored blocks.
    if (i < inMemory)
        return decoded->at(i);
    const auto stored = m_stored.find(channelIndex);
    const auto record = m_channels.constFind(channelIndex);
    if (stored == m_stored.end() || record == m_channels.constEnd())
        return QPointF();
    // The block holding the point: the last one whose points start at or before it.
    const uint64_t k = uint64_t(i - inMemory);
    const auto &blocks = stored->second.blocks;
    auto b = std::upper_bound(blocks.begin(), blocks.end(), k,
                              [](uint64_t point, const StoredBlock &block) { return point < block.firstPoint; });
    if (b == blocks.begin())
        return QPointF();
    // With blocks starting at 0, 100 and 180, k = 150 finds the one at 180, and the step back
    // gives the one at 100, whose point 50 is wanted. A block without points shares its start with
    // the next one, and the search lands on the later of the two.
    --b;
    if (k >= stored->second.points)
        return QPointF(); // past the last point
    const uint8_t *data = m_sampleBytes.data() + b->offset;
    // Without gaps, point and value are one.
    const uint64_t n = b->gapless ? k - b->firstPoint
                                  : measurementblocks::nthPoint(b->flags, data, b->size, k - b->firstPoint).first;
    const size_t perPoint = MeasurementDataFile::bytesPerPoint(b->flags);
    // One value is walked, with the time offset moved on by n periods, so that forEachPoint sees
    // it as value 0 and gives the same x and y as a full decoding would.
    QPointF point;
    forEachPoint(*record, double(m_startTimeMs), int64_t(uint64_t(b->timeOffset) + n * uint64_t(b->period)),
                 b->period, data + n * perPoint, perPoint, b->flags, b->fractional,
                 [&point](const QPointF &p) { point = p; });
    return point;
}

double MeasurementLoadDataList::storedX(const StoredBlock &b, uint64_t n) const
{
    // As forEachPoint places it.
    const int64_t cursor = int64_t(uint64_t(b.timeOffset) + n * uint64_t(b.period));
    return (b.fractional ? double(cursor) / 1000.0 : double(cursor / 1000)) + double(m_startTimeMs);
}

int MeasurementLoadDataList::firstPointFrom(int channelIndex, double x) const
{
    const auto before = [](const QPointF &p, double t) { return p.x() < t; };
    const auto decoded = m_points.constFind(channelIndex);
    const int inMemory = decoded == m_points.constEnd() ? 0 : decoded->size();
    // The decoded points come first, so if the last of them is not before x the answer lies among
    // them. The binary search needs x values that do not fall from point to point.
    if (inMemory > 0 && !(decoded->last().x() < x))
        return int(std::lower_bound(decoded->cbegin(), decoded->cend(), x, before) - decoded->cbegin());
    const auto stored = m_stored.find(channelIndex);
    if (stored == m_stored.end())
        return inMemory;
    // The first kept block whose last value is not before x, then the value in it by time.
    const auto &blocks = stored->second.blocks;
    // The walked == 0 test also protects the subtraction: walked is unsigned, and walked - 1 would
    // wrap in an empty block.
    const auto b = std::partition_point(blocks.begin(), blocks.end(), [this, x](const StoredBlock &block) {
        return block.walked == 0 || storedX(block, block.walked - 1) < x;
    });
    // Every stored value lies before x, so the result is one past the last point.
    if (b == blocks.end())
        return pointCount(channelIndex);
    // An estimate of the value's number by time. For x 12 ms after the start, an offset of 10000
    // and a period of 300, us is 2000 and 2000 / 300 rounds up to 7, the value at 12100, which is
    // the first one shown at 12 ms.
    const double us = (x - double(m_startTimeMs)) * 1000.0 - double(b->timeOffset);
    uint64_t n = 0;
    if (us > 0 && b->period > 0)
        n = uint64_t(std::min(std::ceil(us / double(b->period)), double(b->walked)));
    // n counts values, but the result is a point index. With gaps, only the points among the first
    // n values are counted.
    const uint64_t points
        = b->gapless ? n
                     : measurementblocks::countPoints(b->flags, m_sampleBytes.data() + b->offset,
                                                      size_t(n) * MeasurementDataFile::bytesPerPoint(b->flags));
    // Whole milliseconds put several values on one x: step to the first of them.
    const int count = pointCount(channelIndex);
    int i = int(std::min<uint64_t>(uint64_t(inMemory) + b->firstPoint + points, uint64_t(count)));
    while (i > 0 && !(pointAt(channelIndex, i - 1).x() < x))
        --i;
    // Needed when x falls between whole milliseconds. In the example above, x = 12.5 gives the
    // estimate 9, the value at 12700, which is shown at 12; the step forward reaches the one at
    // 13000.
    while (i < count && pointAt(channelIndex, i).x() < x)
        ++i;
    return i;
}

int MeasurementLoadDataList::pointIndexNear(int channelIndex, double x) const
{
    const int count = pointCount(channelIndex);
    if (count <= 0)
        return -1;
    // Positive infinity gives the last point; negative infinity and NaN give the first, as NaN > 0
    // is false.
    if (!std::isfinite(x))
        return x > 0 ? count - 1 : 0;
    const int i = firstPointFrom(channelIndex, x);
    // Past these two tests both i - 1 and i are valid indexes, which the comparison of neighbours
    // needs.
    if (i <= 0)
        return 0;
    if (i >= count)
        return count - 1;
    // The nearer neighbour; the earlier one at equal distance.
    return x - pointAt(channelIndex, i - 1).x() <= pointAt(channelIndex, i).x() - x ? i - 1 : i;
}

QVector<QPointF> MeasurementLoadDataList::shownPoints(int channelIndex, double xMin, double xMax, int columns,
                                                      double xShift) const
{
    const auto stored = m_stored.find(channelIndex);
    const auto record = m_channels.constFind(channelIndex);
    if (stored == m_stored.end() || record == m_channels.constEnd())
        return decimatedPoints(m_points.value(channelIndex), xMin, xMax, columns, xShift);
    // The thinning is told the total first and then gets the decoded points before the stored
    // ones, which keeps them in channel order. Nothing is added to m_points, so drawing a long
    // channel does not unpack it in memory.
    ColumnThinning shown(uint64_t(pointCount(channelIndex)), xMin, xMax, columns, xShift);
    for (const QPointF &p : m_points.value(channelIndex))
        shown.add(p);
    for (const StoredBlock &b : stored->second.blocks)
        forEachPoint(*record, double(m_startTimeMs), b.timeOffset, b.period, m_sampleBytes.data() + b.offset, b.size,
                     b.flags, b.fractional, [&shown](const QPointF &p) { shown.add(p); });
    return shown.take();
}

void MeasurementLoadDataList::appendSamples(int channelIndex, int64_t timeOffset, uint32_t period,
                                            const uint8_t *data, size_t size, uint8_t flags)
{
    const auto it = m_channels.find(channelIndex);
    // As while loading, samples of a channel without a record are ignored.
    if (it == m_channels.end())
        return;
    // After the points kept so far.
    decodeStored(channelIndex);
    noteBlock(*it, timeOffset, period, size, flags, measurementblocks::countPoints(flags, data, size));
    QVector<QPointF> &points = m_points[channelIndex];
    // Tested for 0 before the division. The reservation is capped at 2^20 points a call, while the
    // points themselves are not.
    const size_t perPoint = MeasurementDataFile::bytesPerPoint(flags);
    if (perPoint != 0)
        util::reserveMore(points, int(std::min<size_t>(size / perPoint, 1u << 20)));
    forEachPoint(*it, double(m_startTimeMs), timeOffset, period, data, size, flags,
                 flags == MeasurementDataFile::ENCODING_INT16, [&points](const QPointF &p) { points.append(p); });
}

bool MeasurementLoadDataList::loadDataFromFile(QString absolutePath, QString name)
{
    // Ends a sliced load still under way, since both kinds of load share m_reader and
    // m_sampleBytes.
    abandonLoad();
    if (!beginLoad(absolutePath, name))
        return false;
    const Step step = continueLoad(-1);
    // Released on failure too, because abandonLoad takes a remaining reader for a running load.
    // Channels and samples read before a failure stay.
    m_reader.reset();
    return step == Step::Done;
}

void MeasurementLoadDataList::loadMeasurementDataFromFile(QString absolutePath, QString name)
{
    // Listed but no longer there: a peer deleted it or a move took it before the list learnt.
    const QString data = platform::devicePath(QFileInfo(absolutePath).absolutePath()) + QLatin1Char('/') + name
                         + QLatin1Char('.') + QLatin1String(MeasurementDataFile::kDataExtension);
    if (!QFileInfo::exists(data)) {
        abandonLoad();
        reportMeasurementGone();
        return;
    }
    emit signalPopUpMessage(tr("Messung wird geladen ..."), managers::InProgress, false,
                            managers::ModuleStorage, 2);
    setLoadProgress(0);
    // The keys wait from here until the load ends, whichever way it ends.
    setMeasurementIsLoading(true);
    if (!beginLoad(absolutePath, name)) {
        // Ends the usual way although no slice has run, so that the loading flag and the progress
        // pop-up are taken back.
        finishAsyncLoad(false);
        return;
    }
    // The first slice runs from the event loop, after the pop-up has been drawn.
    m_sliceTimer.start();
}

void MeasurementLoadDataList::runSlice()
{
    const Step step = continueLoad(m_sliceMs);
    if (step == Step::Running) {
        setLoadProgress(int(m_reader->progress() * 100));
        // Unless a receiver of the progress abandoned the load meanwhile.
        if (m_reader)
            m_sliceTimer.start();
        return;
    }
    // Released before the end is reported: a receiver may start another load at once, and
    // resetting afterwards would destroy the new reader.
    m_reader.reset();
    finishAsyncLoad(step == Step::Done);
}

void MeasurementLoadDataList::finishAsyncLoad(bool ok)
{
    // Progress goes to 100 after a failure as well. The loading flag falls before the result is
    // announced, so receivers of the result no longer find a load in progress.
    setLoadProgress(100);
    setMeasurementIsLoading(false);
    if (ok) {
        emit signalPopUpMessage(tr("Messung geladen"), managers::Information, false,
                                managers::ModuleStorage, 9);
        emit measurementsDataLoadedFinsihed();
    } else {
        emit signalPopUpMessage(tr("Messung ist beschädigt"), managers::Warning, false,
                                managers::ModuleStorage, 1);
        emit measurementCorupted();
    }
    emit signalPopUpMessage(tr("Messung wird geladen ..."), managers::RemoveInProgress, false,
                            managers::ModuleStorage, 2);
}

void MeasurementLoadDataList::reportMeasurementGone()
{
    emit signalPopUpMessage(tr("Messung nicht mehr vorhanden. Verschoben oder gelöscht"), managers::Warning, false,
                            managers::ModuleStorage, 1);
    emit measurementGone();
}

void MeasurementLoadDataList::abandonLoad()
{
    // Taken before the reset below. The reader counts on its own because the timer is not active
    // while a slice runs, and a receiver of the progress signal may call this from within one.
    const bool running = m_sliceTimer.isActive() || m_reader;
    m_sliceTimer.stop();
    m_reader.reset();
    // A load by loadDataFromFile does not set the flag or show a pop-up itself, so without the
    // flag there is nothing to take back.
    if (running && m_measurementIsLoading) {
        setLoadProgress(100);
        setMeasurementIsLoading(false);
        emit signalPopUpMessage(tr("Messung wird geladen ..."), managers::RemoveInProgress, false,
                                managers::ModuleStorage, 2);
    }
}

void MeasurementLoadDataList::clearItems()
{
    abandonLoad();
    if (m_chartView) {
        for (int i = 0; i < kSeriesCount; ++i) {
            QtCharts::QAbstractSeries *series = nullptr;
            // Calls the chart's series method by name. The direct connection runs it at once,
            // which a return value requires. A missing series leaves the cast below null and is
            // skipped.
            if (QMetaObject::invokeMethod(m_chartView.data(), "series", Qt::DirectConnection,
                                          Q_RETURN_ARG(QtCharts::QAbstractSeries *, series),
                                          Q_ARG(int, i))) {
                if (auto *xy = qobject_cast<QtCharts::QXYSeries *>(series))
                    xy->clear();
            }
        }
    }
    // The records' unit objects go with the last copy of a record.
    m_channels.clear();
    m_points.clear();
    m_stored.clear();
    // Swapping with an empty temporary gives the memory back; clear() alone would keep the
    // capacity of what can be a whole file's samples.
    decltype(m_sampleBytes)().swap(m_sampleBytes);
    m_duration = 0;
    m_channelSelectedCurve = 0;
    m_chartViewOffsetStart = 0;
    resetChartState();
}

void MeasurementLoadDataList::selectedElementInListView(int index)
{
    // Limited at the top only: with three channels an index of 5 becomes 2, and with none the
    // result is at most -1. Negative indexes pass through unchanged.
    m_selectedListElement = std::min(index, int(m_channels.size()) - 1);
    emit postDataChanged(0);
}
