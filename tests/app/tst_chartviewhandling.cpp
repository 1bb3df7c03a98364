// The live chart against real channels and the real chart component of the curve view: the
// rolling window, the compression of a recording, the drawing of values out of range, the point
// limits whatever the block rate, blocks from other threads, highlight and offset, and a
// recording shown again after the curve view was left.
#include "../channels/ChannelFixtures.h"
#include "app/ChartChannelBuffer.h"
#include "app/ChartViewHandling.h"
#include "channels/ChannelsManager.h"

#include <QApplication>
#include <QPen>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QRandomGenerator>
#include <QThread>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QValueAxis>
#include <QtCharts/QXYSeries>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using managers::ChannelsManager;
using namespace fixtures;
using QtCharts::QAbstractAxis;
using QtCharts::QXYSeries;

namespace {
// The chart clock at the start of nearly every test, 1000 s in µs. Being well above zero, it
// leaves room for block times before the start without wrapping the unsigned time.
constexpr int64_t kStartUs = 1'000'000'000;
}

// Each test gets its own sensor, channel list, chart and QML engine from init(). The feed helpers
// write blocks straight to the chart; results are read back either from the buffers with
// bufferPoints() or, after loadPlot(), from the series of the chart component.
class TestChartViewHandling : public QObject
{
    Q_OBJECT

    std::unique_ptr<SensorDevice> m_sensor;
    std::unique_ptr<ChannelsManager> m_list;
    std::unique_ptr<ChartViewHandling> m_chart;
    std::unique_ptr<QQmlEngine> m_engine;
    QObject *m_plot = nullptr;
    // The chart's clock reads this member, so time stands still during a test unless the test
    // assigns a new value.
    int64_t m_now = kStartUs;
    // In the order of the channel list, so an index here is also the buffer index of the chart. A
    // test that appends a channel to the list by hand has to append it here too before it can use
    // the feed helpers.
    QVector<AbstractChannel *> m_channels;

    // Names and colours start over with each call: a second addChannels(1) makes another INA-1.
    // The tests tell channels apart by index and uuid.
    void addChannels(int count)
    {
        static const char *colours[] = {"#2f5597", "#00b050", "#7030a0", "#ff0000", "#843d0a", "#385723"};
        for (int i = 0; i < count; ++i) {
            auto *c = makeChannel<ChannelAnalog>(m_sensor.get(), QStringLiteral("INA-%1").arg(i + 1), true, 0, 100);
            c->setColour(QString::fromLatin1(colours[i % 6]));
            m_list->appendChannel(c);
            m_channels.append(c);
        }
    }

    // Counts spaced interval µs, the first at t (µs of the chart clock).
    void feedCounts(int channel, uint64_t t, int interval, std::vector<int16_t> counts)
    {
        // With the range 0 to 100 that addChannels() sets, -20000 counts are 0, 0 counts are 50
        // and 20000 counts are 100. The vector ends with this call, which is enough because the
        // chart does not need the caller's memory afterwards.
        m_chart->writeDataToChartView(t, m_channels[channel]->uuid(), AbstractChannel::FORMAT_ANALOG,
                                      AbstractChannel::DATA_SINGLE_COUNTS, uint32_t(interval),
                                      counts.data(), counts.size());
    }
    void feedFloats(int channel, uint64_t t, int interval, std::vector<float> values)
    {
        m_chart->writeDataToChartView(t, m_channels[channel]->uuid(), AbstractChannel::FORMAT_CALCULATION,
                                      AbstractChannel::DATA_FLOAT, uint32_t(interval), values.data(),
                                      values.size());
    }
    // Seconds of one channel at 1 kHz in blocks of 100 counts, from the chart start on.
    void feedSeconds(int channel, uint64_t fromUs, double seconds, int16_t count = 0)
    {
        // Ten blocks a second, so 9.5 s give 95 blocks; anything below a tenth of a second is cut
        // off. Block b starts b * 100 ms after fromUs and its last sample lies 99 ms later, so the
        // blocks join without gap or overlap.
        const int blocks = int(seconds * 10);
        for (int b = 0; b < blocks; ++b)
            feedCounts(channel, fromUs + uint64_t(b) * 100000, 1000, std::vector<int16_t>(100, count));
    }

