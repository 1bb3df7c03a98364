// The chart half of the viewer: four consecutive channels in the curve view's chart, the
// highlighted curve, the cursor line with its touch icon, pinch zoom, pan and the double tap.
#include "measurement/MeasurementLoadDataList.h"

#include "Util/Common/DisplayNumbers.h"
#include "app/ChartViewHandling.h"
#include "channels/AbstractUnit.h"
#include "measurement/ColumnThinning.h"

#include <QFontMetricsF>
#include <QMetaMethod>
#include <QPen>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QXYSeries>

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

using QtCharts::QAbstractAxis;
using QtCharts::QAbstractSeries;
using QtCharts::QDateTimeAxis;
using QtCharts::QXYSeries;

namespace {
const QColor kAxisLabelColour(QStringLiteral("#0c4b83"));
constexpr double kHighlightWidth = 9.0;
constexpr double kPenWidth = 3.0;
// A press this close to the cursor marker drags the cursor instead of panning.
constexpr double kGrabDistance = 20.0;
// The touch icon keeps this much room below the top of the plot area.
constexpr double kMarkerClearance = 65.0;
// A time axis of zero span still needs a width to map onto.
constexpr qint64 kEmptySpanMs = 1000;
const QString kCursorSeries = QStringLiteral("cursor1Vertical");
// A curve this long is worth a thread of its own while it is thinned.
constexpr int kSideBySidePoints = 100000;

// The chart's method of that name with that many parameters. The chart's QML methods take
// series of the QtCharts namespace, whose spelling in their signatures varies, so the method is
// chosen by name and parameter count and called with the caller's arguments.
QMetaMethod chartMethod(const QObject *chart, const char *name, int parameters)
{
    const QMetaObject *meta = chart->metaObject();
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod method = meta->method(i);
        if (method.parameterCount() == parameters && method.name() == name)
            return method;
    }
    return QMetaMethod();
}

// The chart's series by number or by name (its two overloads of series()).
QXYSeries *seriesOf(QObject *chart, int keyType, const char *keyName, const void *key)
{
    if (!chart)
        return nullptr;
    const QMetaObject *meta = chart->metaObject();
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != "series" || method.parameterCount() != 1 || method.parameterType(0) != keyType)
            continue;
        QAbstractSeries *series = nullptr;
        method.invoke(chart, Qt::DirectConnection, Q_RETURN_ARG(QtCharts::QAbstractSeries *, series),
                      QGenericArgument(keyName, key));
        return qobject_cast<QXYSeries *>(series);
    }
    return nullptr;
}

