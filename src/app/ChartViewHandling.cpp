/*
 * Draws live curves of the active channels into a chart component handed in by initChartView.
 * startLocked makes one buffer per active channel and registers this object as their sink; blocks
 * then pass through writeDataToChartView and prepareBlock into a buffer, rolling before a
 * measurement and compressed during one. A timer runs requestForChartUpdate, which thins the
 * visible buffers to the plot's pixels and gives them to the series. m_chartMutex guards the
 * buffers and axis limits; a property change made under it is signalled only after the lock is
 * released.
 */
#include "app/ChartViewHandling.h"

#include "Util/Common/TimeUtils.h"
#include "Util/Common/ValueUtils.h"
#include "app/QtApplicationManager.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDeviceManager.h"

#include <QColor>
#include <QDateTime>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPen>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QValueAxis>
#include <QtCharts/QXYSeries>

#include <cfloat>
#include <cmath>
#include <cstring>

using managers::ChannelsManager;
using QtCharts::QAbstractAxis;
using QtCharts::QAbstractSeries;
using QtCharts::QDateTimeAxis;
using QtCharts::QValueAxis;
using QtCharts::QXYSeries;

namespace {
const QColor kAxisLabelColour(QStringLiteral("#0c4b83"));
constexpr int kVolumeQuantity = 9;
// Halving beyond this would no longer draw a point per block of any plausible length.
constexpr uint32_t kMaxShift = 40;
// A block handed over from another thread is copied; larger ones are not plausible blocks.
constexpr uint64_t kMaxHandOverElements = uint64_t(AbstractChannel::kMaxExpandedSamples) * 3;

// Relative comparison: 1000 and 1000 + 1e-10 count as the same, the limit there being 1e-9. The
// plain equality first covers two zeros and two equal infinities, whose difference would be NaN.
bool sameRange(double a, double b)
{
    return a == b || std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

// The time spec does not change the instant; the shift to local midnight is already in m_baseTime.
QDateTime timeOf(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}
} // namespace

ChartViewHandling::ChartViewHandling(QObject *parent)
    : QObject(parent)
    , m_clock([] { return util::TimeUtils::monotonicRawMicros(); })
    , m_refreshTimer(new QTimer(this))
    , m_useOpenGL(openGLDefault())
{
    // Single shot, because requestForChartUpdate starts it again when it is done: a slow redraw
    // delays the next one instead of piling up timeouts.
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(kRefreshMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &ChartViewHandling::requestForChartUpdate);
    m_timeAxisFormat = timeAxisFormatFor(m_windowMs);
}

ChartViewHandling::~ChartViewHandling()
{
    // Unregisters from the channels, so that none hands a block to a destroyed chart.
    QMutexLocker lock(&m_chartMutex);
    detachSinks();
}

void ChartViewHandling::setChannelsManager(ChannelsManager *channels)
{
    // A list set here takes precedence in channels(); null returns to the lookup through the
    // application manager.
    m_channels = channels;
}

void ChartViewHandling::setClock(Clock clock)
{
    // An empty function is ignored, so the clock in place stays usable.
    if (clock)
        m_clock = std::move(clock);
}

bool ChartViewHandling::openGLDefault()
{
    // The environment decides first: "0" forces OpenGL off and "1" on, whatever the platform.
    // Other values fall through to the checks below.
    const QByteArray wanted = qgetenv("QOVII_CHART_OPENGL");
    if (wanted == "0")
        return false;
    if (wanted == "1")
        return true;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    // Both ways of choosing the software renderer count, the environment variable and the scene
    // graph backend set in code.
    return qgetenv("QT_QUICK_BACKEND") != "software"
           && QQuickWindow::sceneGraphBackend() != QLatin1String("software");
}

ChannelsManager *ChartViewHandling::channels() const
{
    if (m_channels)
        return m_channels;
    // Null when any link of the chain is not there yet; callers test for it and treat it as no
    // channels.
    auto *app = managers::QtApplicationManager::fromObject(const_cast<ChartViewHandling *>(this));
    auto *sdm = app ? app->sensorDeviceManager() : nullptr;
    return sdm ? sdm->channelsManager() : nullptr;
}

// ---- properties -------------------------------------------------------------------------------

void ChartViewHandling::setChartGridVisible(bool visible)
{
    // Stores the flag only; setupSeries hands it to the axes when it next runs for a series.
    m_chartGridVisible = visible;
    emit chartGridVisibleChanged();
}

void ChartViewHandling::setChartXAxisType(int type)
{
    m_chartXAxisType = type;
    emit chartXAxisTypeChanged();
}

void ChartViewHandling::setChannelSelected(int index)
{
    {
        QMutexLocker lock(&m_chartMutex);
        // Has to run before m_channelSelected changes, since it finds the series to set back to
        // the normal pen through the old value.
        moveSeriesHighlight(index);
        m_channelSelected = index;
    }
    flushSignals();
    emit channelSelectedChanged();
}

QString ChartViewHandling::unitOfSelectedChannel() const
{
    return m_unitOfSelectedChannel;
}

void ChartViewHandling::setUnitOfSelectedChannel(const QString &unit)
{
    m_unitOfSelectedChannel = unit;
    emit unitOfSelectedChannelChanged();
}

void ChartViewHandling::setChartViewOffsetStart(int offset)
{
    // A negative offset becomes 0, so that offset + k in redrawFromOffset is a valid buffer index
    // from below.
    offset = std::max(0, offset);
    m_chartViewOffsetStart = offset;
    emit chartViewOffsetStartChanged();
    // The selection moves to the first channel shown; redrawFromOffset then highlights that one,
    // as it compares each buffer index with the selection.
    m_channelSelected = offset;
    {
        QMutexLocker lock(&m_chartMutex);
        redrawFromOffset();
    }
    flushSignals();
    emit channelSelectedChanged();
}

void ChartViewHandling::setUseOpenGL(bool on)
{
    if (m_useOpenGL == on)
        return;
    m_useOpenGL = on;
    emit useOpenGLChanged();
}

void ChartViewHandling::setUnitLocked(const QString &unit)
{
    // For callers that hold the chart mutex: the change is only marked here, and flushSignals
    // announces it once the lock is gone.
    m_unitOfSelectedChannel = unit;
    m_pendingSignals |= UnitSignal;
}

void ChartViewHandling::flushSignals()
{
    // Takes the marks and clears them under the lock, then emits without it, so a slot may call
    // back into methods that lock the mutex. Several marks of the same kind since the last flush
    // give one signal.
    int pending;
    {
        QMutexLocker lock(&m_chartMutex);
        pending = m_pendingSignals;
        m_pendingSignals = 0;
    }
    if (pending & UnitSignal)
        emit unitOfSelectedChannelChanged();
    if (pending & SelectedSignal)
        emit channelSelectedChanged();
    if (pending & OffsetSignal)
        emit chartViewOffsetStartChanged();
}

// ---- state for tests --------------------------------------------------------------------------

bool ChartViewHandling::isActive() const
{
    // The locker needs a non-const mutex; locking alters none of the chart's state.
    QMutexLocker lock(const_cast<QMutex *>(&m_chartMutex));
    return m_chartActive;
}

bool ChartViewHandling::isMeasuring() const
{
    QMutexLocker lock(const_cast<QMutex *>(&m_chartMutex));
    return m_measuring;
}

int ChartViewHandling::bufferCount() const
{
    QMutexLocker lock(const_cast<QMutex *>(&m_chartMutex));
    return m_buffers.size();
}

QVector<QPointF> ChartViewHandling::bufferPoints(int index) const
{
    QMutexLocker lock(const_cast<QMutex *>(&m_chartMutex));
    // An index out of range gives an empty vector. The result is a value, so it stays as it is
    // while new blocks change the buffer.
    return index >= 0 && index < m_buffers.size() ? m_buffers.at(index).points : QVector<QPointF>();
}

uint32_t ChartViewHandling::bufferShift(int index) const
{
    QMutexLocker lock(const_cast<QMutex *>(&m_chartMutex));
    return index >= 0 && index < m_buffers.size() ? m_buffers.at(index).shift : 0;
}

qint64 ChartViewHandling::axisMinMs() const
{
    QMutexLocker lock(const_cast<QMutex *>(&m_chartMutex));
    // Without the base time the result counts from the chart start: 0 until the rolling axis
    // moves.
    return m_axisMin - m_baseTime;
}

qint64 ChartViewHandling::axisMaxMs() const
{
    QMutexLocker lock(const_cast<QMutex *>(&m_chartMutex));
    return m_axisMax - m_baseTime;
}

qint64 ChartViewHandling::baseTimeMs() const
{
    QMutexLocker lock(const_cast<QMutex *>(&m_chartMutex));
    return m_baseTime;
}

QString ChartViewHandling::timeAxisFormat() const
{
    QMutexLocker lock(const_cast<QMutex *>(&m_chartMutex));
    return m_timeAxisFormat;
}

// ---- chart objects ----------------------------------------------------------------------------

QXYSeries *ChartViewHandling::seriesAt(int index) const
{
    // Callers pass differences such as old - offset without checking them; an index outside the
    // series range ends here as null.
    if (!m_chart || index < 0 || index >= kSeriesCount)
        return nullptr;
    QAbstractSeries *series = nullptr;
    // The call has to be direct, as a queued one could not return a value. A series that is not an
    // XY series comes back as null from the cast.
    if (QMetaObject::invokeMethod(m_chart.data(), "series", Qt::DirectConnection,
                                  Q_RETURN_ARG(QtCharts::QAbstractSeries *, series),
                                  Q_ARG(int, index)))
        return qobject_cast<QXYSeries *>(series);
    // A chart without the method: its series named by their index.
    const auto children = m_chart->findChildren<QXYSeries *>();
    // The name is compared as decimal text, so index 3 finds the series named "3".
    for (QXYSeries *child : children) {
        if (child->name() == QString::number(index))
            return child;
    }
    return nullptr;
}

void ChartViewHandling::setValueAxisRange(QXYSeries *series, AbstractChannel *channel)
{
    QAbstractAxis *axis = axisOf(series, Qt::Vertical);
    if (!axis || !channel)
        return;
    // A margin of 5 % of the full scale on both ends, in the sensor unit before conversion.
    const double margin = channel->fullScale() * 0.05;
    // The margin is applied before the conversion, because a display unit need not be proportional
    // to the sensor unit. With a range of 0 to 100 and a full scale of 100 the limits converted
    // are -5 and 105.
    double low = channel->toDisplayUnit(channel->rangeMin() - margin);
    double high = channel->toDisplayUnit(channel->rangeMax() + margin);
    if (!std::isfinite(low) || !std::isfinite(high))
        return;
    // A conversion that falls as its input rises turns the ends round; the axis needs the lower
    // one first.
    if (low > high)
        std::swap(low, high);
    axis->setRange(low, high);
}

void ChartViewHandling::applyTimeAxisRange()
{
    // The axis given to setAxisObjects comes first; without one, the horizontal axis of the first
    // series is used.
    QAbstractAxis *axis = qobject_cast<QAbstractAxis *>(m_timeAxis.data());
    if (!axis)
        axis = axisOf(seriesAt(0), Qt::Horizontal);
    // A date axis takes date values; another kind gets the same limits as plain milliseconds, the
    // unit of the points' x.
    if (auto *time = qobject_cast<QDateTimeAxis *>(axis)) {
        time->setMin(timeOf(m_axisMin));
        time->setMax(timeOf(m_axisMax));
    } else if (axis) {
        axis->setRange(double(m_axisMin), double(m_axisMax));
    }
    if (axis)
        axis->setLabelsColor(kAxisLabelColour);
}

void ChartViewHandling::updateTimeAxisFormat()
{
    // Measured from the base time and not from the axis start, so on a rolling chart the format
    // follows the elapsed time rather than the constant window.
    m_timeAxisFormat = timeAxisFormatFor(m_axisMax - m_baseTime);
    if (auto *time = qobject_cast<QDateTimeAxis *>(m_timeAxis.data()))
        time->setFormat(m_timeAxisFormat);
}

void ChartViewHandling::setupSeries(int index, AbstractChannel *channel, bool highlight)
{
    // Sets colour, pen and axes but no points. It runs before showBuffer, which reads the value
    // axis range set here.
    QXYSeries *series = seriesAt(index);
    if (!series || !channel)
        return;
    const QColor colour(channel->colour());
    series->setColor(colour);
    series->setPen(QPen(QBrush(colour), highlight ? kHighlightWidth : kPenWidth, Qt::SolidLine,
                        Qt::SquareCap, Qt::BevelJoin));
    // The value axis is shown only for the highlighted series, so the scale beside the plot
    // belongs to the selected channel.
    if (QAbstractAxis *value = axisOf(series, Qt::Vertical)) {
        value->setLabelsColor(kAxisLabelColour);
        setValueAxisRange(series, channel);
        value->setGridLineVisible(m_chartGridVisible);
        if (highlight)
            value->show();
        else
            value->hide();
    }
    if (QAbstractAxis *time = axisOf(series, Qt::Horizontal))
        time->setGridLineVisible(m_chartGridVisible);
    if (highlight)
        setUnitLocked(channel->unitName());
}

void ChartViewHandling::hideSeries(int index)
{
    QXYSeries *series = seriesAt(index);
    if (!series)
        return;
    // The points go as well: hiding the axis alone would leave the old curve on the chart.
    clearSeries(index);
    if (QAbstractAxis *value = axisOf(series, Qt::Vertical))
        value->hide();
}

void ChartViewHandling::clearSeries(int k)
{
    if (k < 0 || k >= kSeriesCount)
        return;
    // The record of what the series shows is reset together with its points; otherwise showBuffer
    // would compare with points no longer there and could skip the redraw.
    m_shown[k] = Shown();
    if (QXYSeries *series = seriesAt(k))
        series->clear();
}

int ChartViewHandling::plotColumns() const
{
    if (!m_chart)
        return 0;
    // The plot area is the better measure; the whole chart's width stands in while the area is
    // narrower than one pixel. The negated comparison also catches NaN.
    double width = m_chart->property("plotArea").toRectF().width();
    if (!(width >= 1.0))
        width = m_chart->property("width").toDouble();
    // Rounded up, so a width of 799.2 gives 800 columns. 0 means no usable width, and showBuffer
    // then draws all points.
    return width >= 1.0 ? int(std::ceil(width)) : 0;
}

void ChartViewHandling::showBuffer(int k, int i)
{
    QXYSeries *series = seriesAt(k);
    if (!series || i < 0 || i >= m_buffers.size())
        return;
    const ChartChannelBuffer &buffer = m_buffers.at(i);
    const int columns = plotColumns();
    // The value of one pixel row on the series' value axis.
    double row = 0.0;
    // For an axis from -5 to 105 on a plot 440 pixels high, one row is 110 / 440 = 0.25. Without a
    // value axis or height, row stays 0 and no points are merged by height.
    if (auto *value = qobject_cast<QValueAxis *>(axisOf(series, Qt::Vertical))) {
        const double height = m_chart->property("plotArea").toRectF().height();
        if (height >= 1.0)
            row = (value->max() - value->min()) / height;
    }
    // Same buffer, same revision and same geometry: nothing could look different, so the thinning
    // is skipped as well.
    Shown &shown = m_shown[k];
    if (shown.buffer == i && shown.revision == buffer.revision && shown.axisMin == m_axisMin
        && shown.axisMax == m_axisMax && shown.columns == columns && shown.row == row)
        return;
    // The points already thinned on these columns stay as they were while the buffer only grew.
    if (shown.buffer != i || shown.lineage != buffer.lineage || shown.axisMin != m_axisMin
        || shown.axisMax != m_axisMax || shown.columns != columns || shown.row != row)
        shown.resume = ChartChannelBuffer::Resume();
    shown.lineage = buffer.lineage;
    // One column spans the axis range divided by the columns: 60000 ms on 600 columns makes 100 ms
    // each. Without columns or with an empty axis range the points go out unthinned.
    QVector<QPointF> points = columns > 0 && m_axisMax > m_axisMin
        ? ChartChannelBuffer::columnExtremes(buffer.points, double(m_axisMin),
                                             double(m_axisMax - m_axisMin) / columns, row, &shown.resume)
        : buffer.points;
    // New samples may all vanish in the thinning; replacing the series with equal points would
    // only cost a layout.
    const bool same = shown.buffer >= 0 && points == shown.points;
    // Recorded even when the points are the same, so that the next refresh can leave at the first
    // test above.
    shown.buffer = i;
    shown.revision = buffer.revision;
    shown.axisMin = m_axisMin;
    shown.axisMax = m_axisMax;
    shown.columns = columns;
    shown.row = row;
    if (same)
        return;
    // One call: the chart lays the series out once.
    series->replace(points);
    // Kept for the next comparison; moved only after replace has read it.
    shown.points = std::move(points);
}

void ChartViewHandling::initChartView(QObject *chartView)
{
    // Only noted under the lock, because stopChartView takes the same mutex itself.
    bool stop = false;
    {
        QMutexLocker lock(&m_chartMutex);
        m_chart = chartView;
        for (Shown &shown : m_shown)
            shown = Shown();  // other series now
        if (!chartView) {
            // No component, nothing to redraw. A running measurement keeps its buffers and goes on
            // collecting for the next component.
            m_refreshTimer->stop();
            stop = !m_measuring;
        } else {
            showRunningChart();
        }
    }
    if (stop)
        stopChartView();
    flushSignals();
}

void ChartViewHandling::setAxisObjects(QObject *axisValue)
{
    {
        QMutexLocker lock(&m_chartMutex);
        // May be any axis type; just a date axis also gets the text format.
        m_timeAxis = axisValue;
        if (auto *time = qobject_cast<QDateTimeAxis *>(axisValue))
            time->setFormat(m_timeAxisFormat);
        showRunningChart();
    }
    flushSignals();
}

void ChartViewHandling::showRunningChart()
{
    // A chart component made after the start (the curve view shown at once) gets the series of
    // the running chart.
    if (!m_chart || !m_chartActive)
        return;
    applyTimeAxisRange();
    updateTimeAxisFormat();
    // Comes after the axis limits, fills each series from its buffer and restarts the refresh
    // timer.
    redrawFromOffset();
}

// ---- start and stop ---------------------------------------------------------------------------

void ChartViewHandling::startChartView()
{
    {
        QMutexLocker lock(&m_chartMutex);
        startLocked();
    }
    flushSignals();
}

void ChartViewHandling::startLocked()
{
    // Each start shows the first channels again with the first one selected; the two property
    // signals wait for flushSignals.
    m_chartViewOffsetStart = 0;
    m_channelSelected = 0;
    m_pendingSignals |= SelectedSignal | OffsetSignal;
    // The channels still have this object as their sink during a measurement, so nothing is
    // registered again and no sample is lost.
    if (m_measuring) {
        // The running measurement's buffers stay; the series show them again.
        restoreSeriesFromBuffers();
        return;
    }
    // Uses the ids of the previous chart, so it has to run before m_bufferIds is cleared.
    detachSinks();
    m_buffers.clear();
    m_bufferIds.clear();
    m_pendingRangeIds.clear();
    m_chartActive = true;
    // The axis shows local time: the base moves the start to local midnight of the epoch.
    m_baseTime = -qint64(QDateTime::fromMSecsSinceEpoch(0).offsetFromUtc()) * 1000;
    // For a zone one hour ahead of UTC at the epoch the base is -3600000 ms, which that zone shows
    // as 00:00.
    m_axisMin = m_baseTime;
    m_axisMax = m_axisMin + m_windowMs;
    if (seriesAt(0))
        applyTimeAxisRange();
    // Must be on the same clock as the block timestamps: prepareBlock compares the two and
    // subtracts one from the other.
    m_chartStartUs = uint64_t(nowUs());
    m_timeAxisDirty = false;
    m_rangeDirty = false;

    ChannelsManager *list = channels();
    const int count = list ? list->activeChannelCount() : 0;
    int placed = 0;
    for (int i = 0; i < count; ++i) {
        AbstractChannel *channel = list->activeChannelAt(i);
        if (!channel)
            continue;
        // m_buffers and m_bufferIds are appended in step; the same index in both means the same
        // channel, and prepareBlock finds a buffer through the id list.
        ChartChannelBuffer buffer;
        buffer.uuid = channel->uuid();
        buffer.rangeMin = channel->rangeMin();
        buffer.rangeMax = channel->rangeMax();
        // As many points as the window has milliseconds, so a window of 60000 ms holds up to
        // 60000.
        buffer.maxPoints = m_windowMs;
        m_buffers.append(buffer);
        m_bufferIds.append(buffer.uuid);
        // Every channel gets a buffer, but only the first kSeriesCount a series; the others
        // collect points until the offset brings them into view.
        if (placed < kSeriesCount) {
            clearSeries(placed);
            setupSeries(placed, channel, placed == m_channelSelected);
        }
        ++placed;
    }
    // Series left over from an earlier start with more channels are emptied.
    for (int k = placed; k < kSeriesCount; ++k)
        hideSeries(k);
    updateTimeAxisFormat();
    m_refreshTimer->start();
    // Registered last: a channel's block never meets a half-built chart.
    for (int i = 0; i < count; ++i) {
        if (AbstractChannel *channel = list->activeChannelAt(i))
            channel->setChartSink(this);
    }
}

void ChartViewHandling::restoreSeriesFromBuffers()
{
    ChannelsManager *list = channels();
    // Series k shows buffer k here, as startLocked has just set the offset to 0.
    for (int k = 0; k < kSeriesCount; ++k) {
        QXYSeries *series = seriesAt(k);
        if (!series)
            continue;
        if (k >= m_buffers.size()) {
            hideSeries(k);
            continue;
        }
        if (k == 0)
            applyTimeAxisRange();
        AbstractChannel *channel = list ? list->channelByUuid(m_bufferIds.at(k)) : nullptr;
        if (!channel)
            continue;
        // Resets the record before setupSeries and showBuffer, so the points are built anew for
        // whatever component is there now.
        clearSeries(k);
        setupSeries(k, channel, k == m_channelSelected);
        showBuffer(k, k);
    }
    updateTimeAxisFormat();
    m_refreshTimer->start();
}

void ChartViewHandling::stopChartView()
{
    QMutexLocker lock(&m_chartMutex);
    stopLocked();
}

void ChartViewHandling::stopLocked()
{
    // During a measurement only the redraw stops. Buffers and sinks stay, blocks go on being
    // stored, and the next startLocked shows them again.
    m_refreshTimer->stop();
    if (m_measuring)
        return;
    m_chartActive = false;
    // Before the id list is cleared, which detachSinks needs to reach channels no longer active.
    detachSinks();
    m_buffers.clear();
    m_bufferIds.clear();
    m_pendingRangeIds.clear();
    if (m_chart) {
        for (int k = 0; k < kSeriesCount; ++k)
            clearSeries(k);
    }
}

void ChartViewHandling::detachSinks()
{
    // Without a list there are no channels to reach, so nothing is detached.
    ChannelsManager *list = channels();
    if (!list)
        return;
    // The buffers' channels as well: one may have left the active list since the start.
    for (const QUuid &id : qAsConst(m_bufferIds)) {
        if (AbstractChannel *channel = list->channelByUuid(id))
            channel->setChartSink(nullptr);
    }
    // Covers active channels that have no buffer; for those with one the sink is simply cleared
    // twice.
    const int count = list->activeChannelCount();
    for (int i = 0; i < count; ++i) {
        if (AbstractChannel *channel = list->activeChannelAt(i))
            channel->setChartSink(nullptr);
    }
}

void ChartViewHandling::newChannelAdded(QUuid)
{
    {
        QMutexLocker lock(&m_chartMutex);
        // A chart that was not started stays so; the next start reads the active channels anyway.
        if (!m_chartActive)
            return;
        // Outside a measurement this rebuilds all buffers from the current active list and drops
        // the old points. During one, stopLocked returns early and startLocked only restores the
        // series, so the set of recorded channels stays as it was at the start.
        stopLocked();
        startLocked();
    }
    flushSignals();
}

void ChartViewHandling::removeSensor(QUuid id)
{
    // The id is not needed: the rebuild takes the channels from the active list, where a removed
    // one no longer appears.
    newChannelAdded(id);
}

void ChartViewHandling::startMeasurement(QVariant)
{
    {
        QMutexLocker lock(&m_chartMutex);
        stopLocked();
        startLocked();
        if (!m_measuring)
            updateTimeAxisFormat();
        // Set only after startLocked: with the flag already true it would restore the old buffers
        // instead of beginning with empty ones and a new start time. Both steps share one lock, so
        // no block is placed in between.
        m_measuring = true;
    }
    flushSignals();
}

void ChartViewHandling::stopMeasurement()
{
    QMutexLocker lock(&m_chartMutex);
    m_measuring = false;
    stopLocked();
}

void ChartViewHandling::restartMeasurementChartView()
{
    {
        QMutexLocker lock(&m_chartMutex);
        // Cleared first, since stopLocked keeps the buffers while it is set; this is what makes
        // the restart begin empty.
        m_measuring = false;
        stopLocked();
        startLocked();
        m_measuring = true;
    }
    flushSignals();
}

// ---- blocks -----------------------------------------------------------------------------------

void ChartViewHandling::writeDataToChartView(uint64_t timeStamp, QUuid id,
                                             AbstractChannel::channelFormatType,
                                             AbstractChannel::channelDataType dataFormatType,
                                             uint32_t interval, void *data, uint64_t dataLength)
{
    if (!data || dataLength == 0)
        return;
    // Clamped, as a larger value would turn negative in the int.
    const int spacing = interval > uint32_t(INT32_MAX) ? INT32_MAX : int(interval);
    if (QThread::currentThread() != thread()) {
        // The caller's samples live only for this call: copy them to the GUI thread.
        if (dataLength > kMaxHandOverElements)
            return;
        // dataLength counts elements, not samples or bytes: 4 bytes for a float, 2 for a count.
        // Ten triplets are 30 elements and 60 bytes.
        const int size = dataFormatType == AbstractChannel::DATA_FLOAT ? 4 : 2;
        const QByteArray copy(static_cast<const char *>(data), int(dataLength) * size);
        const int format = dataFormatType;
        // With this object as context, Qt drops the queued call if the object is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this, timeStamp, id, format, spacing, copy, dataLength] {
                {
                    QMutexLocker lock(&m_chartMutex);
                    // Buffer and mode are looked up when the call runs. A block for a chart
                    // stopped meanwhile finds no buffer, and after a restart prepareBlock cuts off
                    // the samples older than the new start.
                    placeBlock(timeStamp, id, format, spacing, copy.constData(), dataLength);
                }
                flushSignals();
            },
            Qt::QueuedConnection);
        return;
    }
    QMutexLocker lock(&m_chartMutex);
    placeBlock(timeStamp, id, dataFormatType, spacing, data, dataLength);
}

