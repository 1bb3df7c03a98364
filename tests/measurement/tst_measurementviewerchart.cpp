// The viewer's chart half and its channel strip model against a chart that records what it is
// asked: series filled from an offset, selection, cursor, pinch zoom, pan, double tap, axis
// formats, decimation of long curves, and recordings without points or without span.
#include "StoredFamily.h"
#include "TestDeviceRoot.h"
#include "Util/Common/DisplayNumbers.h"
#include "channels/AbstractUnit.h"
#include "channels/UnitManager.h"
#include "measurement/MeasurementLoadDataList.h"
#include "measurement/MeasurementLoadDataModel.h"

#include <QApplication>
#include <QPen>
#include <QSignalSpy>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace storedfamily;
using QtCharts::QAbstractAxis;
using QtCharts::QAbstractSeries;
using QtCharts::QDateTimeAxis;
using QtCharts::QLineSeries;
using QtCharts::QValueAxis;
using QtCharts::QXYSeries;

namespace {
const QRectF kPlot(60, 10, 620, 290);

// Offers what the viewer calls on the curve view's chart, on real series and axes, and writes
// down the zoom and scroll requests. Values map linearly onto the plot area.
class FakeChart : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QRectF plotArea READ plotArea)

public:
    FakeChart()
    {
        m_time = new QDateTimeAxis;
        m_chart.addAxis(m_time, Qt::AlignBottom);
        for (int i = 0; i < 5; ++i) {
            auto *series = new QLineSeries;
            series->setName(i < 4 ? QString::number(i) : QStringLiteral("cursor1Vertical"));
            auto *value = new QValueAxis;
            if (i == 4)
                value->setRange(0, 1000);
            m_chart.addSeries(series);
            m_chart.addAxis(value, Qt::AlignLeft);
            series->attachAxis(m_time);
            series->attachAxis(value);
            m_series.append(series);
        }
    }

    QRectF plotArea() const { return m_area; }
    void setPlotArea(const QRectF &area) { m_area = area; }
    QDateTimeAxis *timeAxis() const { return m_time; }
    QXYSeries *at(int i) const { return m_series.at(i); }
    static QValueAxis *valueAxis(QXYSeries *s) { return qobject_cast<QValueAxis *>(s->attachedAxes().at(1)); }

    Q_INVOKABLE QtCharts::QAbstractSeries *series(int index) const
    {
        return index >= 0 && index < m_series.size() ? m_series.at(index) : nullptr;
    }
    Q_INVOKABLE QtCharts::QAbstractSeries *series(QString name) const
    {
        for (QXYSeries *s : m_series) {
            if (s->name() == name)
                return s;
        }
        return nullptr;
    }
    Q_INVOKABLE QPointF mapToValue(QPointF position, QtCharts::QAbstractSeries *series) const
    {
        const auto [t0, t1, y0, y1] = ranges(series);
        return QPointF(t0 + (position.x() - m_area.left()) / m_area.width() * (t1 - t0),
                       y0 + (m_area.bottom() - position.y()) / m_area.height() * (y1 - y0));
    }
    Q_INVOKABLE QPointF mapToPosition(QPointF value, QtCharts::QAbstractSeries *series) const
    {
        const auto [t0, t1, y0, y1] = ranges(series);
        return QPointF(m_area.left() + (value.x() - t0) / (t1 - t0) * m_area.width(),
                       m_area.bottom() - (value.y() - y0) / (y1 - y0) * m_area.height());
    }
    Q_INVOKABLE void zoomIn(QRectF rectangle)
    {
        calls << QStringLiteral("zoomIn");
        zoomRectangles << rectangle;
    }
    Q_INVOKABLE void zoomReset() { calls << QStringLiteral("zoomReset"); }
    Q_INVOKABLE void scrollLeft(qreal pixels) { calls << QStringLiteral("scrollLeft %1").arg(pixels); }
    Q_INVOKABLE void scrollRight(qreal pixels) { calls << QStringLiteral("scrollRight %1").arg(pixels); }
    Q_INVOKABLE void scrollUp(qreal pixels) { calls << QStringLiteral("scrollUp %1").arg(pixels); }
    Q_INVOKABLE void scrollDown(qreal pixels) { calls << QStringLiteral("scrollDown %1").arg(pixels); }

    QStringList calls;
    QList<QRectF> zoomRectangles;

private:
    struct Ranges
    {
        double t0, t1, y0, y1;
    };
    Ranges ranges(QAbstractSeries *series) const
    {
        double y0 = 0, y1 = 1;
        if (auto *xy = qobject_cast<QXYSeries *>(series)) {
            QValueAxis *v = valueAxis(xy);
            y0 = v->min();
            y1 = v->max();
        }
        return {double(m_time->min().toMSecsSinceEpoch()), double(m_time->max().toMSecsSinceEpoch()), y0, y1};
    }

    QtCharts::QChart m_chart;
    QDateTimeAxis *m_time = nullptr;
    QVector<QXYSeries *> m_series;
    QRectF m_area = kPlot;
};

const char *const kColours[] = {"#2f5597", "#ffc003", "#00b050", "#FFC003", "#0c4b83", "#7030a0", "#feff00"};

// A channel recorded at 1 kHz with points value(i), as blocks of float values.
QList<QByteArray> floatChannel(int index, int points, const std::function<float(int)> &value)
{
    constexpr int kPerBlock = 10000;
    QList<QByteArray> blocks;
    for (int first = 0; first < points; first += kPerBlock) {
        std::vector<float> values;
        for (int i = first; i < std::min(points, first + kPerBlock); ++i)
            values.push_back(value(i));
        blocks << samples(index, int64_t(first) * 1000, 1000, 9, floats(values));
    }
    return blocks;
}

// Equal points, a NaN equal to a NaN.
bool samePoints(const QVector<QPointF> &a, const QVector<QPointF> &b)
{
    const auto same = [](double u, double v) { return u == v || (std::isnan(u) && std::isnan(v)); };
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [&same](const QPointF &p, const QPointF &q) {
                  return same(p.x(), q.x()) && same(p.y(), q.y());
              });
}

// Each pixel column's lowest and highest value in their order, worked out plainly from all
// points: what the chart is to show of a long curve.
QVector<QPointF> thinnedPlainly(const QVector<QPointF> &points, double xMin, double xMax, int columns, double shift)
{
    QVector<QPointF> out;
    const auto shifted = [shift](QPointF p) { return QPointF(p.x() + shift, p.y()); };
    if (points.size() <= 2 * columns) {
        for (const QPointF &p : points)
            out << shifted(p);
        return out;
    }
    const double perColumn = double(columns) / (xMax - xMin);
    const auto columnOf = [&](const QPointF &p) {
        return int(std::max(0.0, std::min(std::floor((p.x() - xMin) * perColumn), double(columns - 1))));
    };
    for (int first = 0, end = 0; first < points.size(); first = end) {
        for (end = first; end < points.size() && columnOf(points[end]) == columnOf(points[first]);)
            ++end;
        int low = -1, high = -1, gap = -1;
        for (int k = first; k < end; ++k) {
            const double y = points[k].y();
            if (std::isnan(y))
                gap = gap < 0 ? k : gap;
            else {
                low = low < 0 || y < points[low].y() ? k : low;
                high = high < 0 || y > points[high].y() ? k : high;
            }
        }
        if (low < 0) {
            out << shifted(points[gap]);
            continue;
        }
        out << shifted(points[std::min(low, high)]);
        if (low != high)
            out << shifted(points[std::max(low, high)]);
    }
    return out;
}

// Counts value(k) for k from first on; gap (0x7FFF) where gapEvery divides k.
QByteArray countRun(int first, int n, int gapEvery = 0)
{
    std::vector<int16_t> words;
    for (int k = first; k < first + n; ++k)
        words.push_back(gapEvery > 0 && k % gapEvery == 0 ? int16_t(0x7FFF) : int16_t((k * 37) % 40000 - 20000));
    return counts(words);
}

// A viewer and its chart, shown as the curve view does it.
struct ShownViewer
{
    MeasurementLoadDataList viewer;
    FakeChart chart;