QPen curvePen(const QString &colour, double width)
{
    return QPen(QBrush(QColor(colour)), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

double clamped(double value, double low, double high)
{
    return std::max(low, std::min(value, high));
}
} // namespace

// ---- pure helpers -------------------------------------------------------------------------------

QString MeasurementLoadDataList::timeAxisFormatForSpan(qint64 spanMs)
{
    return ChartViewHandling::timeAxisFormatFor(spanMs);
}

namespace {
// The steps a clock is read in: 1, 2, 5 up to 500 ms; seconds and minutes in 1, 2, 5, 10, 15, 20,
// 30; hours in 1, 2, 3, 6, 12; then 1, 2, 5, 10, 20, 50 ... days.
constexpr qint64 kNiceSteps[] = {1,       2,       5,       10,      20,       50,       100,
                                 200,     500,     1000,    2000,    5000,     10000,    15000,
                                 20000,   30000,   60000,   120000,  300000,   600000,   900000,
                                 1200000, 1800000, 3600000, 7200000, 10800000, 21600000, 43200000};
constexpr qint64 kDayMs = 86400000;

// The first of those steps that fits, for shownMs in view: whole seconds once two of them are
// shown, as they read best.
template <class Fits>
qint64 firstNiceStep(qint64 shownMs, Fits fits)
{
    for (qint64 step : kNiceSteps) {
        if ((shownMs < 2000 || step >= 1000) && fits(step))
            return step;
    }
    for (qint64 days = kDayMs;; days *= 10) {
        for (qint64 factor : {1, 2, 5}) {
            if (fits(factor * days))
                return factor * days;
        }
    }
}
} // namespace

qint64 MeasurementLoadDataList::timeAxisStepFor(qint64 spanMs)
{
    // Far beyond any recording: the days stay far from overflowing.
    const qint64 span = std::min<qint64>(std::max<qint64>(spanMs, 1), qint64(1) << 50);
    return firstNiceStep(span, [span](qint64 step) { return (span + step - 1) / step <= kTimeAxisTicks - 1; });
}

qint64 MeasurementLoadDataList::timeAxisEndFor(qint64 spanMs)
{
    const qint64 step = timeAxisStepFor(spanMs);
    return (std::max<qint64>(spanMs, 1) + step - 1) / step * step;
}

QString MeasurementLoadDataList::timeAxisLabel(qint64 ms, qint64 axisEndMs, bool milliseconds)
{
    const QString form = timeAxisFormatForSpan(axisEndMs);
    const QLatin1Char zero('0');
    const qint64 whole = std::abs(ms);
    const qint64 seconds = whole / 1000;
    QString text = ms < 0 ? QStringLiteral("-") : QString();
    if (form.startsWith(QLatin1String("m:")))
        text += QString::number(seconds / 60);
    else
        text += QStringLiteral("%1:%2")
                    .arg(seconds / 3600, form.startsWith(QLatin1String("hhh")) ? 3 : 1, 10, zero)
                    .arg(seconds / 60 % 60, 2, 10, zero);
    text += QStringLiteral(":%1").arg(seconds % 60, 2, 10, zero);
    if (milliseconds)
        text += util::decimalMark() + QStringLiteral("%1").arg(whole % 1000, 3, 10, zero);
    return text;
}

QVector<MeasurementLoadDataList::TimeTick>
MeasurementLoadDataList::timeAxisTicksFor(qint64 spanMs, qint64 fromMs, qint64 shownMs, double widthPx,
                                          const std::function<double(const QString &)> &labelWidth)
{
    const qint64 shown = std::min<qint64>(std::max<qint64>(shownMs, 1), qint64(1) << 50);
    const qint64 end = fromMs + shown;
    // The hour fields follow the whole recording, so that they stay while zoomed in.
    const qint64 axisEnd = std::max(timeAxisEndFor(spanMs), end);
    QVector<TimeTick> ticks;
    const auto fits = [&](qint64 step) {
        // The first whole step at or after the axis's start.
        const qint64 first = fromMs >= 0 ? (fromMs + step - 1) / step * step : -(-fromMs / step * step);
        if (first <= end && (end - first) / step + 1 > kTimeAxisTicks)
            return false;
        ticks.clear();
        double widest = 0;
        for (qint64 t = first; t <= end; t += step) {
            ticks.push_back({t, timeAxisLabel(t, axisEnd, step % 1000 != 0)});
            if (widthPx > 0 && labelWidth)
                widest = std::max(widest, labelWidth(ticks.back().label));
        }
        // A single label has no neighbour to keep clear of.
        return ticks.size() <= 1 || !(widthPx > 0) || double(step) / double(shown) * widthPx >= widest + kTimeLabelGap;
    };
    firstNiceStep(shown, fits);
    return ticks;
}

QVector<QPointF> MeasurementLoadDataList::decimatedPoints(const QVector<QPointF> &points, double xMin,
                                                          double xMax, int columns, double xShift)
{
    ColumnThinning shown(uint64_t(points.size()), xMin, xMax, columns, xShift);
    if (xShift == 0 && shown.keepsAll())
        return points;
    for (const QPointF &p : points)
        shown.add(p);
    return shown.take();
}

// ---- chart objects ------------------------------------------------------------------------------

QXYSeries *MeasurementLoadDataList::chartSeries(int index) const
{
    // Only the four curves: the chart counts the cursor series after them.
    if (index < 0 || index >= kChartSeries)
        return nullptr;
    return seriesOf(m_chartView, QMetaType::Int, "int", &index);
}

QXYSeries *MeasurementLoadDataList::namedSeries(const QString &name) const
{
    return seriesOf(m_chartView, QMetaType::QString, "QString", &name);
}

QPointF MeasurementLoadDataList::mapWithChart(const char *method, QPointF point, QXYSeries *series) const
{
    QPointF result;
    if (!m_chartView)
        return result;
    const QMetaMethod m = chartMethod(m_chartView, method, 2);
    if (m.isValid()) {
        m.invoke(m_chartView.data(), Qt::DirectConnection, Q_RETURN_ARG(QPointF, result), Q_ARG(QPointF, point),
                 Q_ARG(QtCharts::QAbstractSeries *, series));
    }
    return result;
}

QRectF MeasurementLoadDataList::chartPlotArea() const
{
    return m_chartView ? m_chartView->property("plotArea").toRectF() : QRectF();
}

void MeasurementLoadDataList::scrollChart(const char *method, double pixels)
{
    if (m_chartView)
        QMetaObject::invokeMethod(m_chartView.data(), method, Qt::DirectConnection, Q_ARG(qreal, pixels));
}

QPointF MeasurementLoadDataList::shownPoint(const QPointF &point) const
{
    return QPointF(point.x() + m_axisShiftMs, point.y());
}

int MeasurementLoadDataList::cursorIndex(int channel, double x) const
{
    if (!m_channels.contains(channel))
        return -1;
    // The chart's x is the points' x moved by the axis shift.
    return pointIndexNear(channel, x - double(m_axisShiftMs));
}

int MeasurementLoadDataList::columnsOnView() const
{
    // One column per pixel of the plot at the present horizontal zoom; before the chart is laid
    // out, the width of the curve view's plot.
    const double width = m_plotWidth > 0 ? m_plotWidth : kUnzoomedWidth;
    const double window = m_windowWidth > 0 ? std::min(m_windowWidth, width) : width;
    const double columns = std::ceil(width * width / window);
    return columns > double(std::numeric_limits<int>::max() / 4) ? 0 : int(columns);
}

void MeasurementLoadDataList::fillSeries(const std::vector<std::pair<QXYSeries *, int>> &curves)
{
    if (curves.empty())
        return;
    m_filledColumns = columnsOnView();
    struct Curve
    {
        int channel;
        int count;
        double first, last;
        QVector<QPointF> shown;
    };
    std::vector<Curve> work;
    work.reserve(curves.size());
    for (const auto &c : curves) {
        // Columns over the time axis, and over points that a header's duration leaves beyond it.
        double first = double(m_axisStart.toMSecsSinceEpoch() - m_axisShiftMs);
        double last = double(m_axisEnd.toMSecsSinceEpoch() - m_axisShiftMs);
        const int count = pointCount(c.second);
        if (count > 0) {
            first = std::min(first, pointAt(c.second, 0).x());
            last = std::max(last, pointAt(c.second, count - 1).x());
        }
        work.push_back({c.second, count, first, last, {}});
    }
    // Long curves are thinned on threads of their own, the last one here. Each pass only reads
    // the kept blocks and its channel's own unit, and this thread waits for all of them, so
    // nothing changes meanwhile.
    const int columns = m_filledColumns;
    const double shift = double(m_axisShiftMs);
    const auto pass = [this, columns, shift](Curve &c) {
        c.shown = shownPoints(c.channel, c.first, c.last, columns, shift);
    };
    std::vector<std::thread> sideBySide;
    for (size_t k = 0; k < work.size(); ++k) {
        if (k + 1 < work.size() && work[k].count >= kSideBySidePoints) {
            try {
                sideBySide.emplace_back(pass, std::ref(work[k]));
                continue;
            } catch (const std::system_error &) {
                // No thread to be had: thinned here.
            }
        }
        pass(work[k]);
    }
    for (std::thread &t : sideBySide)
        t.join();
    for (size_t k = 0; k < curves.size(); ++k)
        curves[k].first->replace(work[k].shown);
}

void MeasurementLoadDataList::setUpChartHalf()
{
    m_doubleTapTimer.setSingleShot(true);
    // A coarse timer may end up to 5 % early: a second tap within the 300 ms would be missed.
    m_doubleTapTimer.setTimerType(Qt::PreciseTimer);
    m_doubleTapTimer.setInterval(kDoubleTapMs);
    connect(&m_doubleTapTimer, &QTimer::timeout, this, &MeasurementLoadDataList::timeoutDoubleClick);
    // The time axis's milliseconds follow the language's decimal mark while the chart is shown.
    connect(util::decimalMarkNotifier(), &util::DecimalMarkNotifier::changed, this,
            &MeasurementLoadDataList::updateTimeAxisLabels);
}

// ---- slots --------------------------------------------------------------------------------------

void MeasurementLoadDataList::initChartView(QObject *chartView)
{
    m_chartView = chartView;
    m_channelSelectedCurve = 0;
}

void MeasurementLoadDataList::setAxisObjects(QObject *axisValue)
{
    m_timeAxis = axisValue;
}

void MeasurementLoadDataList::setAxisObjects(QObject *axisTime, QObject *axisValue)
{
    Q_UNUSED(axisValue)
    m_timeAxis = axisTime;
}

void MeasurementLoadDataList::startChartView()
{
    if (!m_chartView)
        return;
    QXYSeries *first = chartSeries(0);
    // The time axis shows local time: points and axis move by the zone's offset so that it
    // reads the time since the start.
    m_axisShiftMs = -qint64(QDateTime::fromMSecsSinceEpoch(0).offsetFromUtc()) * 1000;
    const qint64 spanMs = m_duration / 1000;
    m_axisStart = QDateTime::fromMSecsSinceEpoch(m_startTimeMs + m_axisShiftMs, Qt::UTC);
    // The end on a whole step, so that the ticks fall on whole steps.
    m_axisEnd = m_axisStart.addMSecs(timeAxisEndFor(spanMs > 0 ? spanMs : kEmptySpanMs));
    QDateTimeAxis *time = timeAxis();
    if (first && time) {
        time->setMin(m_axisStart);
        time->setMax(m_axisEnd);
        // The screen writes the labels at ticks of its own (timeTicks): the chart can only put
        // its ticks evenly from one end to the other, which a zoom or pan moves off whole steps.
        // Its own labels stay, unseen, for the room the layout leaves them.
        time->setLabelsColor(Qt::transparent);
    }
    if (time) {
        // Zoom and pan change the range: the labels and the cursor's icon follow what is shown.
        connect(time, &QDateTimeAxis::rangeChanged, this, &MeasurementLoadDataList::followTimeAxis,
                Qt::UniqueConnection);
    }

    const QRectF area = chartPlotArea();
    if (area.width() > 0)
        m_plotWidth = area.width();
    m_windowWidth = area.width();
    m_windowHeight = area.height();
    int j = m_chartViewOffsetStart;
    std::vector<std::pair<QXYSeries *, int>> filled;
    for (int i = 0; i < kChartSeries; ++i) {
        QXYSeries *series = chartSeries(i);
        if (!series)
            continue;
        QAbstractAxis *value = ChartViewHandling::axisOf(series, Qt::Vertical);
        const auto record = m_channels.constFind(j);
        if (j >= 0 && record != m_channels.constEnd()) {
            series->setColor(QColor(record->color));
            if (value) {
                value->setLabelsColor(kAxisLabelColour);
                setValueAxisRange(value, *record);
                if (j == m_channelSelectedCurve)
                    value->show();
                else
                    value->hide();
            }
            series->setPen(curvePen(record->color, j == m_channelSelectedCurve ? kHighlightWidth : kPenWidth));
            // Before the chart has laid out its plot, any width is a guess that the layout will
            // replace: the curves are drawn once, for the plot's width (initPlotArea).
            if (m_plotAreaKnown)
                filled.emplace_back(series, j);
            else
                series->clear();
            ++j;
        } else {
            series->clear();
            if (value)
                value->hide();
        }
    }
    fillSeries(filled);
    updateTimeAxisLabels();
    if (!m_plotAreaKnown)
        m_filledColumns = -1;
    m_originX = 0;
    m_originY = 0;
    m_zoomFactor = 1.0;
}

QDateTimeAxis *MeasurementLoadDataList::timeAxis() const
{
    auto *time = qobject_cast<QDateTimeAxis *>(m_timeAxis.data());
    return time ? time : qobject_cast<QDateTimeAxis *>(ChartViewHandling::axisOf(chartSeries(0), Qt::Horizontal));
}

void MeasurementLoadDataList::updateTimeAxisLabels()
{
    QDateTimeAxis *time = timeAxis();
    if (!time || !m_axisStart.isValid())
        return;
    const qint64 spanMs = m_duration / 1000 > 0 ? m_duration / 1000 : kEmptySpanMs;
    const qint64 from = time->min().toMSecsSinceEpoch() - m_axisStart.toMSecsSinceEpoch();
    const qint64 shown = std::max<qint64>(time->max().toMSecsSinceEpoch() - time->min().toMSecsSinceEpoch(), 1);
    // The chart's own labels, unseen, only at the ends: they keep the room below the plot.
    time->setTickCount(2);
    time->setFormat(timeAxisFormatForSpan(timeAxisEndFor(spanMs)));
    const QRectF area = chartPlotArea();
    const QFontMetricsF metrics(time->labelsFont());
    const auto width = [&metrics](const QString &text) { return metrics.horizontalAdvance(text); };
    const QVector<TimeTick> ticks = timeAxisTicksFor(spanMs, from, shown, area.width(), width);
    // Each label centred under its tick, inside the chart; one that would then cover its
    // neighbour's is left out (its grid line stays).
    const double room = m_chartView ? m_chartView->property("width").toDouble() : 0;
    double lastRight = -std::numeric_limits<double>::infinity();
    QVariantList shownTicks;
    for (const TimeTick &tick : ticks) {
        const double x = area.x() + double(tick.ms - from) / double(shown) * area.width();
        const double w = width(tick.label);
        double left = x - w / 2;
        if (room > w)
            left = clamped(left, 0, room - w);
        QString label = tick.label;
        if (left < lastRight + kTimeLabelGap / 2)
            label.clear();
        else
            lastRight = left + w;
        shownTicks << QVariantMap{{QStringLiteral("x"), x}, {QStringLiteral("label"), label},
                                  {QStringLiteral("labelX"), left}};
    }
    if (shownTicks != m_timeTicks) {
        m_timeTicks = shownTicks;
        emit timeTicksChanged();
    }
}

void MeasurementLoadDataList::followTimeAxis()
{
    updateTimeAxisLabels();
    QDateTimeAxis *time = timeAxis();
    if (m_cursorLine.isEmpty() || !time)
        return;
    // Where the axis now shows the line's time, from the axis itself: a zoom reaches the axis
    // before the chart's mapping may know of it.
    const QRectF area = chartPlotArea();
    const double min = double(time->min().toMSecsSinceEpoch());
    const double max = double(time->max().toMSecsSinceEpoch());
    if (!(max > min) || !(area.width() > 0))
        return;
    const double x = area.x() + (m_cursorLine.first().x() - min) / (max - min) * area.width();
    m_cursorMarkerX = clamped(x, area.x(), area.x() + area.width());
    if (m_cursorImageCoordinates.x() != m_cursorMarkerX) {
        m_cursorImageCoordinates.setX(m_cursorMarkerX);
        emit cursorImageCoordinatesChanged();
    }
}

void MeasurementLoadDataList::setValueAxisRange(QAbstractAxis *axis, const LoadedChannel &record)
{
    auto convert = [&record](double v) { return record.unit ? record.unit->convert(v) : v; };
    // A margin of 5 % of the full scale at both ends, taken in the stored unit: the range ends
    // are converted once, with it (converted twice, a psi or °F axis spreads far beyond the data).
    const double margin = record.fullScale * 0.05;
    double low = convert(record.minRange - margin);
    double high = convert(record.maxRange + margin);
    if (!std::isfinite(low) || !std::isfinite(high))
        return;
    if (low > high)
        std::swap(low, high);
    if (low == high) {
        low -= 1;
        high += 1;
    }
    axis->setRange(low, high);
}

void MeasurementLoadDataList::setChartViewOffsetStart(int offset)
{
    const int count = m_channels.size();
    offset = std::max(0, std::min(offset, count - 1));
    if (offset != m_chartViewOffsetStart) {
        m_chartViewOffsetStart = offset;
        const int last = offset + 4 < count ? offset + 3 : count - 1;
        if (m_channelSelectedCurve < offset)
            m_channelSelectedCurve = offset;
        else if (m_channelSelectedCurve > last && last >= 0)
            m_channelSelectedCurve = last;
        startChartView();
    }
    emit channelSelectedCurveChanged();
    emit unitOfCurrentSelectedChannelChanged();
    emit chartViewOffsetStartChanged();
}

void MeasurementLoadDataList::setChannelSelectedCurve(int index)
{
    if (!m_chartView || !m_channels.contains(index))
        return;
    QXYSeries *old = chartSeries(m_channelSelectedCurve - m_chartViewOffsetStart);
    if (!old)
        return;
    if (QAbstractAxis *value = ChartViewHandling::axisOf(old, Qt::Vertical))
        value->hide();
    old->setPen(curvePen(m_channels.value(m_channelSelectedCurve).color, kPenWidth));
    QXYSeries *chosen = chartSeries(std::max(0, std::min(index - m_chartViewOffsetStart, kChartSeries - 1)));
    if (!chosen)
        return;
    chosen->setPen(curvePen(m_channels.value(index).color, kHighlightWidth));
    if (QAbstractAxis *value = ChartViewHandling::axisOf(chosen, Qt::Vertical))
        value->show();
    m_channelSelectedCurve = index;
    emit channelSelectedCurveChanged();
    refreshCursor(true);
}

void MeasurementLoadDataList::initPlotArea(QRectF plotArea)
{
    if (m_plotAreaKnown) {
        // Unzoomed the window is the whole plot area, whose size follows the axes' labels.
        if (m_zoomFactor == 1.0 && m_originX == 0 && m_originY == 0) {
            m_windowWidth = plotArea.width();
            m_windowHeight = plotArea.height();
        }
        setPlotWidth(plotArea.width());
        refreshCursor(true);
        // The ticks stand at other pixels of a plot of another size.
        updateTimeAxisLabels();
        return;
    }
    m_plotAreaKnown = true;
    m_originX = 0;
    m_originY = 0;
    m_windowWidth = plotArea.width();
    m_windowHeight = plotArea.height();
    setPlotWidth(plotArea.width());
    if (m_filledColumns < 0)
        redrawSeriesPoints();
    m_cursorImageCoordinates.setY(plotArea.y() + plotArea.height() / 2);
    emit cursorImageCoordinatesChanged();
    placeCursor(plotArea.x() + plotArea.width() / 2, plotArea.y(), plotArea);
    updateTimeAxisLabels();
}

void MeasurementLoadDataList::setPlotWidth(double width)
{
    if (!(width > 0) || width == m_plotWidth)
        return;
    m_plotWidth = width;
    // Curves drawn for another width get the columns of this one.
    if (columnsOnView() != m_filledColumns)
        redrawSeriesPoints();
}

double MeasurementLoadDataList::markerY(double y, const QRectF &plotArea) const
{
    if (y - kMarkerClearance < plotArea.y())
        return plotArea.y() + kMarkerClearance;
    return std::min(plotArea.y() + plotArea.height(), y);
}

void MeasurementLoadDataList::placeCursor(double x, double y, const QRectF &plotArea)
{
    // The cursor is a time: it moves whatever the selected channel holds there, also when it
    // holds nothing at all (a channel listed without values in an older file).
    QXYSeries *selected = chartSeries(m_channelSelectedCurve - m_chartViewOffsetStart);
    const double xc = clamped(x, plotArea.x(), plotArea.x() + plotArea.width());
    m_cursorValue = mapWithChart("mapToValue", QPointF(xc, y), selected);
    if (QXYSeries *cursor = namedSeries(kCursorSeries)) {
        m_cursorLine = {QPointF(m_cursorValue.x(), 0), QPointF(m_cursorValue.x(), 1000)};
        cursor->replace(m_cursorLine);
        // The icon rides on the line, wherever the channel's points lie.
        m_cursorImageCoordinates.setX(xc);
        emit cursorImageCoordinatesChanged();
    }
    m_cursorMarkerX = xc;
    placeMarkerOnCurve(m_cursorValue.x(), plotArea);
    emit postDataChanged(0);
}

void MeasurementLoadDataList::placeMarkerOnCurve(double x, const QRectF &plotArea)
{
    // Beside the selected curve's point at the time; without one the marker keeps its height.
    const int i = cursorIndex(m_channelSelectedCurve, x);
    if (i < 0)
        return;
    QXYSeries *selected = chartSeries(m_channelSelectedCurve - m_chartViewOffsetStart);
    const QPointF position = mapWithChart("mapToPosition", shownPoint(pointAt(m_channelSelectedCurve, i)), selected);
    m_cursorMarkerY = markerY(position.y(), plotArea);
}

void MeasurementLoadDataList::refreshCursor(bool forSelection)
{
    if (m_cursorLine.isEmpty()) {
        if (forSelection) {
            m_dragging = false;
            emit unitOfCurrentSelectedChannelChanged();
        }
        return;
    }
    // The line stays at its time; the icon follows it to where the plot now shows that time
    // (the value axis of another channel may move the plot), whatever the channel holds.
    const QPointF p0 = m_cursorLine.first();
    const QPointF px = mapWithChart("mapToPosition", p0, namedSeries(kCursorSeries));
    const QRectF area = chartPlotArea();
    placeMarkerOnCurve(p0.x(), area);
    m_cursorMarkerX = clamped(px.x(), area.x(), area.x() + area.width());
    m_cursorImageCoordinates.setX(m_cursorMarkerX);
    if (forSelection)
        emit unitOfCurrentSelectedChannelChanged();
    emit cursorImageCoordinatesChanged();
    if (!forSelection)
        emit unitOfCurrentSelectedChannelChanged();
    // The values at the cursor follow the selection.
    emit postDataChanged(0);
}

double MeasurementLoadDataList::valueAtCursor(int channel) const
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const int i = cursorIndex(channel, m_cursorValue.x());
    if (i < 0)
        return nan;
    // Only a point of the curve at the cursor: none before a channel's first value, after its
    // last or within a gap. A period of slack, and the millisecond that stored times are cut to.
    const QPointF point = pointAt(channel, i);
    const double slackMs = double(m_channels.constFind(channel)->blockPeriod) / 1000.0 + 1.0;
    return std::abs(point.x() + double(m_axisShiftMs) - m_cursorValue.x()) <= slackMs ? point.y() : nan;
}