void ChartViewHandling::addPointsToChannels(uint64_t timestamp, QUuid id,
                                            AbstractChannel::channelDataType dataFormat,
                                            int interval, void *data, uint64_t dataLength)
{
    QMutexLocker lock(&m_chartMutex);
    // Places in the rolling way whatever the measuring state; placeBlock is the one that chooses
    // by it.
    PlacedBlock block;
    if (prepareBlock(timestamp, id, dataFormat, interval, data, dataLength, block))
        placeRolling(block);
}

void ChartViewHandling::addPointsToChannelsWithCompression(
    uint64_t timestamp, QUuid id, AbstractChannel::channelDataType dataFormat, int interval,
    void *data, uint64_t dataLength)
{
    QMutexLocker lock(&m_chartMutex);
    PlacedBlock block;
    if (prepareBlock(timestamp, id, dataFormat, interval, data, dataLength, block))
        placeCompressed(block);
}

void ChartViewHandling::placeBlock(uint64_t timestamp, const QUuid &id, int format,
                                   int interval, const void *data, uint64_t length)
{
    PlacedBlock block;
    if (!prepareBlock(timestamp, id, format, interval, data, length, block))
        return;
    if (m_measuring)
        placeCompressed(block);
    else
        placeRolling(block);
}

bool ChartViewHandling::prepareBlock(uint64_t timestamp, const QUuid &id, int format,
                                     int interval, const void *data, uint64_t length,
                                     PlacedBlock &block)
{
    // A channel without a buffer is ignored, for instance one that became active after the start
    // of a measurement.
    const int index = m_bufferIds.indexOf(id);
    if (index < 0 || !data || length == 0)
        return false;
    // Other formats are refused because sampleY reads each non-float element as a 16-bit count.
    if (format != AbstractChannel::DATA_SINGLE_COUNTS && format != AbstractChannel::DATA_TRIPLETS
        && format != AbstractChannel::DATA_FLOAT)
        return false;
    ChartChannelBuffer &buffer = m_buffers[index];
    // Points into m_buffers, so the block is valid only while the lock is held and the vector is
    // not changed.
    block.buffer = &buffer;
    block.format = format;
    // Of each triplet only the first count is drawn; the step jumps over the other two.
    block.step = format == AbstractChannel::DATA_TRIPLETS ? 3 : 1;
    block.interval = std::max(0, interval);
    block.data = data;
    block.length = length;
    block.first = 0;
    if (buffer.firstBlock) {
        uint64_t t = timestamp;
        if (t < m_chartStartUs) {
            // Only the samples from the chart start on; the first of them at the start.
            while (t < m_chartStartUs && block.first < length) {
                // Start at 1000 µs, block at 400, spacing 250: 400, 650 and 900 are skipped, and
                // the sample at 1150 is the first one used. With a spacing of 0 the time stands
                // still and the length bound ends the loop.
                t += uint64_t(block.interval);
                block.first += uint64_t(block.step);
            }
            // A block entirely before the start leaves the flag set, so the next one is aligned
            // again.
            if (block.first < length)
                buffer.firstBlock = false;
        } else {
            if (block.interval > 0) {
                // Both values count from the chart start, so the gap is 0 when the buffer's time
                // is already at or past the block's.
                const uint64_t since = t - m_chartStartUs;
                const uint64_t late = since > buffer.nextTimeUs ? since - buffer.nextTimeUs : 0;
                // Rounded up to whole sample steps: a block 2500 µs after the start with a spacing
                // of 1000 gives 3 steps, and its first point lies at 3000.
                const uint64_t steps = (late + uint64_t(block.interval) - 1) / uint64_t(block.interval);
                buffer.nextTimeUs += steps * uint64_t(block.interval);
            }
            buffer.firstBlock = false;
        }
    }
    // Looked up for each block instead of kept in the buffer, as a channel may be gone by now; the
    // block is then refused.
    ChannelsManager *list = channels();
    block.channel = list ? list->channelByUuid(id) : nullptr;
    return block.channel != nullptr && block.first < length;
}