    void loadPlot()
    {
        QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/qml_src/ChannelsView/ChartPlot.qml")));
        // The component finds the chart through the context property set in init(). It has no
        // parent here, so the test owns it and cleanup() deletes it.
        m_plot = component.create();
        QVERIFY2(m_plot, qPrintable(component.errorString()));
    }
    // k counts the series of the plot, not the channels: with a view offset of 2, series 0 shows
    // channel 2. If the call fails or the series is of another type, the result is null.
    QXYSeries *series(int k) const
    {
        QtCharts::QAbstractSeries *s = nullptr;
        QMetaObject::invokeMethod(m_plot, "series", Q_RETURN_ARG(QtCharts::QAbstractSeries *, s), Q_ARG(int, k));
        return qobject_cast<QXYSeries *>(s);
    }
    // The series shows the buffer thinned to the plot's pixels: only points of the buffer, in
    // time order, at most two per pixel column, the lowest and highest value of every column
    // that spans a pixel row or more, and the line from the buffer's first point into its last
    // column.
    void verifyThinned(QXYSeries *s, const QVector<QPointF> &buffer)
    {
        // The buffer passed in has to hold at least one point, as its first and last are compared
        // below.
        QVERIFY(s);
        const QVector<QPointF> shown = s->pointsVector();
        const QRectF area = m_plot->property("plotArea").toRectF();
        QVERIFY(area.width() >= 100 && area.height() >= 100);
        // A part of a pixel counts as a whole column. As an example, a plot 800 pixels wide
        // showing 10000 ms has columns of 12.5 ms.
        const int columns = int(std::ceil(area.width()));
        auto *value = qobject_cast<QtCharts::QValueAxis *>(valueAxis(s));
        QVERIFY(value);
        // The height of one pixel in units of the value axis: an axis from -5 to 105 on 400 pixels
        // gives 0.275.
        const double row = (value->max() - value->min()) / area.height();
        // The axis limits count from the chart start, but the x of a point includes the base time,
        // so the base is added before the two are compared.
        const double left = double(m_chart->axisMinMs() + m_chart->baseTimeMs());
        const double width = double(m_chart->axisMaxMs() - m_chart->axisMinMs()) / columns;
        // floor() and not a cast, because the buffer may reach left of the axis: -0.3 has to fall
        // into column -1, while a cast would put it into column 0.
        auto columnOf = [&](const QPointF &p) { return qint64(std::floor((p.x() - left) / width)); };
        QCOMPARE(shown.first(), buffer.first());
        QCOMPARE(columnOf(shown.last()), columnOf(buffer.last()));
        QMap<qint64, QVector<double>> expected, got;
        for (const QPointF &p : buffer)
            expected[columnOf(p)].append(p.y());
        int from = 0;
        for (const QPointF &p : shown) {
            got[columnOf(p)].append(p.y());
            // The search goes on behind the last hit. A point shown out of order, or more often
            // than the buffer holds it, is therefore not found and gives -1.
            const int at = buffer.indexOf(p, from);
            QVERIFY2(at >= 0, "a point that is not in the buffer, or out of time order");
            from = at + 1;
        }
        for (auto it = got.cbegin(); it != got.cend(); ++it)
            QVERIFY(it->size() <= 2);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const double low = *std::min_element(it->begin(), it->end());
            const double high = *std::max_element(it->begin(), it->end());
            // Columns flatter than a pixel row may lose points, or have none at all, when a line
            // drawn across them looks the same.
            if (high - low < row)
                continue;
            // value() gives an empty list for a column without shown points, so a lost column
            // fails here as well.
            QVERIFY2(got.value(it.key()).contains(low) && got.value(it.key()).contains(high),
                     qPrintable(QStringLiteral("column %1").arg(it.key())));
        }
    }

    // A series has a horizontal time axis and a vertical value axis attached, in no order the
    // tests rely on, so the orientation decides.
    static QAbstractAxis *valueAxis(QXYSeries *s)
    {
        for (QAbstractAxis *a : s->attachedAxes()) {
            if (a->orientation() == Qt::Vertical)
                return a;
        }
        return nullptr;
    }