// ---- touch --------------------------------------------------------------------------------------

void MeasurementLoadDataList::mousePress(double x, double y)
{
    const double X = x + chartPlotArea().x();
    if (m_tapped && m_released) {
        m_tapped = false;
        m_released = false;
        zoomReset();
        return;
    }
    m_doubleTapTimer.start();
    m_tapped = true;
    if (m_cursorMarkerX - kGrabDistance < X && X < m_cursorMarkerX + kGrabDistance)
        m_dragging = true;
    m_lastTouchX = X;
    m_lastTouchY = y;
}

void MeasurementLoadDataList::mouseReleased()
{
    m_dragging = false;
    m_released = true;
}

void MeasurementLoadDataList::timeoutDoubleClick()
{
    m_tapped = false;
    m_released = false;
}

// One direction of a pan: the finger moved from last to to; the window (origin, size window
// within extent) follows by the distance over the zoom, up to the edges and no further.
void MeasurementLoadDataList::panAxis(double to, double &last, double &origin, double window, double extent,
                                      const char *scrollTowardsEnd, const char *scrollTowardsStart)
{
    double moved = (last - to) / m_zoomFactor + origin;
    if (moved < 0) {
        to = last + m_zoomFactor * origin;
        moved = 0;
    } else if (moved + window > extent) {
        const double d = extent - origin - window;
        to = last - m_zoomFactor * d;
        moved = origin + d;
    }
    if (0 <= moved && moved + window <= extent) {
        origin = moved;
        if (last < to)
            scrollChart(scrollTowardsEnd, to - last);
        if (last > to)
            scrollChart(scrollTowardsStart, last - to);
        last = to;
    }
}