bool ChartViewHandling::sampleY(PlacedBlock &block, uint64_t i, bool compression, double &y)
{
    ChartChannelBuffer &b = *block.buffer;
    // i counts samples, the data elements: with first = 3 and step = 3, sample 2 is element 9, at
    // byte 18 of the counts.
    const uint64_t element = block.first + i * uint64_t(block.step);
    if (element >= block.length)
        return false;
    double v;
    if (block.format == AbstractChannel::DATA_FLOAT) {
        float f;
        // Copied out because the data is an untyped address that need not be aligned for a float.
        std::memcpy(&f, static_cast<const char *>(block.data) + element * 4, 4);
        v = f;
    } else {
        int16_t raw;
        std::memcpy(&raw, static_cast<const char *>(block.data) + element * 2, 2);
        v = util::rawCountToValue(raw, b.rangeMin, b.rangeMax);
    }
    if (!std::isnan(v) && block.channel->quantity() == kVolumeQuantity
        && !sameRange(block.channel->rangeMax(), b.rangeMax)) {
        // A volume grows its range while it integrates: the buffer and the axis follow.
        b.rangeMin = block.channel->rangeMin();
        b.rangeMax = block.channel->rangeMax();
        // Only marked here; requestForChartUpdate resizes the axis. The id list holds each channel
        // once, however many samples change its range.
        m_rangeDirty = true;
        if (!m_pendingRangeIds.contains(b.uuid))
            m_pendingRangeIds.append(b.uuid);
    }
    const double span = b.rangeMax - b.rangeMin;
    // Values outside the range are drawn a tenth of the span beyond it: for 0 to 200, overflow
    // lies at 220 and underflow at -20.
    const double z = span * 0.1;
    if (std::isnan(v)) {
        // No value (also a count with no value): drawn beyond the nearer end of the range.
        if (b.points.isEmpty()) {
            if (!compression)
                return false;
            // A measurement that begins without a value starts its curve above the range; the
            // rolling chart has returned above and draws nothing yet.
            v = b.rangeMax + z;
        } else {
            v = b.points.constLast().y() >= span * 0.5 ? b.rangeMax + z : b.rangeMin - z;
        }
    } else if (v >= DBL_MAX) {
        // Positive infinity takes this branch too, and negative infinity the one below.
        v = b.rangeMax + z;
    } else if (v <= -DBL_MAX) {
        v = b.rangeMin - z;
    }
    y = block.channel->toDisplayUnit(v);
    // A value the conversion cannot express gives no point; the callers still advance the time, so
    // the points after it keep their place.
    return std::isfinite(y);
}