    bool show(const QString &folder, bool decodeFirst)
    {
        if (!viewer.loadDataFromFile(folder + "/", "M"))
            return false;
        if (decodeFirst)
            viewer.pointTable();
        viewer.initChartView(&chart);
        viewer.setAxisObjects(chart.timeAxis());
        chart.setPlotArea(QRectF(0, 0, 700, 300));
        viewer.startChartView();
        chart.setPlotArea(kPlot);
        viewer.initPlotArea(kPlot);
        return true;
    }
    ~ShownViewer()
    {
        viewer.clearItems();
        viewer.initChartView(nullptr);
    }
};
} // namespace

class TestMeasurementViewerChart : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDeviceRoot> m_root;
    std::unique_ptr<MeasurementLoadDataList> m_viewer;
    std::unique_ptr<FakeChart> m_chart;

    // Loads a recording of count channels (channel k's points equal k + i / 1000) lasting
    // durationUs, each channel with pointsPerChannel points, and shows it in the fake chart.
    // The chart's plot area is plotAreaAtStart until the viewer hears of kPlot.
    void show(int count, int pointsPerChannel, int64_t durationUs = 5000000, QRectF plotAreaAtStart = kPlot)
    {
        QList<QByteArray> channels;
        for (int k = 0; k < count; ++k) {
            auto map = channelMap(QStringLiteral("CH-%1").arg(k), 1, 0, 10);
            map->entries["color"] = t(QString::fromLatin1(kColours[k % 7]));
            channels << channel(k, map);
        }
        for (int k = 0; k < count; ++k) {
            if (pointsPerChannel > 0)
                channels << floatChannel(k, pointsPerChannel, [k](int i) { return float(k + i / 1000.0); });
        }
        showBlocks(channels, durationUs, plotAreaAtStart);
    }
    // Shows a recording of durationUs with those channel and sample blocks.
    void showBlocks(const QList<QByteArray> &channels, int64_t durationUs, QRectF plotAreaAtStart = kPlot)
    {
        QList<QByteArray> blocks{version()};
        auto head = headerMap(1, nullptr);
        head->entries["duration"] = i(durationUs);
        blocks << header(head) << channels;
        QVERIFY(writeData(m_root->path("/data"), "M", blocks));
        showStored(m_root->path("/data"), "M", plotAreaAtStart);
    }
    // Shows the measurement name stored in folder.
    void showStored(const QString &folder, const QString &name, QRectF plotAreaAtStart = kPlot)
    {
        QVERIFY(m_viewer->loadDataFromFile(folder + "/", name));
        m_viewer->initChartView(m_chart.get());
        m_viewer->setAxisObjects(m_chart->timeAxis());
        m_chart->setPlotArea(plotAreaAtStart);
        m_viewer->startChartView();
        m_chart->setPlotArea(kPlot);
        m_viewer->initPlotArea(kPlot);
    }
    QPointF firstPoint(int series) const
    {
        const auto points = m_chart->at(series)->pointsVector();
        return points.isEmpty() ? QPointF(-1, -1) : points.first();
    }
    // Presses at a chart x (the viewer adds the plot's x to what the touch area reports).
    void pressAt(double chartX, double y = 100) { m_viewer->mousePress(chartX - kPlot.x(), y); }
    void moveTo(double chartX, double y = 100) { m_viewer->mouseChanged(chartX - kPlot.x(), y, kPlot); }
    // Drags the cursor to ms of a recording shown unzoomed over spanMs; the plot's x there.
    double dragCursorTo(double ms, double spanMs)
    {
        const double x = kPlot.left() + ms / spanMs * kPlot.width();
        pressAt(m_viewer->cursorMarker().x());
        moveTo(x);
        m_viewer->mouseReleased();
        m_viewer->timeoutDoubleClick();
        return x;
    }
    void zoomTwiceAtCentre()
    {
        const QPointF centre = kPlot.center();
        m_viewer->zoomIn(centre.x(), centre.y(), 2, kPlot, true, true);
        m_viewer->zoomFinished(2, kPlot, true, true);
        QCoreApplication::processEvents();
        m_chart->calls.clear();
    }