private slots:
    void init()
    {
        m_sensor = std::make_unique<SensorDevice>();
        m_list = std::make_unique<ChannelsManager>();
        m_chart = std::make_unique<ChartViewHandling>();
        m_chart->setChannelsManager(m_list.get());
        m_now = kStartUs;
        m_chart->setClock([this] { return m_now; });
        m_engine = std::make_unique<QQmlEngine>();
        // The context holds a bare pointer to the chart. That is why the chart is made before the
        // engine and, in cleanup(), released after it.
        m_engine->rootContext()->setContextProperty(QStringLiteral("chartViewHandling"), m_chart.get());
        // Index 0 has to be the first channel of the new list, so the pointers of the test before
        // are dropped.
        m_channels.clear();
    }
    void cleanup()
    {
        // The reverse of init(): the component goes before its engine, the engine before the
        // chart, and the chart before the list and sensor it works with. Members a test has
        // already released are null, and deleting or resetting them again does nothing.
        delete m_plot;
        m_plot = nullptr;
        m_engine.reset();
        m_chart.reset();
        m_list.reset();
        m_sensor.reset();
    }

    void rollingWindowMovesByFiveSeconds()
    {
        addChannels(1);
        m_chart->startChartView();
        QCOMPARE(m_chart->axisMinMs(), 0);
        QCOMPARE(m_chart->axisMaxMs(), 10000);
        QCOMPARE(m_chart->timeAxisFormat(), QString("m:ss"));
        // 100 blocks of 100 samples: the last point lies at 9999 ms, just inside the window, so
        // the axis has not moved yet.
        feedSeconds(0, kStartUs, 10);
        QCOMPARE(m_chart->bufferPoints(0).size(), 10000);
        QCOMPARE(m_chart->axisMaxMs(), 10000);
        // The next block reaches past the right end.
        feedCounts(0, kStartUs + 10'000'000, 1000, std::vector<int16_t>(100, 0));
        QCOMPARE(m_chart->axisMinMs(), 5000);
        QCOMPARE(m_chart->axisMaxMs(), 15000);
        const QVector<QPointF> points = m_chart->bufferPoints(0);
        // Of the points at 0 to 9999 ms, those from 5000 on stay, the one at exactly 5000
        // included; the new block adds 10000 to 10099.
        QCOMPARE(points.size(), 5000 + 100);
        const double base = double(m_chart->baseTimeMs());
        QCOMPARE(points.first().x() - base, 5000.0);
        QCOMPARE(points.last().x() - base, 10099.0);
    }

    void firstBlockBeforeTheStart()
    {
        addChannels(1);
        m_chart->startChartView();
        // Five samples before the start are left out; the sixth is the first point, at 0.
        feedCounts(0, kStartUs - 5000, 1000, {1, 2, 3, 4, 5, 20000, 0});
        const QVector<QPointF> points = m_chart->bufferPoints(0);
        QCOMPARE(points.size(), 2);
        QCOMPARE(points[0].x() - double(m_chart->baseTimeMs()), 0.0);
        QCOMPARE(points[0].y(), 100.0);
        // A later first block waits for its time.
        m_chart->stopChartView();
        m_chart->startChartView();
        // Points lie on whole milliseconds: 2500 µs after the start is drawn at 3, not at 2.5 or
        // 2.
        feedCounts(0, kStartUs + 2500, 1000, {0});
        QCOMPARE(m_chart->bufferPoints(0)[0].x() - double(m_chart->baseTimeMs()), 3.0);
    }

    void valuesAsDrawn_data()
    {
        // The column selects the path in the test: 6 sends the samples as floats of a calculated
        // channel, any other number is passed on as the data type of an analog block.
        QTest::addColumn<int>("format");
        QTest::addColumn<QVector<double>>("samples");
        QTest::addColumn<bool>("measuring");
        QTest::addColumn<QVector<double>>("drawn");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // Range 0..100: overflow at 110, underflow at -10.
        QTest::newRow("counts in range") << 0 << QVector<double>{-20000, 0, 20000} << false << QVector<double>{0, 50, 100};
        // On the scale of the row above, 22000 counts would be 105. A value out of range is drawn
        // at a fixed level instead, a tenth of the span beyond the end: 110 above and -10 below.
        QTest::newRow("count overflow") << 0 << QVector<double>{22000} << false << QVector<double>{110};
        QTest::newRow("count underflow") << 0 << QVector<double>{-22000} << false << QVector<double>{-10};
        QTest::newRow("no-value count after a high point") << 0 << QVector<double>{20000, 32767} << false << QVector<double>{100, 110};
        QTest::newRow("no-value count after a low point") << 0 << QVector<double>{-20000, -32768} << false << QVector<double>{0, -10};
        // Nothing was drawn before this count, so there is no side to take; the rolling chart
        // leaves it out and starts with the 0 counts, drawn at 50.
        QTest::newRow("no-value count first, rolling") << 0 << QVector<double>{32767, 0} << false << QVector<double>{50};
        // Of the six counts, the first of each group of three is used: index 0 is 0 counts, drawn
        // at 50, and index 3 is 20000 counts, drawn at 100.
        QTest::newRow("triplets draw their first element") << 1 << QVector<double>{0, -20000, 20000, 20000, 0, 0} << false << QVector<double>{50, 100};
        QTest::newRow("float NaN first, rolling") << 6 << QVector<double>{nan, 42} << false << QVector<double>{42};
        // Unlike the rolling chart, a recording does not skip a missing first value: it is drawn
        // at the overflow level.
        QTest::newRow("float NaN first, compression") << 6 << QVector<double>{nan} << true << QVector<double>{110};
        QTest::newRow("float infinities") << 6 << QVector<double>{inf, -inf} << false << QVector<double>{110, -10};
        QTest::newRow("other formats draw nothing") << 5 << QVector<double>{1, 2} << false << QVector<double>{};
    }
    void valuesAsDrawn()
    {
        QFETCH(int, format);
        QFETCH(QVector<double>, samples);
        QFETCH(bool, measuring);
        QFETCH(QVector<double>, drawn);
        addChannels(1);
        // startMeasurement() fills the buffer in compression mode, startChartView() in rolling
        // mode; the two treat a missing first value differently.
        if (measuring)
            m_chart->startMeasurement(QVariant());
        else
            m_chart->startChartView();
        const QUuid id = m_channels[0]->uuid();
        if (format == 6) {
            std::vector<float> v(samples.begin(), samples.end());
            m_chart->writeDataToChartView(kStartUs, id, AbstractChannel::FORMAT_CALCULATION,
                                          AbstractChannel::DATA_FLOAT, 1000, v.data(), v.size());
        } else {
            std::vector<int16_t> v;
            for (double s : samples)
                v.push_back(int16_t(s));
            m_chart->writeDataToChartView(kStartUs, id, AbstractChannel::FORMAT_ANALOG,
                                          AbstractChannel::channelDataType(format), 1000, v.data(), v.size());
        }
        QVector<double> ys;
        for (const QPointF &p : m_chart->bufferPoints(0)) {
            // Checked for each point, since neither NaN nor an infinity may get into a buffer
            // whatever the samples were.
            QVERIFY(std::isfinite(p.x()) && std::isfinite(p.y()));
            ys.append(p.y());
        }
        QCOMPARE(ys, drawn);
    }

    // However fast the blocks come and however long they are, no buffer passes its limit.
    void pointLimitWhateverTheRate_data()
    {
        QTest::addColumn<bool>("measuring");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("blockSamples");
        QTest::addColumn<int>("blocks");
        // 300 blocks of 1000 samples at 100 µs are 30 s and 300000 samples, three times the window
        // in time and thirty times the limit in points.
        QTest::newRow("rolling, 10 kHz") << false << 100 << 1000 << 300;
        // A single block of 65.5 s, more than six times as long as the window it has to fit into.
        QTest::newRow("rolling, one huge block") << false << 1000 << 65536 << 1;
        // With interval 0, all samples of all blocks carry the start time, so the limit has to
        // hold without any progress in time.
        QTest::newRow("rolling, no spacing") << false << 0 << 1000 << 30;
        QTest::newRow("compression, 10 kHz") << true << 100 << 1000 << 300;
        QTest::newRow("compression, huge blocks") << true << 1000 << 65536 << 4;
        QTest::newRow("compression, no spacing") << true << 0 << 1000 << 30;
    }
    void pointLimitWhateverTheRate()
    {
        QFETCH(bool, measuring);
        QFETCH(int, interval);
        QFETCH(int, blockSamples);
        QFETCH(int, blocks);
        addChannels(1);
        if (measuring)
            m_chart->startMeasurement(QVariant());
        else
            m_chart->startChartView();
        int most = 0;
        for (int b = 0; b < blocks; ++b) {
            // Even blocks are overflow counts, odd blocks hold the no-value count 32767, so both
            // special cases run through the limiting code.
            feedCounts(0, kStartUs + uint64_t(b) * blockSamples * interval, interval,
                       std::vector<int16_t>(size_t(blockSamples), int16_t(b % 2 ? 32767 : 22000)));
            // Looked at after every block: a buffer that passed the limit and was cut back later
            // would go unnoticed at the end.
            most = std::max(most, m_chart->bufferPoints(0).size());
        }
        QVERIFY2(most <= 10000, qPrintable(QString::number(most)));
        // A buffer that kept its limit by dropping everything would pass the check above, so some
        // points have to be left.
        QVERIFY(most > 0);
        for (const QPointF &p : m_chart->bufferPoints(0))
            QVERIFY(std::isfinite(p.y()));
        if (!measuring && interval == 100) {
            // The fast channel still spans the window, at one point per millisecond.
            const QVector<QPointF> points = m_chart->bufferPoints(0);
            // Ten samples fall into each millisecond here. If all of them were kept, 10000 points
            // would cover one second; a span of more than 5000 ms shows that they were reduced.
            QVERIFY(points.last().x() - points.first().x() > 5000);
        }
    }

    void compressionOfALongRecording()
    {
        addChannels(2);
        m_chart->startMeasurement(QVariant());
        QCOMPARE(m_chart->axisMaxMs(), 10000);
        // 30 s of both channels: the axis doubled twice, still minutes.
        for (int s = 0; s < 30; ++s) {
            for (int c = 0; c < 2; ++c)
                feedCounts(c, kStartUs + uint64_t(s) * 1'000'000, 1000, std::vector<int16_t>(1000, int16_t(s * 100)));
        }
        // The axis doubles when the recording reaches past its end: 10 s, 20 s, 40 s. Its start
        // stays at 0, unlike the rolling window.
        QCOMPARE(m_chart->axisMaxMs(), 40000);
        m_chart->requestForChartUpdate();
        QCOMPARE(m_chart->timeAxisFormat(), QString("m:ss"));
        // A shift of 2 means one point for 2^2 = 4 samples: 30000 samples at 1 kHz leave 7500
        // points.
        QCOMPARE(m_chart->bufferShift(0), 2u);
        QCOMPARE(m_chart->bufferPoints(0).size(), 7500);
        // On to 70 minutes: never more than 10000 points, and hours on the axis.
        int most = 0;
        for (int s = 30; s < 70 * 60; ++s) {
            for (int c = 0; c < 2; ++c)
                feedCounts(c, kStartUs + uint64_t(s) * 1'000'000, 1000, std::vector<int16_t>(1000, int16_t(s % 40000 - 20000)));
            // The size is taken each second because the buffer grows towards the limit before each
            // doubling and shrinks after it; the size at the end would miss the peaks.
            most = std::max(most, m_chart->bufferPoints(0).size());
        }
        QVERIFY(most <= 10000);
        m_chart->requestForChartUpdate();
        QCOMPARE(m_chart->timeAxisFormat(), QString("h:mm:ss"));
        // Doubling from 10000 ms, 2560000 is too short for 4200000 ms and 5120000 is the first
        // that covers it.
        QVERIFY(m_chart->axisMaxMs() >= 70 * 60 * 1000);
        const QVector<QPointF> points = m_chart->bufferPoints(0);
        const double base = double(m_chart->baseTimeMs());
        // Compression thins a recording but does not cut it: the first point stays at the start
        // and the last one lies within the final second.
        QCOMPARE(points.first().x() - base, 0.0);
        QVERIFY(points.last().x() - base > 70 * 60 * 1000 - 1000);
        // Strictly rising times: merging points must not leave two at the same time or swap any.
        for (int k = 1; k < points.size(); ++k)
            QVERIFY(points[k].x() > points[k - 1].x());
    }

    void timeAxisFormats_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("format");
        QTest::newRow("start") << qint64(10000) << "m:ss";
        // The rows stand one millisecond on either side of each change: 3600000 ms is one hour and
        // 82800000 ms is 23 hours, so the long format starts before a full day.
        QTest::newRow("last minute format") << qint64(3599999) << "m:ss";
        QTest::newRow("one hour") << qint64(3600000) << "h:mm:ss";
        QTest::newRow("23 hours") << qint64(82799999) << "h:mm:ss";
        QTest::newRow("longer") << qint64(82800000) << "hhh:mm:ss";
    }
    void timeAxisFormats()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, format);
        QCOMPARE(ChartViewHandling::timeAxisFormatFor(ms), format);
    }

    void openGLSwitch_data()
    {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<bool>("on");
        QTest::newRow("forced off") << QByteArray("0") << false;
        QTest::newRow("forced on") << QByteArray("1") << true;
        // These tests run offscreen: the software path.
        QTest::newRow("default offscreen") << QByteArray() << false;
    }
    void openGLSwitch()
    {
        QFETCH(QByteArray, setting);
        QFETCH(bool, on);
        // The environment belongs to the whole process, so the old value is put back below for the
        // charts of later tests.
        const QByteArray before = qgetenv("QOVII_CHART_OPENGL");
        qputenv("QOVII_CHART_OPENGL", setting);
        QCOMPARE(ChartViewHandling::openGLDefault(), on);
        // A chart of its own, because init() made m_chart before the variable was changed.
        ChartViewHandling chart;
        QCOMPARE(chart.useOpenGL(), on);
        qputenv("QOVII_CHART_OPENGL", before);
        // The chart component's series follow the switch.
        loadPlot();
        // Set after the component was loaded: the series have to follow a change at run time, not
        // just the value they started with.
        m_chart->setUseOpenGL(true);
        QVERIFY(series(0)->useOpenGL());
        m_chart->setUseOpenGL(false);
        QVERIFY(!series(3)->useOpenGL());
    }

    void blocksFromAnotherThreadAreHandedOver()
    {
        addChannels(1);
        m_chart->startChartView();
        // The worker writes through the same function as a block on the GUI thread; the chart
        // itself has to notice the foreign thread and pass the block on.
        QThread *worker = QThread::create([this] {
            std::vector<int16_t> counts(100, 20000);
            m_chart->writeDataToChartView(kStartUs, m_channels[0]->uuid(), AbstractChannel::FORMAT_ANALOG,
                                          AbstractChannel::DATA_SINGLE_COUNTS, 1000, counts.data(),
                                          counts.size());
            // The caller's memory is gone before the GUI thread places the block.
            std::fill(counts.begin(), counts.end(), int16_t(-20000));
        });
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        // The worker is done, but the GUI thread has not run its event loop since, so the block is
        // still waiting. QTRY_COMPARE runs the loop and lets it arrive.
        QCOMPARE(m_chart->bufferPoints(0).size(), 0);
        QTRY_COMPARE(m_chart->bufferPoints(0).size(), 100);
        // 20000 counts are drawn at 100. Had the chart kept a pointer to the worker's vector, the
        // -20000 written afterwards would show up as 0.
        for (const QPointF &p : m_chart->bufferPoints(0))
            QCOMPARE(p.y(), 100.0);
    }

    void channelsFeedTheChartWhileStarted()
    {
        auto *can = makeChannel<ChannelVelmor>(m_sensor.get(), QStringLiteral("CAN-1"));
        m_list->appendChannel(can);
        // The channel gives its blocks their own times. A start at 0 makes sure none of them lies
        // before the chart start, where samples are left out.
        m_now = 0;
        m_chart->startChartView();
        // The channel's own block processing reaches the buffer.
        fixtures::feedCounts(can, {100, 200, 300});
        fixtures::feedCounts(can, {100, 200, 300});
        QVERIFY(m_chart->bufferPoints(0).size() > 0);
        m_chart->stopChartView();
        // Without a measurement, stopping the view drops the buffers at once; compare the
        // recording that is shown again further down.
        QCOMPARE(m_chart->bufferCount(), 0);
        QVERIFY(!m_chart->isActive());
        // Detached: the chart can go and the channel goes on without it.
        m_engine.reset();
        m_chart.reset();
        fixtures::feedCounts(can, {100, 200, 300});
    }

    void seriesHighlightAndOffset()
    {
        addChannels(6);
        loadPlot();
        QVERIFY(series(0) && series(3));
        m_chart->startChartView();
        // Each channel gets its own level, so the checks can tell whose points a series shows:
        // channel 0 lies at 50, channel 2 with 2000 counts at 55.
        for (int c = 0; c < 6; ++c)
            feedCounts(c, kStartUs, 1000, std::vector<int16_t>(10, int16_t(c * 1000)));
        m_chart->requestForChartUpdate();
        verifyThinned(series(0), m_chart->bufferPoints(0));
        // Channel 0 is selected from the start. The selected channel has the wide pen and is the
        // one whose value axis is visible.
        QCOMPARE(series(0)->pen().width(), 9);
        QCOMPARE(series(1)->pen().width(), 3);
        QCOMPARE(series(1)->color(), QColor("#00b050"));
        QVERIFY(valueAxis(series(0))->isVisible());
        QVERIFY(!valueAxis(series(1))->isVisible());
        // 5 % of the full scale on both ends.
        auto *axis0 = valueAxis(series(0));
        // The range 0 to 100 with 5 on each side. The levels for values out of range, -10 and 110,
        // lie outside the axis.
        QCOMPARE(axis0->property("min").toDouble(), -5.0);
        QCOMPARE(axis0->property("max").toDouble(), 105.0);
        QCOMPARE(m_chart->unitOfSelectedChannel(), m_channels[0]->unitName());

        QSignalSpy selected(m_chart.get(), &ChartViewHandling::channelSelectedChanged);
        m_chart->setChannelSelected(2);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(series(0)->pen().width(), 3);
        QCOMPARE(series(2)->pen().width(), 9);
        QVERIFY(valueAxis(series(2))->isVisible());
        QVERIFY(!valueAxis(series(0))->isVisible());

        // Scrolled to channel 2: it is series 0 now, highlighted, with its own points.
        QSignalSpy offset(m_chart.get(), &ChartViewHandling::chartViewOffsetStartChanged);
        // The offset is the channel shown by series 0; series 3 then shows channel 5, the last of
        // the six. No refresh is requested: changing the offset alone has to renew colours, pens
        // and points.
        m_chart->setChartViewOffsetStart(2);
        QCOMPARE(offset.count(), 1);
        // The selection is kept as a channel index, so scrolling does not change it, although the
        // highlight moves from series 2 to series 0.
        QCOMPARE(m_chart->channelSelected(), 2);
        QCOMPARE(series(0)->pen().width(), 9);
        QCOMPARE(series(0)->color(), QColor("#7030a0"));
        QCOMPARE(series(0)->at(0).y(), m_chart->bufferPoints(2).at(0).y());
        QCOMPARE(series(3)->color(), QColor("#385723"));
        // The time axis reads the elapsed time from 0:00.
        QtCharts::QDateTimeAxis *time = nullptr;
        for (QAbstractAxis *a : series(0)->attachedAxes())
            time = time ? time : qobject_cast<QtCharts::QDateTimeAxis *>(a);
        QVERIFY(time);
        QCOMPARE(time->format(), QString("m:ss"));
        // The axis holds real points in time, and the base time is chosen so that the chart start
        // reads as midnight in local time. Read as UTC, the labels would be off by the zone's
        // offset.
        QCOMPARE(time->min().toLocalTime().toString("h:mm:ss"), QString("0:00:00"));
        QCOMPARE(time->max().toLocalTime().toString("h:mm:ss"), QString("0:00:10"));
    }

    void chartMadeAfterTheStart()
    {
        addChannels(2);
        m_chart->startChartView();
        // Only channel 1 gets points. Series 0 still has to show its colour, wide pen and value
        // axis although its buffer is empty, and no refresh is requested after loading.
        feedCounts(1, kStartUs, 1000, std::vector<int16_t>(50, 0));
        loadPlot();
        QCOMPARE(series(0)->color(), QColor("#2f5597"));
        QCOMPARE(series(0)->pen().width(), 9);
        verifyThinned(series(1), m_chart->bufferPoints(1));
        QVERIFY(valueAxis(series(0))->isVisible());
    }

    // A volume widens its range while it integrates: points and axis follow the channel's range.
    void volumeRangeFollowsTheChannel()
    {
        // The next free index of the sensor: the configuration is stored there first, then the
        // channel is created from it.
        const int index = m_sensor->channelCount();
        m_sensor->setChannelConfig(index, channelConfig(QStringLiteral("volume"), 0, 100));
        AbstractChannel *volume = m_sensor->createChannelCalculation(index);
        volume->setName(QStringLiteral("CALC-1"));
        volume->setColour(QStringLiteral("#ff0000"));
        volume->setIoEnabled(true);
        m_list->appendChannel(volume);
        m_channels.append(volume);
        QCOMPARE(volume->quantity(), 9);
        loadPlot();
        m_chart->startChartView();
        feedFloats(0, kStartUs, 1000, {50});
        // The range changes between two blocks of a running chart. 150 would have been an overflow
        // before and is an ordinary value now.
        volume->setRangeMax(200);
        feedFloats(0, kStartUs + 1000, 1000, {150, std::numeric_limits<float>::infinity()});
        const QVector<QPointF> points = m_chart->bufferPoints(0);
        QCOMPARE(points.size(), 3);
        // Overflow now lies 10 % of the new span above the new end.
        QCOMPARE(points[2].y(), 220.0);
        m_chart->requestForChartUpdate();
        // The value axis follows at the refresh: with a full scale of 200 it ends at 210, again 5
        // % beyond the range.
        QCOMPARE(valueAxis(series(0))->property("max").toDouble(), 200.0 + volume->fullScale() * 0.05);
    }

    void recordingShownAgainAfterLeavingTheCurveView()
    {
        addChannels(2);
        loadPlot();
        m_chart->startChartView();
        m_chart->startMeasurement(QVariant());
        QVERIFY(m_chart->isMeasuring());
        feedSeconds(0, kStartUs, 20, 5000);
        // Leaving the curve view: the chart component goes, the buffers keep filling.
        m_chart->stopChartView();
        delete m_plot;
        m_plot = nullptr;
        QCOMPARE(m_chart->bufferCount(), 2);
        // Goes on exactly where the first 20 s ended, at another level: 5000 counts are 62.5,
        // 10000 counts are 75. Both halves have to be there when the view comes back.
        feedSeconds(0, kStartUs + 20'000'000, 20, 10000);
        const QVector<QPointF> recorded = m_chart->bufferPoints(0);
        QVERIFY(recorded.size() > 1000);
        // Back in the curve view: the whole recording from its start.
        loadPlot();
        // Called during the measurement, this must neither empty the buffers nor start a new time
        // base; it hands the existing points to the new component without a separate refresh.
        m_chart->startChartView();
        verifyThinned(series(0), recorded);
        // The last of the 40 s lies at 39999 ms, so the axis has doubled twice and not a third
        // time.
        QCOMPARE(m_chart->axisMaxMs(), 40000);
        // The end of the measurement empties the chart.
        m_chart->stopMeasurement();
        QCOMPARE(m_chart->bufferCount(), 0);
        QCOMPARE(series(0)->count(), 0);
    }

    void columnExtremes_data()
    {
        QTest::addColumn<QVector<QPointF>>("points");
        QTest::addColumn<QVector<QPointF>>("kept");
        // Columns 10 wide from 0.
        QTest::newRow("short lines stay") << QVector<QPointF>{{1, 5}, {2, 9}} << QVector<QPointF>{{1, 5}, {2, 9}};
        // One column from 0 to 10: its highest point is 90 at x 2 and its lowest 0 at x 5. They
        // are kept in order of time, not of value, and the first point is given up.
        QTest::newRow("a spike survives") << QVector<QPointF>{{0, 1}, {1, 2}, {2, 90}, {3, 2}, {4, 1}, {5, 0}, {6, 1}}
                                         << QVector<QPointF>{{2, 90}, {5, 0}};
        QTest::newRow("a dip before the peak keeps time order") << QVector<QPointF>{{0, 5}, {1, -3}, {2, 5}, {3, 7}, {4, 6}}
                                                                << QVector<QPointF>{{1, -3}, {3, 7}};
        // Lowest and highest are equal in column 10 to 20, so its first and last points are kept
        // and the line covers the whole column; x 20 belongs to the next one.
        QTest::newRow("a flat column spans it") << QVector<QPointF>{{10, 4}, {12, 4}, {19, 4}, {20, 4}}
                                               << QVector<QPointF>{{10, 4}, {19, 4}, {20, 4}};
        // The columns go on to the left of 0: -15, -14 and -13 share the column from -20 to -10,
        // which keeps its lowest and highest, while -1 and 0 each stand in a column of their own.
        QTest::newRow("left of the axis") << QVector<QPointF>{{-15, 1}, {-14, 3}, {-13, 2}, {-1, 8}, {0, 9}}
                                         << QVector<QPointF>{{-15, 1}, {-14, 3}, {-1, 8}, {0, 9}};
        QTest::newRow("one column per point") << QVector<QPointF>{{5, 1}, {15, 2}, {25, 3}}
                                             << QVector<QPointF>{{5, 1}, {15, 2}, {25, 3}};
        // Rows 1 high from here on.
        QTest::newRow("rows: within a row, one point") << QVector<QPointF>{{0, 5.1}, {1, 5.9}, {2, 5.3}, {10, 9}, {11, 2}}
                                                     << QVector<QPointF>{{0, 5.1}, {10, 9}, {11, 2}};
        QTest::newRow("rows: a flat stretch keeps its ends") << QVector<QPointF>{{0, 5}, {10, 5.2}, {20, 5.1}, {30, 5.3}, {40, 8}}
                                                           << QVector<QPointF>{{0, 5}, {30, 5.3}, {40, 8}};
        // The column from 10 on spans just 0.2 and would need one point, but the last point of all
        // is kept so that the line reaches the newest value.
        QTest::newRow("rows: the newest point ends the line") << QVector<QPointF>{{0, 1}, {10, 4}, {11, 4.2}, {12, 4.1}}
                                                            << QVector<QPointF>{{0, 1}, {10, 4}, {12, 4.1}};
        QTest::newRow("rows: a spike in a flat stretch") << QVector<QPointF>{{0, 5}, {10, 5}, {13, 9}, {20, 5}, {30, 5}}
                                                       << QVector<QPointF>{{0, 5}, {10, 5}, {13, 9}, {20, 5}, {30, 5}};
        QTest::newRow("rows: a straight slope keeps its ends") << QVector<QPointF>{{0, 0}, {10, 0.5}, {20, 1}, {30, 1.5}, {40, 2}}
                                                             << QVector<QPointF>{{0, 0}, {40, 2}};
        // The line from 0,0 to 40,2 passes x 10 at 0.5 and x 30 at 1.5. The points there are 0.1
        // off, within the quarter row allowed.
        QTest::newRow("rows: a slope within a quarter row of its line") << QVector<QPointF>{{0, 0}, {10, 0.6}, {20, 1}, {30, 1.4}, {40, 2}}
                                                                      << QVector<QPointF>{{0, 0}, {40, 2}};
        // A line from 0,0 to 40,3 would pass x 20 at 1.5, half a row from the point at 1, so the
        // bend stays. From there to the end the point at x 30 lies exactly on the line.
        QTest::newRow("rows: a bend of more than a quarter row stays") << QVector<QPointF>{{0, 0}, {10, 0.5}, {20, 1}, {30, 2}, {40, 3}}
                                                                     << QVector<QPointF>{{0, 0}, {20, 1}, {40, 3}};
        // To 20,2 the line passes x 10 at 1.0, only 0.2 from the point. Extended to 30,3.3 it
        // would pass there at 1.1, which is 0.3 off, so 20,2 is kept. All skipped points have to
        // be checked again for each longer line, not just the latest.
        QTest::newRow("rows: a slope's line stays near every point it left out") << QVector<QPointF>{{0, 0}, {10, 0.8}, {20, 2}, {30, 3.3}}
                                                                               << QVector<QPointF>{{0, 0}, {20, 2}, {30, 3.3}};
        // All five points lie on one line, but the first two columns each span 1.5, more than a
        // row. Joining columns into a slope is for columns flatter than a row.
        QTest::newRow("rows: a steep slope keeps every column's ends") << QVector<QPointF>{{0, 0}, {5, 1.5}, {10, 3}, {15, 4.5}, {20, 6}}
                                                                     << QVector<QPointF>{{0, 0}, {5, 1.5}, {10, 3}, {15, 4.5}, {20, 6}};
    }
    void columnExtremes()
    {
        QFETCH(QVector<QPointF>, points);
        QFETCH(QVector<QPointF>, kept);
        // The row height comes from the name of the data row: a new case for rows of height 1 has
        // to start with "rows:", or it runs with 0, which turns off the reduction by rows.
        const double row = QByteArray(QTest::currentDataTag()).startsWith("rows:") ? 1.0 : 0.0;
        QCOMPARE(ChartChannelBuffer::columnExtremes(points, 0.0, 10.0, row), kept);
    }

    // Thinning on from where the last one left off gives what thinning the whole buffer gives,
    // however the appended points fall: into the last column, past it, onto a flat stretch.
    void columnExtremesGoOnWhereTheyLeftOff_data()
    {
        QTest::addColumn<double>("row");
        QTest::addColumn<double>("step");
        QTest::newRow("columns only") << 0.0 << 1.0;
        QTest::newRow("rows") << 1.0 << 1.0;
        // With points 7 apart, a column 10 wide holds one or two of them, so nearly each appended
        // point opens a new column.
        QTest::newRow("rows, sparse points") << 1.0 << 7.0;
    }
    void columnExtremesGoOnWhereTheyLeftOff()
    {
        QFETCH(double, row);
        QFETCH(double, step);
        // A fixed seed, so that a failure comes back with the same points in the next run.
        QRandomGenerator random(58);
        QVector<QPointF> points;
        // Carries the state from one call to the next. That works because points are only appended
        // and the origin, column width and row height stay the same through the loop.
        ChartChannelBuffer::Resume resume;
        // Starts left of the axis origin, so the negative columns are covered too.
        double x = -25.0;
        double y = 0.0;
        for (int chunk = 0; chunk < 400; ++chunk) {
            const int count = int(random.bounded(1, 40));
            for (int c = 0; c < count; ++c) {
                // Flat stretches, slopes, noise and spikes.
                const quint32 kind = random.bounded(10);
                // Four in ten steps stay within 0.2, four in ten within 1.5, and the rest jump by
                // 20 up or down. With a row of 1 this mixes columns below and above the row
                // height.
                if (kind < 4)
                    y += random.bounded(0.4) - 0.2;
                else if (kind < 8)
                    y += random.bounded(3.0) - 1.5;
                else if (kind == 8)
                    y += 20.0;
                else
                    y -= 20.0;
                points.append({x, y});
                x += step;
            }
            // The reference: thinned from the first point on, without the carried state.
            const QVector<QPointF> whole = ChartChannelBuffer::columnExtremes(points, 0.0, 10.0, row);
            QCOMPARE(ChartChannelBuffer::columnExtremes(points, 0.0, 10.0, row, &resume), whole);
        }
    }

    // A refresh hands each changed series its points in one call and leaves unchanged ones
    // alone; a rolling window of a fast channel stays within two points per pixel column.
    void refreshReplacesOnlyWhatChanged()
    {
        addChannels(2);
        loadPlot();
        m_chart->startChartView();
        // The spies are made after the chart was started, so whatever the start itself hands over
        // is not counted.
        QSignalSpy replaced0(series(0), &QXYSeries::pointsReplaced);
        QSignalSpy replaced1(series(1), &QXYSeries::pointsReplaced);
        QSignalSpy added0(series(0), &QXYSeries::pointAdded);
        // Ends at 9499 ms, which leaves room for one more block before the window moves.
        feedSeconds(0, kStartUs, 9.5, 5000);
        for (int b = 0; b < 95; ++b)
            feedCounts(1, kStartUs + uint64_t(b) * 100000, 1000, std::vector<int16_t>(100, int16_t((b % 7) * 3000)));
        m_chart->requestForChartUpdate();
        QCOMPARE(replaced0.count(), 1);
        QCOMPARE(replaced1.count(), 1);
        // The points come in one replacement; a series filled point by point would have raised
        // this signal for each.
        QCOMPARE(added0.count(), 0);
        verifyThinned(series(0), m_chart->bufferPoints(0));
        verifyThinned(series(1), m_chart->bufferPoints(1));
        // Nothing new: nothing handed over.
        m_chart->requestForChartUpdate();
        QCOMPARE(replaced0.count(), 1);
        QCOMPARE(replaced1.count(), 1);
        // A block of one channel: only its series.
        feedCounts(1, kStartUs + 9'500'000, 1000, std::vector<int16_t>(100, 20000));
        m_chart->requestForChartUpdate();
        QCOMPARE(replaced0.count(), 1);
        QCOMPARE(replaced1.count(), 2);
        verifyThinned(series(1), m_chart->bufferPoints(1));
        // The window moves on: both series follow the new columns (the other one is handed new
        // points only when its columns fall differently).
        feedSeconds(0, kStartUs + 9'500'000, 1, 5000);
        QCOMPARE(m_chart->axisMinMs(), 5000);
        m_chart->requestForChartUpdate();
        QCOMPARE(replaced0.count(), 2);
        verifyThinned(series(0), m_chart->bufferPoints(0));
        verifyThinned(series(1), m_chart->bufferPoints(1));
    }

    // A channel that moves steadily is handed as a line between the ends of its slope, not as a
    // point per pixel column.
    void aSlopeIsHandedByItsEnds()
    {
        addChannels(1);
        loadPlot();
        m_chart->startChartView();
        for (int b = 0; b < 95; ++b) {
            std::vector<int16_t> counts(100);
            for (int k = 0; k < 100; ++k)
                counts[size_t(k)] = int16_t(-20000 + 4 * (b * 100 + k));
            feedCounts(0, kStartUs + uint64_t(b) * 100000, 1000, counts);
        }
        m_chart->requestForChartUpdate();
        verifyThinned(series(0), m_chart->bufferPoints(0));
        const int shown = series(0)->count();
        // The two ends are needed; one further point is allowed for where the columns and the end
        // of the line do not quite meet.
        QVERIFY2(shown <= 3, qPrintable(QStringLiteral("%1 points for a straight slope").arg(shown)));
    }

    void newChannelRestartsAStartedChart()
    {
        addChannels(1);
        // Before the start a new channel changes nothing: buffers are made when the chart starts.
        m_chart->newChannelAdded(QUuid());
        QCOMPARE(m_chart->bufferCount(), 0);
        m_chart->startChartView();
        // The channel has to be in the list before the chart is told, as the restart makes one
        // buffer for each channel it finds there.
        addChannels(1);
        m_chart->newChannelAdded(m_channels[1]->uuid());
        QCOMPARE(m_chart->bufferCount(), 2);
        // A block for a channel without a buffer is ignored.
        std::vector<int16_t> counts(10, 0);
        m_chart->writeDataToChartView(kStartUs, QUuid::createUuid(), AbstractChannel::FORMAT_ANALOG,
                                      AbstractChannel::DATA_SINGLE_COUNTS, 1000, counts.data(), counts.size());
        // The block with the unknown uuid must not end up in another channel's buffer either.
        QCOMPARE(m_chart->bufferPoints(0).size(), 0);
    }
};

// Qt Charts needs a QApplication, which this macro creates when Qt Widgets is part of the build.
QTEST_MAIN(TestChartViewHandling)
#include "tst_chartviewhandling.moc"