void ChartViewHandling::placeRolling(PlacedBlock &block)
{
    ChartChannelBuffer &b = *block.buffer;
    const uint64_t n = block.samples();
    const int p = b.points.size();
    // The time just after the block's last sample, in the axis' milliseconds.
    const qint64 end = qint64((b.nextTimeUs + n * uint64_t(block.interval)) / 1000) + m_baseTime;
    const bool pastEnd = end > m_axisMax;
    // More than a quarter window left of the axis: with a 60000 ms window starting at 100000, a
    // first point before 85000. Either condition drops the older half at once, so 40000 points
    // become 20000 and the costly shift of the vector happens rarely.
    const bool oldFirst = p > 0 && b.points.constFirst().x() < double(m_axisMin - m_windowMs / 4);
    if (pastEnd || oldFirst)
        b.keepNewest(p > b.maxPoints ? b.maxPoints / 2 : p / 2);
    if (pastEnd) {
        // All channels share the axis. The first one past the end moves it, and the others shed
        // their old points through the test above.
        m_axisMin += kMoveMs;
        m_axisMax += kMoveMs;
        m_timeAxisDirty = true;
    }
    // A channel faster than the window's point spacing draws every g-th sample.
    uint64_t g = 1;
    // Doubles until the drawn points are far enough apart: with a required spacing of 1000 µs and
    // samples every 100, g ends at 16, one point per 1600 µs.
    while (block.interval > 0 && uint64_t(block.interval) * g < uint64_t(kRollingPointSpacingUs))
        g *= 2;
    if (block.interval == 0)
        g = 1;
    for (uint64_t i = 0; i < n; ++i) {
        // The first sample of each group of g is drawn; the phase carries the count over block
        // borders.
        if (uint64_t(b.phase) % g == 0) {
            double y;
            if (sampleY(block, i, false, y))
                b.points.append(QPointF(double(b.nextTimeUs) / 1000.0 + double(m_baseTime), y));
        }
        // For g = 4, five samples from phase 0 draw numbers 0 and 4 and leave phase 1.
        b.phase = int32_t((uint64_t(b.phase) + 1) % g);
        b.nextTimeUs += uint64_t(block.interval);
    }
    // Whatever the block rate, the buffer keeps its limit.
    if (b.points.size() > b.maxPoints)
        b.keepNewest(b.maxPoints);
    // Without this showBuffer would take the buffer for unchanged and not redraw it.
    ++b.revision;
}

