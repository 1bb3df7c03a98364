#include "measurement/MeasurementLoadDataList.h"

#include "Util/Common/Growth.h"
#include "channels/AbstractUnit.h"
#include "channels/UnitManager.h"
#include "measurement/CborNodes.h"
#include "measurement/MeasurementBlockReader.h"
#include "measurement/MeasurementDataFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QtCharts/QAbstractSeries>
#include <QtCharts/QXYSeries>

#include <algorithm>

namespace {
// Work per slice of an asynchronous load: well inside one frame.
constexpr int kSliceMs = 8;
constexpr int kSeriesCount = 4;

std::shared_ptr<AbstractUnit> createUnit(const LoadedChannel &r)
{
    // Default and current unit both the base unit: convert() gives the global display unit.
    return std::shared_ptr<AbstractUnit>(UnitManager::createUnit(r.quantity, 0, 0, r.customUnit, nullptr));
}
} // namespace

MeasurementLoadDataList::MeasurementLoadDataList(QObject *parent)
    : QObject(parent)
{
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
    QVariantList out;
    for (auto it = m_channels.cbegin(); it != m_channels.cend(); ++it)
        out.append(it.key());
    return out;
}

QVariantList MeasurementLoadDataList::channelValues(int channelIndex) const
{
    QVariantList out;
    const QVector<QPointF> points = m_points.value(channelIndex);
    out.reserve(points.size());
    for (const QPointF &p : points)
        out.append(p.y());
    return out;
}

void MeasurementLoadDataList::setLoadProgress(int percent)
{
    if (m_loadProgress == percent)
        return;
    m_loadProgress = percent;
    emit loadProgressChanged();
}

// ---- reading ---------------------------------------------------------------------------------

bool MeasurementLoadDataList::beginLoad(const QString &absolutePath, const QString &name)
{
    m_sliceTimer.stop();
    m_path = absolutePath;
    m_name = name;
    m_startTimeMs = 0;
    m_reader = std::make_unique<MeasurementBlockReader>();
    const QString folder = QFileInfo(absolutePath).absolutePath();
    const auto status = m_reader->open(folder, name, MeasurementDataFile::kDataIndexExtension,
                                       MeasurementDataFile::kDataExtension);
    if (status != MeasurementBlockReader::Status::Ok) {
        m_reader.reset();
        return false;
    }
    m_sampleCounts = m_reader->countSamples();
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
    while (!m_reader->atEnd()) {
        if (budgetMs >= 0 && clock.elapsed() >= budgetMs)
            return Step::Running;
        if (!m_reader->next(block))
            return Step::Failed; // unreadable or not a block of ours: damaged
        if (block.type == MeasurementDataFile::BLOCK_SAMPLES) {
            if (!block.samplesRead)
                return Step::Failed;
            const mb::SampleBlock &samples = block.samples;
            // A block of a channel without record has nothing to belong to.
            if (samples.channel < m_channels.size() && m_channels.contains(samples.channel))
                appendSamples(samples.channel, samples.timeOffset, samples.period, samples.data,
                              samples.size, samples.flags);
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
            m_channels.insert(record.index, record);
            // Sized once for every point the channel's blocks hold, so that no block copies it.
            QVector<QPointF> &points = m_points[record.index];
            points = {};
            points.reserve(MeasurementBlockReader::SampleCounts::reservable(m_sampleCounts.values[size_t(record.index)]));
            break;
        }
        default:
            break;
        }
    }
    return Step::Done;
}

void MeasurementLoadDataList::appendSamples(int channelIndex, int64_t timeOffset, uint32_t period,
                                            const uint8_t *data, size_t size, uint8_t flags)
{
    const auto it = m_channels.find(channelIndex);
    if (it == m_channels.end())
        return;
    LoadedChannel &r = *it;
    QVector<QPointF> &points = m_points[channelIndex];
    r.blockPeriod = period;
    // Unsigned steps: a hostile offset wraps instead of overflowing.
    const uint64_t start = uint64_t(timeOffset);
    const bool fractional = flags == MeasurementDataFile::ENCODING_INT16;
    const double startMs = double(m_startTimeMs);
    AbstractUnit *unit = r.unit.get();
    const size_t perPoint = MeasurementDataFile::bytesPerPoint(flags);
    if (perPoint != 0)
        util::reserveMore(points, int(std::min<size_t>(size / perPoint, 1u << 20)));
    uint64_t added = 0;
    const uint64_t walked = measurementblocks::forEachSample(
        flags, data, size, r, [&](uint64_t n, double act, double, double) {
            ++added;
            const int64_t cursor = int64_t(start + n * uint64_t(period));
            const double x = fractional ? double(cursor) / 1000.0 : double(cursor / 1000);
            points.append(QPointF(x + startMs, unit ? unit->convert(act) : act));
        });
    r.pointCount += added;
    r.timeCursor = int64_t(start + walked * uint64_t(period));
}

bool MeasurementLoadDataList::loadDataFromFile(QString absolutePath, QString name)
{
    if (!beginLoad(absolutePath, name))
        return false;
    const Step step = continueLoad(-1);
    m_reader.reset();
    return step == Step::Done;
}

void MeasurementLoadDataList::loadMeasurementDataFromFile(QString absolutePath, QString name)
{
    emit signalPopUpMessage(tr("Messung wird geladen ..."), managers::InProgress, false,
                            managers::ModuleStorage, 2);
    setLoadProgress(0);
    if (!beginLoad(absolutePath, name)) {
        finishAsyncLoad(false);
        return;
    }
    // The first slice runs from the event loop, after the pop-up has been drawn.
    m_sliceTimer.start();
}

void MeasurementLoadDataList::runSlice()
{
    const Step step = continueLoad(kSliceMs);
    if (step == Step::Running) {
        setLoadProgress(int(m_reader->progress() * 100));
        m_sliceTimer.start();
        return;
    }
    m_reader.reset();
    finishAsyncLoad(step == Step::Done);
}

void MeasurementLoadDataList::finishAsyncLoad(bool ok)
{
    setLoadProgress(100);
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

void MeasurementLoadDataList::clearItems()
{
    m_sliceTimer.stop();
    m_reader.reset();
    if (m_chartView) {
        for (int i = 0; i < kSeriesCount; ++i) {
            QtCharts::QAbstractSeries *series = nullptr;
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
    m_duration = 0;
    m_channelSelectedCurve = 0;
    m_chartViewOffsetStart = 0;
    resetChartState();
}

void MeasurementLoadDataList::selectedElementInListView(int index)
{
    m_selectedListElement = std::min(index, int(m_channels.size()) - 1);
    emit postDataChanged(0);
}