void MeasurementLoadDataList::panX(double X, const QRectF &plotArea)
{
    panAxis(X, m_lastTouchX, m_originX, m_windowWidth, plotArea.width(), "scrollLeft", "scrollRight");
}

void MeasurementLoadDataList::panY(double Y, const QRectF &plotArea)
{
    panAxis(Y, m_lastTouchY, m_originY, m_windowHeight, plotArea.height(), "scrollUp", "scrollDown");
}

void MeasurementLoadDataList::mouseChanged(double x, double y, QRectF plotArea)
{
    const double X = x + plotArea.x();
    if (m_dragging) {
        placeCursor(X, y, plotArea);
        return;
    }
    panX(X, plotArea);
    panY(y, plotArea);
    refreshCursor(false);
}

void MeasurementLoadDataList::mouseChangedX(double x, QRectF plotArea)
{
    panX(x + plotArea.x(), plotArea);
    refreshCursor(false);
}

void MeasurementLoadDataList::mouseChangedY(double y, QRectF plotArea)
{
    panY(y, plotArea);
    refreshCursor(false);
}

// ---- zoom ---------------------------------------------------------------------------------------

void MeasurementLoadDataList::zoomIn(double center_x, double center_y, double scale, QRectF plotArea,
                                     bool zoomX, bool zoomY)
{
    if (!m_chartView || !(scale > 0) || !std::isfinite(scale) || !(plotArea.width() > 0)
        || !(plotArea.height() > 0))
        return;
    QMetaObject::invokeMethod(m_chartView.data(), "zoomReset", Qt::QueuedConnection);
    double dx = center_x - plotArea.x();
    if (dx < 0)
        dx = plotArea.x();
    double dy = center_y - plotArea.y();
    if (dy < 0)
        dy = plotArea.y();
    const double width = std::min(zoomX ? m_windowWidth / scale : m_windowWidth, plotArea.width());
    const double height = std::min(zoomY ? m_windowHeight / scale : m_windowHeight, plotArea.height());
    double ox = zoomX ? m_originX + m_windowWidth * dx / plotArea.width() - width / 2 : m_originX;
    double oy = zoomY ? m_originY + m_windowHeight * dy / plotArea.height() - height / 2 : m_originY;
    ox = std::min(std::max(ox, 0.0), std::max(0.0, plotArea.width() - width));
    oy = std::min(std::max(oy, 0.0), std::max(0.0, plotArea.height() - height));
    m_pendingOriginX = ox;
    m_pendingOriginY = oy;
    QMetaObject::invokeMethod(m_chartView.data(), "zoomIn", Qt::QueuedConnection,
                              Q_ARG(QRectF, QRectF(plotArea.x() + ox, plotArea.y() + oy, width, height)));
    refreshCursor(false);
}