void ChartViewHandling::placeCompressed(PlacedBlock &block)
{
    ChartChannelBuffer &b = *block.buffer;
    const uint64_t n = block.samples();
    // One point stands for g samples and is taken from the last of them, unlike in the rolling
    // chart.
    uint64_t g = uint64_t(1) << b.shift;
    uint64_t phase = uint64_t(std::max(0, b.phase));
    // Halve until the block's points fit, however many samples it brings.
    while (b.shift < kMaxShift
           && uint64_t(b.maxPoints) < ((n + phase) >> b.shift) + uint64_t(b.points.size())) {
        // With an odd count mergePairs drops the last point, whose g samples go back into the
        // phase. Limit 1000, 995 points, 20 new samples: 1015 are too many, so 497 points remain,
        // g becomes 2, the phase 1, and 10 + 497 fit.
        const uint64_t extra = uint64_t(b.points.size() % 2) * g;
        b.mergePairs();
        ++b.shift;
        g <<= 1;
        if (!b.points.isEmpty())
            b.nextTimeUs = uint64_t(std::llround((b.points.constLast().x() - double(m_baseTime)) * 1000.0))
                           + uint64_t(block.interval) * g;
        // The phase stays below the new g: it was below the old one and grows by at most that
        // much. The index g - phase - 1 further down relies on it.
        phase += extra;
    }
    const uint64_t pending = n + phase;
    // Too few samples to complete a point; they are only counted for the next block.
    if (pending < g) {
        b.phase = int32_t(pending);
    } else {
        // Index of the sample that completes the group begun in earlier blocks: g = 4 with phase 1
        // gives 2, then 6, 10 and so on.
        uint64_t i = g - phase - 1;
        uint64_t last = i;
        for (; i < n; i += g) {
            double y;
            if (sampleY(block, i, true, y)
                && b.points.size() < b.maxPoints)
                b.points.append(QPointF(double(b.nextTimeUs) / 1000.0 + double(m_baseTime), y));
            // Advances even when no point was added, which leaves a gap instead of shifting the
            // later points to the left.
            b.nextTimeUs += uint64_t(block.interval) * g;
            last = i;
        }
        // Samples after the last completed group: with g = 4, phase 1 and 10 samples the last
        // index taken is 6, and 3 remain.
        b.phase = int32_t(n - 1 - last);
    }
    // The axis doubles its span until the newest point is on it.
    while (qint64(b.nextTimeUs / 1000) + m_baseTime > m_axisMax && m_axisMax > m_axisMin) {
        // The start stays fixed, so the whole measurement remains visible: a newest point at
        // 130000 ms takes a 60000 ms axis to 120000 and then 240000. The loop condition excludes
        // an empty span, which doubling would never enlarge.
        m_axisMax += m_axisMax - m_axisMin;
        m_timeAxisDirty = true;
    }
    ++b.revision;
}