private slots:
    void init()
    {
        m_root = std::make_unique<TestDeviceRoot>();
        m_viewer = std::make_unique<MeasurementLoadDataList>();
        m_chart = std::make_unique<FakeChart>();
    }
    void cleanup()
    {
        m_viewer->clearItems();
        m_viewer->initChartView(nullptr);
        m_viewer.reset();
        m_chart.reset();
        m_root.reset();
    }

    void offsetShowsFourChannelsFromIt_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("expectedSelected");
        QTest::newRow("selection before the offset") << 0 << 2 << 2;
        QTest::newRow("selection inside stays") << 4 << 2 << 4;
        QTest::newRow("same offset") << 1 << 0 << 1;
        QTest::newRow("selection follows a small move") << 0 << 1 << 1;
    }
    void offsetShowsFourChannelsFromIt()
    {
        QFETCH(int, selected);
        QFETCH(int, offset);
        QFETCH(int, expectedSelected);
        show(5, 10);
        if (selected != 0)
            m_viewer->setChannelSelectedCurve(selected);
        QSignalSpy selection(m_viewer.get(), &MeasurementLoadDataList::channelSelectedCurveChanged);
        QSignalSpy offsets(m_viewer.get(), &MeasurementLoadDataList::chartViewOffsetStartChanged);
        m_viewer->setChartViewOffsetStart(offset);
        QCOMPARE(selection.count(), 1);
        QCOMPARE(offsets.count(), 1);
        QCOMPARE(m_viewer->channelSelectedCurve(), expectedSelected);
        for (int s = 0; s < 4; ++s) {
            const int channel = offset + s;
            QXYSeries *series = m_chart->at(s);
            QAbstractAxis *axis = FakeChart::valueAxis(series);
            if (channel >= 5) {
                QVERIFY2(series->pointsVector().isEmpty(), qPrintable(QString::number(s)));
                QVERIFY(!axis->isVisible());
                continue;
            }
            QCOMPARE(firstPoint(s).y(), double(channel));
            QCOMPARE(series->color(), QColor(QString::fromLatin1(kColours[channel])));
            QCOMPARE(series->pen().widthF(), channel == expectedSelected ? 9.0 : 3.0);
            QCOMPARE(axis->isVisible(), channel == expectedSelected);
        }
    }

    void selectionMovesHighlight()
    {
        show(5, 10);
        QSignalSpy selection(m_viewer.get(), &MeasurementLoadDataList::channelSelectedCurveChanged);
        QSignalSpy unit(m_viewer.get(), &MeasurementLoadDataList::unitOfCurrentSelectedChannelChanged);
        m_viewer->setChannelSelectedCurve(2);
        QCOMPARE(m_viewer->channelSelectedCurve(), 2);
        QCOMPARE(selection.count(), 1);
        QCOMPARE(unit.count(), 1);
        QCOMPARE(m_chart->at(0)->pen().widthF(), 3.0);
        QCOMPARE(m_chart->at(2)->pen().widthF(), 9.0);
        QVERIFY(!FakeChart::valueAxis(m_chart->at(0))->isVisible());
        QVERIFY(FakeChart::valueAxis(m_chart->at(2))->isVisible());
        // A channel the recording does not have changes nothing.
        m_viewer->setChannelSelectedCurve(7);
        QCOMPARE(m_viewer->channelSelectedCurve(), 2);
        QCOMPARE(selection.count(), 1);
    }

    void zoomRectangleAndDrag()
    {
        show(2, 5000);
        const QPointF centre = kPlot.center();
        m_viewer->zoomIn(centre.x(), centre.y(), 2, kPlot, true, true);
        // Both requests are queued: nothing reaches the chart before the slot returned.
        QVERIFY(m_chart->calls.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(m_chart->calls, QStringList({"zoomReset", "zoomIn"}));
        const double w = kPlot.width(), h = kPlot.height();
        QCOMPARE(m_chart->zoomRectangles.value(0), QRectF(kPlot.x() + w / 4, kPlot.y() + h / 4, w / 2, h / 2));
        // Until the pinch ends the window stays where it was.
        QCOMPARE(m_viewer->zoomWindow(), QRectF(0, 0, w, h));
        m_viewer->zoomFinished(2, kPlot, true, true);
        QCOMPARE(m_viewer->zoomFactor(), 2.0);
        QCOMPARE(m_viewer->zoomWindow(), QRectF(w / 4, h / 4, w / 2, h / 2));

        // A drag of 100 px to the left, away from the cursor: the chart scrolls right by 100 px,
        // the window moves by 50.
        m_chart->calls.clear();
        pressAt(kPlot.x() + 100, 100);
        moveTo(kPlot.x(), 100);
        QCOMPARE(m_chart->calls, QStringList({"scrollRight 100"}));
        QCOMPARE(m_viewer->zoomWindow().x(), w / 4 + 50);
        QCOMPARE(m_viewer->zoomWindow().y(), h / 4);
    }

    void panStopsAtTheEdges_data()
    {
        QTest::addColumn<bool>("zoomed");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QPointF>("origin");
        const double w = kPlot.width(), h = kPlot.height();
        // Unzoomed the window fills the plot: no direction can move.
        QTest::newRow("unzoomed") << false << -80.0 << 40.0 << QStringList() << QPointF(0, 0);
        // Zoomed twice the window starts at a quarter; a finger moving right by 1000 px would
        // pass the left edge: the chart scrolls exactly up to it.
        QTest::newRow("to the left edge") << true << 1000.0 << 0.0
                                          << QStringList({QStringLiteral("scrollLeft %1").arg(w / 2)})
                                          << QPointF(0, h / 4);
        QTest::newRow("to the bottom edge") << true << 0.0 << -1000.0
                                            << QStringList({QStringLiteral("scrollDown %1").arg(h / 2)})
                                            << QPointF(w / 4, h / 2);
        QTest::newRow("both, inside") << true << 30.0 << 20.0
                                      << QStringList({"scrollLeft 30", "scrollUp 20"})
                                      << QPointF(w / 4 - 15, h / 4 - 10);
    }
    void panStopsAtTheEdges()
    {
        QFETCH(bool, zoomed);
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(QStringList, calls);
        QFETCH(QPointF, origin);
        show(1, 5000);
        if (zoomed)
            zoomTwiceAtCentre();
        // Far from the cursor in the middle, so that the touch pans.
        pressAt(kPlot.x() + 60, 150);
        moveTo(kPlot.x() + 60 + dx, 150 + dy);
        QCOMPARE(m_chart->calls, calls);
        QCOMPARE(m_viewer->zoomWindow().topLeft(), origin);
        // Further against an edge already reached: no call for that direction.
        if (zoomed && (std::abs(dx) >= 1000 || std::abs(dy) >= 1000)) {
            m_chart->calls.clear();
            moveTo(kPlot.x() + 60 + 2 * dx, 150 + 2 * dy);
            QCOMPARE(m_chart->calls, QStringList());
        }
    }

    void cursorDragOrPan_data()
    {
        QTest::addColumn<double>("beside");
        QTest::addColumn<bool>("drags");
        QTest::newRow("19 px beside drags") << 19.0 << true;
        QTest::newRow("20 px beside pans") << 20.0 << false;
    }
    void cursorDragOrPan()
    {
        QFETCH(double, beside);
        QFETCH(bool, drags);
        show(1, 5000);
        zoomTwiceAtCentre();
        const double marker = m_viewer->cursorMarker().x();
        QCOMPARE(marker, kPlot.center().x());
        pressAt(marker + beside);
        moveTo(marker + beside + 10);
        QCOMPARE(m_chart->calls.isEmpty(), drags);
        QCOMPARE(m_viewer->cursorMarker().x(), drags ? marker + beside + 10 : marker);
        m_viewer->mouseReleased();
        if (drags) {
            m_viewer->timeoutDoubleClick();
            // Past the right edge of the plot the cursor stays at the edge.
            pressAt(m_viewer->cursorMarker().x());
            moveTo(kPlot.right() + 300);
            QCOMPARE(m_viewer->cursorMarker().x(), kPlot.right());
            // The icon rides on the last point, 1 ms before the end.
            QVERIFY(std::abs(m_viewer->cursorImageCoordinates().x() - kPlot.right()) < 1);
            // The value at the cursor is the last point's.
            QVERIFY(std::abs(m_viewer->valueAtCursor(0) - 4.999) < 1e-6);
        }
    }

    void cursorStartsInTheMiddle()
    {
        QSignalSpy icon(m_viewer.get(), &MeasurementLoadDataList::cursorImageCoordinatesChanged);
        show(2, 5000);
        QVERIFY(icon.count() >= 2);
        QCOMPARE(m_viewer->cursorImageCoordinates().y(), kPlot.y() + kPlot.height() / 2);
        // The middle of 5 s at 1 kHz: point 2500.
        QCOMPARE(m_viewer->valueAtCursor(0), 2.5);
        QCOMPARE(m_viewer->valueAtCursor(1), 3.5);
        const auto line = m_chart->at(4)->pointsVector();
        QCOMPARE(line.size(), 2);
        QCOMPARE(line.at(0).x(), line.at(1).x());
        QCOMPARE(line.at(1).y(), 1000.0);
        // A later plot area only refreshes the cursor.
        m_viewer->initPlotArea(QRectF(0, 0, 100, 100));
        QCOMPARE(m_viewer->cursorImageCoordinates().y(), kPlot.y() + kPlot.height() / 2);
    }

    void doubleTapResetsZoom()
    {
        show(1, 100);
        zoomTwiceAtCentre();
        // No event is handled between the two taps: the window cannot end between them, however
        // long a loaded machine takes.
        pressAt(kPlot.x() + 50);
        m_viewer->mouseReleased();
        pressAt(kPlot.x() + 50);
        QCOMPARE(m_chart->calls, QStringList({"zoomReset"}));
        QCOMPARE(m_viewer->zoomFactor(), 1.0);
        QCOMPARE(m_viewer->zoomWindow(), QRectF(0, 0, kPlot.width(), kPlot.height()));

        // Once the window after the first press has ended (not before 300 ms: a coarse timer
        // may end up to 5 % early), the second press is another first one. The test waits for
        // that end, however late a loaded machine lets it come.
        m_chart->calls.clear();
        QElapsedTimer since;
        since.start();
        pressAt(kPlot.x() + 50);
        m_viewer->mouseReleased();
        QVERIFY(m_viewer->doubleTapWindowOpen());
        QTRY_VERIFY_WITH_TIMEOUT(!m_viewer->doubleTapWindowOpen(), 30000);
        QVERIFY(since.elapsed() >= MeasurementLoadDataList::kDoubleTapMs * 95 / 100);
        pressAt(kPlot.x() + 50);
        QCOMPARE(m_chart->calls, QStringList());
        // A press held down is no tap: press, press without a release in between.
        m_viewer->mouseReleased();
        QTRY_VERIFY_WITH_TIMEOUT(!m_viewer->doubleTapWindowOpen(), 30000);
        pressAt(kPlot.x() + 50);
        pressAt(kPlot.x() + 50);
        QCOMPARE(m_chart->calls, QStringList());
    }

    // The format follows the axis's end: the recording rounded up to a whole step.
    void timeAxisFormat_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("format");
        QTest::addColumn<qint64>("endSeconds");
        QTest::newRow("40 min") << qint64(2400) << "m:ss" << qint64(2400);
        QTest::newRow("59 min 59 s") << qint64(3599) << "h:mm:ss" << qint64(3600);
        QTest::newRow("one hour") << qint64(3600) << "h:mm:ss" << qint64(3600);
        QTest::newRow("18 h") << qint64(18 * 3600) << "h:mm:ss" << qint64(18 * 3600);
        QTest::newRow("22 h 59 min") << qint64(22 * 3600 + 59 * 60) << "hhh:mm:ss" << qint64(24 * 3600);
        QTest::newRow("23 h") << qint64(23 * 3600) << "hhh:mm:ss" << qint64(24 * 3600);
    }
    void timeAxisFormat()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, format);
        QFETCH(qint64, endSeconds);
        show(1, 10, seconds * 1000000);
        QCOMPARE(m_chart->timeAxis()->format(), format);
        QCOMPARE(m_chart->timeAxis()->max().toMSecsSinceEpoch() - m_chart->timeAxis()->min().toMSecsSinceEpoch(),
                 endSeconds * 1000);
        // The axis shows local time: in any zone it starts at 0:00.
        QCOMPARE(m_chart->timeAxis()->min().toLocalTime().time(), QTime(0, 0));
    }

    // The time axis's labels as the viewer hands them to the screen, in order.
    QStringList timeLabels() const
    {
        QStringList labels;
        for (const QVariant &tick : m_viewer->timeTicks())
            labels << tick.toMap().value(QStringLiteral("label")).toString();
        return labels;
    }

    // Each label of the time axis tells where its tick stands, and neighbouring labels differ,
    // for short recordings and zoomed in too. The ticks fall on whole steps (1, 2, 5, 10, 15 s
    // ...; below 2 s shown on 1, 2, 5 ... ms, with the milliseconds after the language's decimal
    // mark), the whole recording's axis ending on the step after the recording's end; zoomed or
    // panned, on the whole steps inside what is shown.
    void timeAxisLabelsDiffer_data()
    {
        QTest::addColumn<qint64>("spanMs");
        QTest::addColumn<qint64>("fromMs"); // a zoomed-in axis: shownMs from here
        QTest::addColumn<qint64>("shownMs"); // 0: the whole recording
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QStringList>("labels"); // empty: only that they differ
        const QStringList any;
        QTest::newRow("1 ms") << qint64(1) << qint64(0) << qint64(0) << ","
                              << QStringList{"0:00,000", "0:00,001"};
        QTest::newRow("3 ms") << qint64(3) << qint64(0) << qint64(0) << ","
                              << QStringList{"0:00,000", "0:00,001", "0:00,002", "0:00,003"};
        QTest::newRow("7 ms") << qint64(7) << qint64(0) << qint64(0) << "," << any;
        QTest::newRow("1 s") << qint64(1000) << qint64(0) << qint64(0) << ","
                             << QStringList{"0:00,000", "0:00,200", "0:00,400", "0:00,600", "0:00,800", "0:01,000"};
        QTest::newRow("1 s, English") << qint64(1000) << qint64(0) << qint64(0) << "."
                                      << QStringList{"0:00.000", "0:00.200", "0:00.400", "0:00.600", "0:00.800", "0:01.000"};
        QTest::newRow("1.5 s") << qint64(1500) << qint64(0) << qint64(0) << ","
                               << QStringList{"0:00,000", "0:00,500", "0:01,000", "0:01,500"};
        QTest::newRow("1.999 s") << qint64(1999) << qint64(0) << qint64(0) << "," << QStringList{"0:00", "0:01", "0:02"};
        QTest::newRow("2 s") << qint64(2000) << qint64(0) << qint64(0) << "," << QStringList{"0:00", "0:01", "0:02"};
        QTest::newRow("2.4 s") << qint64(2400) << qint64(0) << qint64(0) << ","
                               << QStringList{"0:00", "0:01", "0:02", "0:03"};
        QTest::newRow("3 s") << qint64(3000) << qint64(0) << qint64(0) << "," << QStringList{"0:00", "0:01", "0:02", "0:03"};
        QTest::newRow("4 s") << qint64(4000) << qint64(0) << qint64(0) << ","
                             << QStringList{"0:00", "0:01", "0:02", "0:03", "0:04"};
        QTest::newRow("4.999 s") << qint64(4999) << qint64(0) << qint64(0) << ","
                                 << QStringList{"0:00", "0:01", "0:02", "0:03", "0:04", "0:05"};
        QTest::newRow("5 s") << qint64(5000) << qint64(0) << qint64(0) << ","
                             << QStringList{"0:00", "0:01", "0:02", "0:03", "0:04", "0:05"};
        QTest::newRow("9 s") << qint64(9000) << qint64(0) << qint64(0) << ","
                             << QStringList{"0:00", "0:02", "0:04", "0:06", "0:08", "0:10"};
        QTest::newRow("9.437 s") << qint64(9437) << qint64(0) << qint64(0) << ","
                                 << QStringList{"0:00", "0:02", "0:04", "0:06", "0:08", "0:10"};
        QTest::newRow("10 s") << qint64(10000) << qint64(0) << qint64(0) << ","
                              << QStringList{"0:00", "0:02", "0:04", "0:06", "0:08", "0:10"};
        QTest::newRow("11 s") << qint64(11000) << qint64(0) << qint64(0) << ","
                              << QStringList{"0:00", "0:05", "0:10", "0:15"};
        QTest::newRow("47 s") << qint64(47000) << qint64(0) << qint64(0) << ","
                              << QStringList{"0:00", "0:10", "0:20", "0:30", "0:40", "0:50"};
        QTest::newRow("7 min 30 s") << qint64(450000) << qint64(0) << qint64(0) << ","
                                    << QStringList{"0:00", "2:00", "4:00", "6:00", "8:00"};
        QTest::newRow("59 min 59 s") << qint64(3599000) << qint64(0) << qint64(0) << ","
                                     << QStringList{"0:00:00", "0:15:00", "0:30:00", "0:45:00", "1:00:00"};
        QTest::newRow("2 h") << qint64(7200000) << qint64(0) << qint64(0) << ","
                             << QStringList{"0:00:00", "0:30:00", "1:00:00", "1:30:00", "2:00:00"};
        QTest::newRow("10 s panned by 1.234 s") << qint64(10000) << qint64(1234) << qint64(2000) << ","
                                                << QStringList{"0:02", "0:03"};
        QTest::newRow("10 s panned by 1.234 s, 1.9 s shown") << qint64(10000) << qint64(1234) << qint64(1900) << ","
                                                             << QStringList{"0:01,500", "0:02,000", "0:02,500", "0:03,000"};
        QTest::newRow("1 h panned to 0:03:51.234, 13 s shown") << qint64(3600000) << qint64(231234) << qint64(12996) << ","
                                                               << QStringList{"0:03:55", "0:04:00"};
        QTest::newRow("1 h panned to 0:03:51.234, 26 s shown") << qint64(3600000) << qint64(231234) << qint64(25992) << ","
                                                               << QStringList{"0:03:55", "0:04:00", "0:04:05", "0:04:10", "0:04:15"};
        QTest::newRow("1 h zoomed to 48 min") << qint64(3600000) << qint64(100000) << qint64(2880000) << ","
                                              << QStringList{"0:10:00", "0:20:00", "0:30:00", "0:40:00"};
        QTest::newRow("10 s zoomed to 0.5 s") << qint64(10000) << qint64(2000) << qint64(500) << ","
                                              << QStringList{"0:02,000", "0:02,100", "0:02,200", "0:02,300", "0:02,400", "0:02,500"};
        QTest::newRow("2 h zoomed to 3 s") << qint64(7200000) << qint64(3600000) << qint64(3000) << "."
                                           << QStringList{"1:00:00", "1:00:01", "1:00:02", "1:00:03"};
        QTest::newRow("2 h zoomed to 1 s") << qint64(7200000) << qint64(3600000) << qint64(1000) << "."
                                           << QStringList{"1:00:00.000", "1:00:00.200", "1:00:00.400", "1:00:00.600",
                                                          "1:00:00.800", "1:00:01.000"};
        QTest::newRow("30 h zoomed to 10 min") << qint64(108000000) << qint64(90000000) << qint64(600000) << ","
                                               << QStringList{"025:00:00", "025:02:00", "025:04:00", "025:06:00",
                                                              "025:08:00", "025:10:00"};
    }
    void timeAxisLabelsDiffer()
    {
        QFETCH(qint64, spanMs);
        QFETCH(qint64, fromMs);
        QFETCH(qint64, shownMs);
        QFETCH(QString, mark);
        QFETCH(QStringList, labels);
        util::setDecimalMark(mark.at(0));
        show(1, 10, spanMs * 1000);
        QDateTimeAxis *time = m_chart->timeAxis();
        const QStringList whole = timeLabels();
        if (shownMs > 0) {
            // What the chart's zoom does to the axis.
            const QDateTime start = time->min();
            time->setRange(start.addMSecs(fromMs), start.addMSecs(fromMs + shownMs));
        }
        const QStringList shown = timeLabels();
        util::setDecimalMark(QLatin1Char(','));
        QVERIFY2(shown.size() >= 2, qPrintable(shown.join(' ')));
        for (int k = 1; k < shown.size(); ++k)
            QVERIFY2(shown.at(k) != shown.at(k - 1), qPrintable(shown.join(' ')));
        if (!labels.isEmpty())
            QCOMPARE(shown, labels);
        // A zoom reset shows the whole recording again, in its own labels.
        if (shownMs > 0) {
            util::setDecimalMark(mark.at(0));
            m_viewer->zoomReset();
            const QStringList again = timeLabels();
            util::setDecimalMark(QLatin1Char(','));
            QCOMPARE(time->max().toMSecsSinceEpoch() - time->min().toMSecsSinceEpoch(),
                     MeasurementLoadDataList::timeAxisEndFor(spanMs));
            QCOMPARE(again, whole);
        }
    }

    // A channel's value axis spans its range with 5 % of its full scale on either side, in the
    // global unit of its quantity.
    void valueAxisInTheGlobalUnit_data()
    {
        QTest::addColumn<int>("quantity");
        QTest::addColumn<int>("globalUnit");
        QTest::addColumn<double>("minRange");
        QTest::addColumn<double>("maxRange");
        QTest::addColumn<double>("fullScale");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        const int pressure = 2, temperature = 3;
        QTest::newRow("0 .. 60 bar in bar") << pressure << 0 << 0.0 << 60.0 << 60.0 << -3.0 << 63.0;
        QTest::newRow("0 .. 60 bar in psi") << pressure << 3 << 0.0 << 60.0 << 60.0 << -43.511 << 913.738;
        QTest::newRow("0 .. 60 bar in mbar") << pressure << 4 << 0.0 << 60.0 << 60.0 << -3000.0 << 63000.0;
        QTest::newRow("-1 .. 10 bar in kPa") << pressure << 2 << -1.0 << 10.0 << 10.0 << -150.0 << 1050.0;
        QTest::newRow("-50 .. 150 degC in degC") << temperature << 0 << -50.0 << 150.0 << 150.0 << -57.5 << 157.5;
        QTest::newRow("-50 .. 150 degC in degF") << temperature << 1 << -50.0 << 150.0 << 150.0 << -71.5 << 315.5;
        QTest::newRow("-50 .. 150 degC in K") << temperature << 2 << -50.0 << 150.0 << 150.0 << 215.65 << 430.65;
    }
    void valueAxisInTheGlobalUnit()
    {
        QFETCH(int, quantity);
        QFETCH(int, globalUnit);
        QFETCH(double, minRange);
        QFETCH(double, maxRange);
        QFETCH(double, fullScale);
        QFETCH(double, low);
        QFETCH(double, high);
        const int before = UnitManager::globalUnit(quantity);
        UnitManager::setGlobalUnit(quantity, globalUnit);
        auto map = channelMap(QStringLiteral("S"), quantity, minRange, maxRange);
        map->entries["fullScale"] = d(fullScale);
        showBlocks({channel(0, map), samples(0, 0, 1000, 9, floats({float(minRange), float(maxRange)}))}, 2000);
        UnitManager::setGlobalUnit(quantity, before);
        QValueAxis *axis = FakeChart::valueAxis(m_chart->at(0));
        QVERIFY2(std::abs(axis->min() - low) < 0.01, qPrintable(QString::number(axis->min())));
        QVERIFY2(std::abs(axis->max() - high) < 0.01, qPrintable(QString::number(axis->max())));
        // The points lie inside it.
        const auto points = m_chart->at(0)->pointsVector();
        QCOMPARE(points.size(), 2);
        QVERIFY(points.at(0).y() > axis->min() && points.at(1).y() < axis->max());
    }

    // Channels that start late: A after 300 gap values and with 50 more from 600 ms, B from a
    // block that begins at 400 ms. The strip shows the curve's own point at the cursor, "-"
    // where a channel has none, and the cursor's icon stays on its line.
    void stripReadsTheCurveAtTheCursor_data()
    {
        const double none = std::numeric_limits<double>::quiet_NaN();
        QTest::addColumn<double>("ms");
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::newRow("before both") << 100.0 << none << none;
        QTest::newRow("A only") << 350.0 << 350.0 << none;
        QTest::newRow("both") << 500.0 << 500.0 << 1100.0;
        QTest::newRow("in A's gap") << 625.0 << none << 1225.0;
        QTest::newRow("between two points") << 800.3 << 800.0 << 1400.0;
        QTest::newRow("the end") << 1000.0 << 999.0 << 1599.0;
    }
    void stripReadsTheCurveAtTheCursor()
    {
        QFETCH(double, ms);
        QFETCH(double, a);
        QFETCH(double, b);
        std::vector<float> first, second;
        for (int k = 0; k < 1000; ++k)
            first.push_back(k < 300 || (k >= 600 && k < 650) ? NAN : float(k));
        for (int k = 0; k < 600; ++k)
            second.push_back(float(1000 + k));
        for (bool decoded : {false, true}) {
            showBlocks({channel(0, channelMap("A", 1, 0, 2000)), channel(1, channelMap("B", 1, 0, 2000)),
                        samples(0, 0, 1000, 9, floats(first)), samples(1, 400000, 1000, 9, floats(second))},
                       1000000);
            if (decoded)
                m_viewer->pointTable();
            MeasurementLoadDataModel model;
            model.setList(m_viewer.get());
            for (int selected : {0, 1}) {
                m_viewer->setChannelSelectedCurve(selected);
                const double x = dragCursorTo(ms, 1000);
                const QString where = QStringLiteral("decoded %1, selected %2").arg(decoded).arg(selected);
                for (const auto &[row, expected] : {std::pair<int, double>{0, a}, {1, b}}) {
                    const double shown = m_viewer->valueAtCursor(row);
                    QVERIFY2(std::isnan(expected) ? std::isnan(shown) : shown == expected,
                             qPrintable(where + QStringLiteral(": %1 shows %2").arg(row).arg(shown)));
                    if (std::isnan(expected))
                        QCOMPARE(model.data(model.index(row), MeasurementLoadDataModel::ValueRole).toString(), "-");
                }
                QVERIFY2(std::abs(m_viewer->cursorImageCoordinates().x() - x) < 0.5, qPrintable(where));
            }
            m_viewer->clearItems();
        }
    }

    // The recording of the fixture folder starts every curve after gap points, CAN-2 10 ms
    // before the rest. Its axis runs from the start, its curves begin with their first values,
    // and wherever the cursor stands each channel's value is that of its curve's nearest point.
    void fixtureStripMatchesItsCurves()
    {
        QVERIFY(copyShiftedRecording(m_root->path("/data")));
        showStored(m_root->path("/data"), shiftedRecordingName());
        QDateTimeAxis *time = m_chart->timeAxis();
        // 3459 ms: the axis ends on the next whole second.
        QCOMPARE(time->max().toMSecsSinceEpoch() - time->min().toMSecsSinceEpoch(), qint64(4000));
        QCOMPARE(m_viewer->channelRecords().size(), 9);
        for (int c = 0; c < 9; ++c)
            QCOMPARE(m_viewer->pointAt(c, 0).x(), c == 8 ? 309.0 : 319.0);
        for (double ms : {100.0, 315.0, 1038.0, 2500.5, 3459.0}) {
            const double x = dragCursorTo(ms, 4000);
            for (int c = 0; c < 9; ++c) {
                const QVector<QPointF> points = m_viewer->points(c);
                const auto nearest = std::min_element(points.begin(), points.end(), [ms](QPointF p, QPointF q) {
                    return std::abs(p.x() - ms) < std::abs(q.x() - ms);
                });
                const double shown = m_viewer->valueAtCursor(c);
                if (std::abs(nearest->x() - ms) > 2) {
                    QVERIFY2(std::isnan(shown), qPrintable(QStringLiteral("%1 ms, channel %2").arg(ms).arg(c)));
                    continue;
                }
                QVERIFY2(shown == nearest->y(), qPrintable(QStringLiteral("%1 ms, channel %2: %3, the curve %4 at %5")
                                                               .arg(ms).arg(c).arg(shown).arg(nearest->y()).arg(nearest->x())));
            }
            QVERIFY(std::abs(m_viewer->cursorImageCoordinates().x() - x) < 0.5);
        }
    }

    // A file of the twin that lists a channel without any values (CAN-4, plugged during the
    // recording, after INA-4 and INA-4T with theirs). Selected by a tap or by moving the strip on to
    // it, it leaves the cursor to the time: a drag moves the line and the icon with it, the
    // strip reads INA-4's curve at the line, the value axis's unit is the selected channel's,
    // and the icon stays on the line when another axis's labels move the plot.
    void emptyChannelLeavesTheCursorToTheTime_data()
    {
        QTest::addColumn<bool>("byStrip");
        QTest::newRow("tapped") << false;
        QTest::newRow("strip moved on to it") << true;
    }
    void emptyChannelLeavesTheCursorToTheTime()
    {
        QFETCH(bool, byStrip);
        QVERIFY(copyEmptyChannelRecording(m_root->path("/data")));
        showStored(m_root->path("/data"), emptyChannelRecordingName());
        const auto records = m_viewer->channelRecords();
        constexpr int kEmpty = 2;
        QCOMPARE(records.size(), 3);
        QVERIFY(m_viewer->pointCount(0) > 100);
        QCOMPARE(m_viewer->pointCount(kEmpty), 0);
        QVERIFY(records.value(0).unit && records.value(kEmpty).unit);
        const QString emptyUnit = records.value(kEmpty).unit->unitName();
        QCOMPARE(m_viewer->unitOfCurrentSelectedChannel(), records.value(0).unit->unitName());
        QVERIFY(emptyUnit != m_viewer->unitOfCurrentSelectedChannel());

        QSignalSpy unitChanged(m_viewer.get(), &MeasurementLoadDataList::unitOfCurrentSelectedChannelChanged);
        if (byStrip)
            m_viewer->setChartViewOffsetStart(kEmpty);
        else
            m_viewer->setChannelSelectedCurve(kEmpty);
        QCOMPARE(m_viewer->channelSelectedCurve(), kEmpty);
        QVERIFY(unitChanged.count() > 0);
        QCOMPARE(m_viewer->unitOfCurrentSelectedChannel(), emptyUnit);

        auto *cursor = qobject_cast<QXYSeries *>(m_chart->series(QStringLiteral("cursor1Vertical")));
        QVERIFY(cursor);
        QDateTimeAxis *time = m_chart->timeAxis();
        const double axisStart = double(time->min().toMSecsSinceEpoch());
        const double spanMs = double(time->max().toMSecsSinceEpoch()) - axisStart;
        // Two times within INA-4's values (its sensor began late in the recording).
        const QVector<QPointF> points = m_viewer->points(0);
        for (double share : {0.7, 0.3}) {
            const double ms = points.first().x() + share * (points.last().x() - points.first().x());
            const QString where = QStringLiteral("at %1 ms").arg(ms);
            const double x = dragCursorTo(ms, spanMs);
            const QVector<QPointF> line = cursor->pointsVector();
            QCOMPARE(line.size(), 2);
            const double lineMs = line.first().x() - axisStart;
            QVERIFY2(std::abs(lineMs - ms) < spanMs / kPlot.width(),
                     qPrintable(where + QStringLiteral(": the line stands at %1 ms").arg(lineMs)));
            QVERIFY2(std::abs(m_viewer->cursorImageCoordinates().x() - x) < 0.5, qPrintable(where));
            // The strip reads INA-4 where the line stands, CAN-4 has nothing anywhere.
            const auto nearest = std::min_element(points.begin(), points.end(), [lineMs](QPointF p, QPointF q) {
                return std::abs(p.x() - lineMs) < std::abs(q.x() - lineMs);
            });
            QVERIFY2(std::abs(nearest->x() - lineMs) <= double(records.value(0).blockPeriod) / 1000.0, qPrintable(where));
            QVERIFY2(m_viewer->valueAtCursor(0) == nearest->y(),
                     qPrintable(where + QStringLiteral(": the strip shows %1, the curve at the line %2")
                                            .arg(m_viewer->valueAtCursor(0)).arg(nearest->y())));
            QVERIFY(std::isnan(m_viewer->valueAtCursor(kEmpty)));
        }

        // Another axis's labels take room: the plot moves, the icon stays on the line.
        const QRectF moved = kPlot.adjusted(17, 0, 0, 0);
        m_chart->setPlotArea(moved);
        m_viewer->initPlotArea(moved);
        const QPointF onLine = m_chart->mapToPosition(cursor->pointsVector().first(), cursor);
        QVERIFY2(std::abs(m_viewer->cursorImageCoordinates().x() - onLine.x()) < 0.5,
                 qPrintable(QStringLiteral("the icon at %1, its line at %2")
                                .arg(m_viewer->cursorImageCoordinates().x()).arg(onLine.x())));
    }

    // Recordings without points, with one point and without span: nothing indexes outside a
    // list or divides by zero, and the strip shows "-".
    void recordingsWithoutPointsOrSpan_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<qint64>("durationUs");
        QTest::newRow("no points") << 0 << qint64(5000000);
        QTest::newRow("one point") << 1 << qint64(5000000);
        QTest::newRow("zero span") << 1 << qint64(0);
        QTest::newRow("zero span, no points") << 0 << qint64(0);
    }
    void recordingsWithoutPointsOrSpan()
    {
        QFETCH(int, points);
        QFETCH(qint64, durationUs);
        show(2, points, durationUs);
        QDateTimeAxis *time = m_chart->timeAxis();
        QVERIFY(time->max() > time->min());
        MeasurementLoadDataModel model;
        model.setList(m_viewer.get());
        // The one point lies at the start, far from the cursor in the middle.
        QCOMPARE(model.data(model.index(0), MeasurementLoadDataModel::ValueRole).toString(), QStringLiteral("-"));
        pressAt(m_viewer->cursorMarker().x());
        moveTo(kPlot.left());
        m_viewer->mouseReleased();
        m_viewer->timeoutDoubleClick();
        const QString value = model.data(model.index(0), MeasurementLoadDataModel::ValueRole).toString();
        QCOMPARE(value, points ? QStringLiteral("0,00") : QStringLiteral("-"));
        const QPointF centre = kPlot.center();
        m_viewer->zoomIn(centre.x(), centre.y(), 2, kPlot, true, true);
        m_viewer->zoomIn(centre.x(), centre.y(), 0, kPlot, true, true);
        m_viewer->zoomFinished(2, kPlot, true, true);
        pressAt(centre.x());
        moveTo(centre.x() + 30);
        m_viewer->mouseReleased();
        m_viewer->mouseChangedX(10, kPlot);
        m_viewer->mouseChangedY(10, kPlot);
        m_viewer->setChannelSelectedCurve(1);
        m_viewer->setChartViewOffsetStart(1);
        m_viewer->zoomReset();
        QCoreApplication::processEvents();
        QCOMPARE(std::isnan(m_viewer->valueAtCursor(1)), points == 0);
        QVERIFY(std::isnan(m_viewer->valueAtCursor(5)));
    }

    void emptyViewerHasNoRows()
    {
        // Without a recording at all: the chart is empty, the offset stays 0.
        m_viewer->initChartView(m_chart.get());
        m_viewer->startChartView();
        m_viewer->initPlotArea(kPlot);
        m_viewer->setChartViewOffsetStart(3);
        QCOMPARE(m_viewer->chartViewOffsetStart(), 0);
        QVERIFY(m_chart->at(0)->pointsVector().isEmpty());
        MeasurementLoadDataModel model;
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.data(model.index(0), MeasurementLoadDataModel::NameRole).isValid());
        model.setList(m_viewer.get());
        QCOMPARE(model.rowCount(), 0);
    }

    // A curve longer than the plot has pixels keeps each column's lowest and highest value.
    void longCurvesKeepTheirExtremes()
    {
        const int n = 200000;
        QVector<QPointF> points(n);
        for (int i = 0; i < n; ++i)
            points[i] = QPointF(i, std::sin(i / 500.0));
        points[123457].setY(40);   // a spike up
        points[4321].setY(-25);    // and one down
        points[99999].setY(std::numeric_limits<double>::quiet_NaN());
        const QVector<QPointF> shown = MeasurementLoadDataList::decimatedPoints(points, 0, n - 1, 620);
        QVERIFY(shown.size() <= 2 * 620);
        QVERIFY(shown.size() > 620);
        double low = 0, high = 0;
        for (int i = 0; i < shown.size(); ++i) {
            low = std::min(low, shown[i].y());
            high = std::max(high, shown[i].y());
            if (i > 0)
                QVERIFY(shown[i].x() > shown[i - 1].x());
        }
        QCOMPARE(low, -25.0);
        QCOMPARE(high, 40.0);
        // Few points pass whole (moved by the shift).
        const QVector<QPointF> few = MeasurementLoadDataList::decimatedPoints(points.mid(0, 1000), 0, 999, 620, 5);
        QCOMPARE(few.size(), 1000);
        QCOMPARE(few.at(10), QPointF(15, points.at(10).y()));
        // A column of gaps keeps one gap.
        QVector<QPointF> gaps(3000, QPointF(0, std::numeric_limits<double>::quiet_NaN()));
        for (int i = 0; i < gaps.size(); ++i)
            gaps[i].setX(i);
        const QVector<QPointF> shownGaps = MeasurementLoadDataList::decimatedPoints(gaps, 0, 2999, 10);
        QCOMPARE(shownGaps.size(), 10);
        QVERIFY(std::isnan(shownGaps.first().y()));
    }

    void chartGetsDecimatedCurvesFinerWhenZoomed()
    {
        // Before the chart is laid out its plot area is tiny: the curves are drawn again for
        // the real width once it is known.
        show(1, 100000, 100000000, QRectF(0, 0, 10, 10));
        const int unzoomed = m_chart->at(0)->count();
        QVERIFY(unzoomed <= 2 * int(kPlot.width()) + 2);
        QVERIFY(unzoomed > kPlot.width());
        zoomTwiceAtCentre();
        const int zoomed = m_chart->at(0)->count();
        QVERIFY(zoomed > unzoomed);
        QVERIFY(zoomed <= 4 * int(kPlot.width()) + 2);
        // The strip reads the full list: the value at the cursor is the point's own.
        QCOMPARE(m_viewer->valueAtCursor(0), 50.0);
    }

    // The curves are thinned straight from the kept sample blocks. They, the curves of a zoom
    // and of another offset, and the values at the cursor wherever it goes equal what the decoded
    // points give, over block layouts of every kind; showing them decodes nothing.
    void curvesFromBlocksEqualThoseOfThePoints_data()
    {
        QTest::addColumn<QList<QByteArray>>("sampleBlocks");
        QTest::addColumn<qint64>("durationUs");
        const auto perChannel = [](const std::function<QList<QByteArray>(int)> &blocksOf) {
            QList<QByteArray> out;
            for (int c = 0; c < 5; ++c)
                out << blocksOf(c);
            return out;
        };
        QTest::newRow("float values in blocks of 10000")
            << perChannel([](int c) { return floatChannel(c, 30000, [c](int i) { return float(c + std::sin(i / (50.0 + c))); }); })
            << qint64(30000000);
        QTest::newRow("counts at 10 kHz: gaps, NaN counts, a block of gaps") << perChannel([](int c) {
            QList<QByteArray> out;
            for (int b = 0; b < 6; ++b)
                out << samples(c, int64_t(b) * 2000 * 100, 100, 1, countRun(b * 2000, 2000, 7 + c));
            out << samples(c, 12000 * 100, 100, 1, c == 0 ? counts(std::vector<int16_t>(500, 0x7FFF)) : counts({int16_t(0x8000), 5, int16_t(0x8000)}));
            return out;
        }) << qint64(1300000);
        QTest::newRow("count and float triplets") << perChannel([](int c) {
            QList<QByteArray> out;
            for (int b = 0; b < 4; ++b) {
                if (c % 2 == 0) {
                    out << samples(c, int64_t(b) * 3000 * 1000, 1000, 2, countRun(b * 9000, 9000, 11));
                } else {
                    std::vector<float> values;
                    for (int k = 0; k < 9000; ++k)
                        values.push_back(k % 13 == 0 ? NAN : float(std::cos((b * 9000 + k) / 900.0)));
                    out << samples(c, int64_t(b) * 3000 * 1000, 1000, 10, floats(values));
                }
            }
            return out;
        }) << qint64(12000000);
        // Past the dense start each column gets one sample or none.
        QTest::newRow("dense, then samples far apart") << perChannel([](int c) {
            return QList<QByteArray>{samples(c, 0, 1000, 1, countRun(c, 5000)),
                                     samples(c, 5000000, 500000, 1, countRun(5000, 40))};
        }) << qint64(25000000);
        // 16 ms per column of 620: samples fall on the columns' edges.
        QTest::newRow("column edges on samples")
            << perChannel([](int c) { return QList<QByteArray>{samples(c, 0, 1000, 1, countRun(3 * c, 9920))}; })
            << qint64(9920000);
        // Curves this long are thinned side by side, each on a thread of its own.
        QTest::newRow("long curves: 120000 counts each, gaps") << perChannel([](int c) {
            QList<QByteArray> out;
            for (int b = 0; b < 6; ++b)
                out << samples(c, int64_t(b) * 20000 * 250, 250, 1, countRun(b * 20000 + c, 20000, 101 + c));
            return out;
        }) << qint64(30000000);
        QTest::newRow("fewer points than two per column")
            << perChannel([](int c) { return QList<QByteArray>{samples(c, 0, 1000, 1, countRun(c, 300, 5))}; })
            << qint64(100000000);
        QTest::newRow("more than two per column, all in the first columns")
            << perChannel([](int c) { return QList<QByteArray>{samples(c, 0, 1000, 1, countRun(c, 2000))}; })
            << qint64(100000000);
        QTest::newRow("blocks of every size, interleaved, odd blocks among them") << [] {
            QList<QByteArray> out;
            int64_t at = -3000;
            for (int n : {1, 2, 1500, 1, 7, 3000, 1, 2500}) {
                for (int c = 0; c < 4; ++c)
                    out << samples(c, at * 1000, 1000, c == 3 ? 9 : 1, c == 3 ? floats(std::vector<float>(size_t(n), float(n))) : countRun(int(at), n, 3));
                at += n;
            }
            out << samples(0, 0, 1000, 5, countRun(0, 10))                      // unknown flags
                << samples(1, 0, 1000, 1, QByteArray())                        // empty
                << samples(2, 7000000, 0, 1, countRun(0, 5))                   // period 0
                << samples(3, 8000000, 1000, 9, floats({1, 2}) + QByteArray(3, 'x')) // bytes beyond the last value
                << samples(9, 0, 1000, 1, countRun(0, 100));                   // no record
            return out;
        }() << qint64(10000000);
    }
    void curvesFromBlocksEqualThoseOfThePoints()
    {
        QFETCH(QList<QByteArray>, sampleBlocks);
        QFETCH(qint64, durationUs);
        QList<QByteArray> blocks{version()};
        auto head = headerMap(1, nullptr);
        head->entries["duration"] = i(durationUs);
        blocks << header(head);
        for (int k = 0; k < 5; ++k)
            blocks << channel(k, channelMap(QStringLiteral("CH-%1").arg(k), 1, 0, 10));
        blocks << sampleBlocks;
        const QString folder = m_root->path("/data");
        QVERIFY(writeData(folder, "M", blocks));
        ShownViewer fromBlocks;
        ShownViewer fromPoints;
        QVERIFY(fromBlocks.show(folder, false));
        QVERIFY(fromPoints.show(folder, true));

        // The first difference, empty when there is none.
        const auto difference = [&](const QString &step) -> QString {
            for (int k = 0; k < MeasurementLoadDataList::kChartSeries; ++k) {
                if (!samePoints(fromBlocks.chart.at(k)->pointsVector(), fromPoints.chart.at(k)->pointsVector()))
                    return step + QStringLiteral(": curve %1").arg(k);
            }
            for (int c = 0; c < 6; ++c) {
                const double a = fromBlocks.viewer.valueAtCursor(c), b = fromPoints.viewer.valueAtCursor(c);
                if (!(a == b || (std::isnan(a) && std::isnan(b))))
                    return step + QStringLiteral(": value of channel %1: %2, not %3").arg(c).arg(a).arg(b);
            }
            if (fromBlocks.viewer.cursorMarker() != fromPoints.viewer.cursorMarker()
                || fromBlocks.viewer.cursorImageCoordinates() != fromPoints.viewer.cursorImageCoordinates())
                return step + QStringLiteral(": cursor");
            return QString();
        };
        const auto both = [&](const std::function<void(MeasurementLoadDataList &)> &step) {
            step(fromBlocks.viewer);
            step(fromPoints.viewer);
            QCoreApplication::processEvents();
        };
        QCOMPARE(difference("first frame"), QString());
        QVERIFY(fromBlocks.chart.at(0)->count() > 0);
        // Over the time axis and any point beyond it, one column per pixel of the plot.
        const double shift = -double(QDateTime::fromMSecsSinceEpoch(0).offsetFromUtc()) * 1000;
        for (int k = 0; k < MeasurementLoadDataList::kChartSeries; ++k) {
            const QVector<QPointF> points = fromPoints.viewer.points(k);
            const double xMin = points.isEmpty() ? 0 : std::min(0.0, points.first().x());
            const double axisEnd = double(MeasurementLoadDataList::timeAxisEndFor(qint64(durationUs / 1000)));
            const double xMax = points.isEmpty() ? 0 : std::max(axisEnd, points.last().x());
            QVERIFY2(samePoints(fromBlocks.chart.at(k)->pointsVector(), thinnedPlainly(points, xMin, xMax, int(kPlot.width()), shift)),
                     qPrintable(QString::number(k)));
        }

        // The cursor dragged across the plot, to its ends and beyond them.
        for (double x : {kPlot.left() - 50, kPlot.left() + 1, kPlot.left() + 123.4, kPlot.center().x() + 7,
                         kPlot.right() - 0.5, kPlot.right() + 80}) {
            both([x](MeasurementLoadDataList &v) {
                v.mousePress(v.cursorMarker().x() - kPlot.x(), 100);
                v.mouseChanged(x - kPlot.x(), 100, kPlot);
                v.mouseReleased();
                v.timeoutDoubleClick();
            });
            QCOMPARE(difference(QStringLiteral("cursor to %1").arg(x)), QString());
        }
        // Zoomed in twice, off the centre: finer curves.
        for (double scale : {3.0, 8.0}) {
            both([scale](MeasurementLoadDataList &v) {
                v.zoomIn(kPlot.x() + 150, kPlot.center().y(), scale, kPlot, true, false);
                v.zoomFinished(scale, kPlot, true, false);
            });
            QCOMPARE(difference(QStringLiteral("zoomed by %1").arg(scale)), QString());
        }
        both([](MeasurementLoadDataList &v) { v.setChartViewOffsetStart(1); });
        QCOMPARE(difference("offset 1"), QString());
        both([](MeasurementLoadDataList &v) { v.zoomReset(); });
        QCOMPARE(difference("zoom reset"), QString());

        // All of it without decoding a point; decoded, the points are the same.
        for (int c = 0; c < 5; ++c) {
            QVERIFY(fromBlocks.viewer.pointCount(c) == 0 || !fromBlocks.viewer.pointsDecoded(c));
            QCOMPARE(fromBlocks.viewer.pointCount(c), fromPoints.viewer.points(c).size());
            QVERIFY(samePoints(fromBlocks.viewer.points(c), fromPoints.viewer.points(c)));
            QVERIFY(fromBlocks.viewer.pointsDecoded(c));
        }
    }

    void stripModelRoles_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("textColor");
        QTest::newRow("dark blue") << 0 << "white";
        QTest::newRow("yellow") << 1 << "black";
        QTest::newRow("yellow in capitals") << 3 << "white";
        QTest::newRow("#0c4b83") << 4 << "white";
        QTest::newRow("#feff00") << 6 << "black";
    }
    void stripModelRoles()
    {
        QFETCH(int, row);
        QFETCH(QString, textColor);
        show(7, 5000);
        MeasurementLoadDataModel model;
        model.setList(m_viewer.get());
        QCOMPARE(model.rowCount(), 7);
        const QModelIndex index = model.index(row);
        QCOMPARE(model.data(index, MeasurementLoadDataModel::TextColorRole).toString(), textColor);
        QCOMPARE(model.data(index, MeasurementLoadDataModel::NameRole).toString(), QStringLiteral("CH-%1").arg(row));
        QCOMPARE(model.data(index, MeasurementLoadDataModel::ColorRole).toString(), QString::fromLatin1(kColours[row]));
        // Two places and the decimal mark of the language (",", none chosen yet); the cursor in
        // the middle sits on point 2500 of row + i / 1000.
        QCOMPARE(model.data(index, MeasurementLoadDataModel::ValueRole).toString(),
                 QString::number(row + 2.5, 'f', 2).replace('.', ','));
        QCOMPARE(model.data(index, MeasurementLoadDataModel::MinRangeRole).toString(), QStringLiteral("0,00"));
        QCOMPARE(model.data(index, MeasurementLoadDataModel::MaxRangeRole).toString(), QStringLiteral("10,00"));
        QCOMPARE(model.data(index, MeasurementLoadDataModel::UnitRole).toString(), QStringLiteral("bar"));
        QCOMPARE(model.data(index, MeasurementLoadDataModel::OpacityRole), QVariant(1));
        QCOMPARE(model.data(index, 999), QVariant(0));
        QVERIFY(!model.setData(index, QStringLiteral("x"), MeasurementLoadDataModel::NameRole));
        QCOMPARE(model.flags(index), Qt::ItemIsEditable);
        QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
    }

    void stripValueFormat_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("places");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("text");
        QTest::newRow("rounded") << 12.346 << 2 << "," << "12,35";
        QTest::newRow("rounded, English") << 12.346 << 2 << "." << "12.35";
        QTest::newRow("zero") << 0.0 << 2 << "," << "0,00";
        QTest::newRow("no places") << 7.6 << 0 << "," << "8";
        QTest::newRow("negative, English") << -0.5 << 1 << "." << "-0.5";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 2 << "," << "-";
    }
    void stripValueFormat()
    {
        QFETCH(double, value);
        QFETCH(int, places);
        QFETCH(QString, mark);
        QFETCH(QString, text);
        util::setDecimalMark(mark.at(0));
        const QString shown = MeasurementLoadDataModel::valueText(value, places);
        util::setDecimalMark(QLatin1Char(','));
        QCOMPARE(shown, text);
    }

    void stripFollowsCursorAndSelection()
    {
        show(3, 5000);
        MeasurementLoadDataModel model;
        model.setList(m_viewer.get());
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Whatever row the list names, every row is refreshed.
        emit m_viewer->postDataChanged(5);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 2);
        m_viewer->selectedElementInListView(1);
        QCOMPARE(model.data(model.index(1), MeasurementLoadDataModel::OpacityRole), QVariant(0.5));
        QCOMPARE(model.data(model.index(0), MeasurementLoadDataModel::OpacityRole), QVariant(1));
        // Dragging the cursor changes the values.
        const QString before = model.data(model.index(0), MeasurementLoadDataModel::ValueRole).toString();
        changed.clear();
        pressAt(m_viewer->cursorMarker().x());
        moveTo(kPlot.x() + 10);
        QVERIFY(changed.count() >= 1);
        QVERIFY(model.data(model.index(0), MeasurementLoadDataModel::ValueRole).toString() != before);
    }
};

QTEST_MAIN(TestMeasurementViewerChart)
#include "tst_measurementviewerchart.moc"