void MeasurementLoadDataList::zoomFinished(double scale, QRectF plotArea, bool zoomX, bool zoomY)
{
    if (!(scale > 0) || !std::isfinite(scale))
        return;
    const double oldWidth = m_windowWidth;
    if (zoomX)
        m_windowWidth = std::min(plotArea.width(), m_windowWidth / scale);
    if (zoomY)
        m_windowHeight = std::min(plotArea.height(), m_windowHeight / scale);
    m_originX = m_pendingOriginX;
    m_originY = m_pendingOriginY;
    m_zoomFactor = std::max(1.0, scale * m_zoomFactor);
    // Decimated curves get the finer columns of the new zoom.
    if (m_windowWidth != oldWidth)
        redrawSeriesPoints();
}

void MeasurementLoadDataList::redrawSeriesPoints()
{
    int j = m_chartViewOffsetStart;
    std::vector<std::pair<QXYSeries *, int>> filled;
    for (int i = 0; i < kChartSeries; ++i, ++j) {
        QXYSeries *series = chartSeries(i);
        if (series && m_channels.contains(j))
            filled.emplace_back(series, j);
    }
    fillSeries(filled);
}

void MeasurementLoadDataList::zoomReset()
{
    if (m_chartView)
        QMetaObject::invokeMethod(m_chartView.data(), "zoomReset", Qt::DirectConnection);
    startChartView();
    m_zoomFactor = 1.0;
    refreshCursor(false);
}

void MeasurementLoadDataList::resetChartState()
{
    // The next measurement's cursor starts where the first one's did, once its plot is laid
    // out: not at the place this one's was left.
    m_cursorLine.clear();
    m_cursorImageCoordinates = QPointF();
    m_cursorMarkerX = 0;
    m_cursorMarkerY = 0;
    emit cursorImageCoordinatesChanged();
    m_timeTicks.clear();
    emit timeTicksChanged();
    m_originX = 0;
    m_originY = 0;
    m_plotAreaKnown = false;
    m_zoomFactor = 1.0;
}