// ---- refresh, selection, offset ---------------------------------------------------------------

void ChartViewHandling::requestForChartUpdate()
{
    {
        QMutexLocker lock(&m_chartMutex);
        const int offset = m_chartViewOffsetStart;
        ChannelsManager *list = channels();
        if (m_timeAxisDirty) {
            // Blocks only set the flag, so many of them between two refreshes cost one axis
            // update.
            m_timeAxisDirty = false;
            applyTimeAxisRange();
            updateTimeAxisFormat();
        }
        for (int i = offset; i < m_buffers.size() && i - offset < kSeriesCount; ++i) {
            QXYSeries *series = seriesAt(i - offset);
            if (!series)
                continue;
            // Done once, at the first series found, and before showBuffer, which derives its row
            // height from the value axis.
            if (m_rangeDirty) {
                m_rangeDirty = false;
                for (const QUuid &id : qAsConst(m_pendingRangeIds)) {
                    // Channels outside the visible part are skipped; setupSeries sets their range
                    // when the offset brings them into view.
                    const int j = m_bufferIds.indexOf(id);
                    if (j >= offset && j - offset < kSeriesCount)
                        setValueAxisRange(seriesAt(j - offset), list ? list->channelByUuid(id) : nullptr);
                }
                m_pendingRangeIds.clear();
            }
            showBuffer(i - offset, i);
        }
        // Started again at the end, so the pause counts from the finished redraw.
        m_refreshTimer->start();
    }
    flushSignals();
}

void ChartViewHandling::moveSeriesHighlight(int index)
{
    ChannelsManager *list = channels();
    const int offset = m_chartViewOffsetStart;
    // Channel numbers are absolute, series numbers relative to the offset: with offset 2, channel
    // 3 is drawn by series 1. A channel scrolled out of view gives no series and is left alone.
    const int old = m_channelSelected;
    if (QXYSeries *series = seriesAt(old - offset)) {
        if (QAbstractAxis *value = axisOf(series, Qt::Vertical))
            value->hide();
        if (AbstractChannel *channel = list ? list->activeChannelAt(old) : nullptr) {
            series->setPen(QPen(QBrush(QColor(channel->colour())), kPenWidth, Qt::SolidLine,
                                Qt::SquareCap, Qt::BevelJoin));
        }
    }
    if (QXYSeries *series = seriesAt(index - offset)) {
        AbstractChannel *channel = list ? list->activeChannelAt(index) : nullptr;
        // With no channel at the index nothing is highlighted and the unit stays, though the old
        // highlight is already gone.
        if (channel) {
            series->setPen(QPen(QBrush(QColor(channel->colour())), kHighlightWidth,
                                Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            if (QAbstractAxis *value = axisOf(series, Qt::Vertical))
                value->show();
            setUnitLocked(channel->unitName());
        }
    }
}

void ChartViewHandling::redrawFromOffset()
{
    ChannelsManager *list = channels();
    const int offset = m_chartViewOffsetStart;
    const int selected = m_channelSelected;
    for (int k = 0; k < kSeriesCount; ++k) {
        QXYSeries *series = seriesAt(k);
        if (!series)
            continue;
        // With offset 2 the first series shows buffer 2; positions past the last buffer are
        // emptied and lose their value axis.
        const int i = offset + k;
        AbstractChannel *channel = i < m_buffers.size() && list ? list->channelByUuid(m_bufferIds.at(i)) : nullptr;
        if (!channel) {
            hideSeries(k);
            continue;
        }
        // The series may have shown another channel before, so its points and its record go before
        // the new colours and range are set.
        clearSeries(k);
        setupSeries(k, channel, i == selected);
        showBuffer(k, i);
    }
    // A stopped chart has no buffers to refresh, so its timer stays off.
    if (m_chartActive)
        m_refreshTimer->start();
}

// ---- ignored input ----------------------------------------------------------------------------

void ChartViewHandling::zoomReset(QRectF) {}
// With empty bodies here, gestures leave the axis limits to startLocked, placeRolling and
// placeCompressed.
void ChartViewHandling::zoomStarted() {}
void ChartViewHandling::zoomIn(double, double, double, QRectF) {}
void ChartViewHandling::zoomFinish(double, QRectF) {}
void ChartViewHandling::mouseChanged(double, double, QRectF) {}
void ChartViewHandling::mousePress(double, double) {}
void ChartViewHandling::mouseReleased() {}
