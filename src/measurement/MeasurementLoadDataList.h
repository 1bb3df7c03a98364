#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include "Util/Common/Growth.h"
#include "measurement/LoadedChannel.h"
#include "measurement/MeasurementBlockReader.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVector>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace QtCharts {
class QAbstractAxis;
class QDateTimeAxis;
class QXYSeries;
}

// The viewer of stored measurements ("measurementLoadDataList"). The data half (this file and
// MeasurementLoadDataList.cpp) reads a measurement's data file into one channel record per
// channel and keeps its sample blocks as read; the chart half (MeasurementLoadDataListChart.cpp)
// shows them in the curve view's chart. The chart's curves are thinned straight from the kept
// blocks and the cursor reads single points from them, so that a long recording is shown
// without first turning every sample into a point; the list of points of a channel is decoded
// when it is asked for (points, pointTable, channelValues).
//
// GUI thread. loadMeasurementDataFromFile reads in slices of a few milliseconds from the event
// loop, so a long file never freezes the screen; loadProgress follows it. loadDataFromFile
// reads the whole file at once.
class MeasurementLoadDataList : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int channelSelectedCurve READ channelSelectedCurve WRITE setChannelSelectedCurve NOTIFY channelSelectedCurveChanged)
    Q_PROPERTY(int chartViewOffsetStart READ chartViewOffsetStart WRITE setChartViewOffsetStart NOTIFY chartViewOffsetStartChanged)
    Q_PROPERTY(QString unitOfCurrentSelectedChannel READ unitOfCurrentSelectedChannel NOTIFY unitOfCurrentSelectedChannelChanged)
    Q_PROPERTY(bool measurementIsLoading READ measurementIsLoading WRITE setMeasurementIsLoading NOTIFY measurementIsLoadingChanged)
    // 0 to 100 while a load started by loadMeasurementDataFromFile runs.
    Q_PROPERTY(int loadProgress READ loadProgress NOTIFY loadProgressChanged)
    // Chart half: where the cursor's touch icon is drawn, in chart pixels.
    Q_PROPERTY(QPointF cursorImageCoordinates READ cursorImageCoordinates NOTIFY cursorImageCoordinatesChanged)
    // The time axis's ticks as the screen draws them, in chart pixels: per tick its grid line's
    // x, its label and the label's left edge (label "" where a neighbour's label leaves no room).
    Q_PROPERTY(QVariantList timeTicks READ timeTicks NOTIFY timeTicksChanged)

public:
    explicit MeasurementLoadDataList(QObject *parent = nullptr);
    ~MeasurementLoadDataList() override;

    // A copy of the channel table (the records share their unit objects).
    LoadedChannelTable channelRecords() const { return m_channels; }
    // Chart points per channel index: x in ms from the start, y in display units. The sample
    // blocks are kept as read and decoded into points when these ask for them.
    const QMap<int, QVector<QPointF>> &pointTable() const;
    QVector<QPointF> points(int channelIndex) const;
    int64_t duration() const { return m_duration; }
    int32_t methodType() const { return m_methodType; }
    const std::string &startText() const { return m_startText; }

    // A channel's number of points and its point i (0 <= i < that number), without decoding
    // the channel's other points.
    int pointCount(int channelIndex) const;
    QPointF pointAt(int channelIndex, int i) const;
    // The channel's point nearest to the time x (ms, as the points' x), found by time: gaps
    // before or between its values do not move it. -1 without points.
    int pointIndexNear(int channelIndex, double x) const;
    // Whether the channel's points are all decoded (for the tests and the benchmark).
    bool pointsDecoded(int channelIndex) const { return m_stored.count(channelIndex) == 0; }
    // Work per slice of an asynchronous load in ms; each slice reads at least one block, so
    // 0 reads one block per slice (for the tests).
    void setSliceMs(int ms) { m_sliceMs = ms; }
    // What the chart shows of a channel's points over [xMin, xMax] in that many pixel columns,
    // x moved by xShift (see decimatedPoints), read from its sample blocks in one pass.
    QVector<QPointF> shownPoints(int channelIndex, double xMin, double xMax, int columns, double xShift) const;

    // Decodes one sample block into the points of channelIndex (which must have a record):
    // flags 1 int16 values, 2 int16 triplets, 9 float values, 10 float triplets, little-endian;
    // gap values add no point. Other flags add nothing.
    void appendSamples(int channelIndex, int64_t timeOffset, uint32_t period, const uint8_t *data,
                       size_t size, uint8_t flags);

    int channelSelectedCurve() const { return m_channelSelectedCurve; }
    void setChannelSelectedCurve(int index);
    int chartViewOffsetStart() const { return m_chartViewOffsetStart; }
    void setChartViewOffsetStart(int index);
    QString unitOfCurrentSelectedChannel() const;
    bool measurementIsLoading() const { return m_measurementIsLoading; }
    void setMeasurementIsLoading(bool status);
    int loadProgress() const { return m_loadProgress; }

    // The channel indexes in order, and the values (y) and times (x, ms since the start) of one
    // channel's points, for QML.
    Q_INVOKABLE QVariantList channelIndexes() const;
    Q_INVOKABLE QVariantList channelValues(int channelIndex) const;
    Q_INVOKABLE QVariantList channelTimes(int channelIndex) const;

signals:
    void preItemAppend();
    void postItemAppend();
    void preItemRemoved(int index);
    void postItemRemoved();
    void postDataChanged(int index);
    void channelSelectedCurveChanged();
    void chartViewOffsetStartChanged();
    void unitOfCurrentSelectedChannelChanged();
    void measurementsDataLoadedFinsihed();
    void measurementCorupted();
    // The measurement asked for is no longer where it was listed (moved to the stick, deleted by
    // a peer): the screen that asked goes back to its list.
    void measurementGone();
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void measurementIsLoadingChanged();
    void cursorImageCoordinatesChanged();
    void timeTicksChanged();
    void measurementIsLoadingSignal(bool status);
    void loadProgressChanged();

public slots:
    // Reads the measurement name in the folder of absolutePath in slices; announces the load,
    // then emits measurementsDataLoadedFinsihed() or measurementCorupted(), or
    // measurementGone() when its data file is not there. A load still running is abandoned.
    // measurementIsLoading is set from the start until one of these signals.
    void loadMeasurementDataFromFile(QString absolutePath, QString name);
    // Tells the user that the measurement asked for left its list and emits measurementGone().
    void reportMeasurementGone();
    // Empties the tables and the chart's series; abandons a running load.
    void clearItems();
    void selectedElementInListView(int index);
    int getSelectedElementInListView() const { return m_selectedListElement; }
    // Reads the whole measurement now; true when every block was read.
    bool loadDataFromFile(QString absolutePath, QString name);

protected:
    // The QML ChartView (set by the chart half); clearItems empties its series 0 to 3.
    QPointer<QObject> m_chartView;

private:
    enum class Step { Running, Done, Failed };

    // Opens the files and resets what a load resets; false when they cannot be read.
    bool beginLoad(const QString &absolutePath, const QString &name);
    // Works through blocks until the time budget (ms, < 0: no limit) is used up, at least one.
    Step continueLoad(int budgetMs);
    void runSlice();
    void finishAsyncLoad(bool ok);
    // Stops a load started by loadMeasurementDataFromFile; nothing is loading after it.
    void abandonLoad();
    void setLoadProgress(int percent);
    // What a sample block of size bytes holding that many points changes of its channel's record.
    static void noteBlock(LoadedChannel &r, int64_t timeOffset, uint32_t period, size_t size, uint8_t flags,
                          uint64_t points);
    // Keeps a sample block of a channel with record for decoding when its points are asked for.
    void storeSamples(const measurementblocks::SampleBlock &samples);
    // Decodes the kept blocks of a channel (of all channels) into its points.
    void decodeStored(int channelIndex) const;
    void decodeAllStored() const;

    // A sample block as read, its samples in m_sampleBytes; of triplets only their first values
    // (flags say single values then).
    struct StoredBlock
    {
        int64_t timeOffset = 0;
        uint32_t period = 0;
        uint8_t flags = 0;
        bool fractional = false; // x keeps fractions of a millisecond (single counts)
        size_t offset = 0;
        size_t size = 0;
        uint64_t firstPoint = 0; // points of the channel's kept blocks before this one
        uint64_t walked = 0;     // values or triplets, gaps included
        bool gapless = false;    // every value is a point
    };
    // A channel's blocks not decoded yet; their points follow those in m_points.
    struct StoredChannel
    {
        std::vector<StoredBlock> blocks;
        uint64_t points = 0;
    };
    // The first point of the channel at or after the time x (ms); the point count when none is.
    int firstPointFrom(int channelIndex, double x) const;
    // The x of a kept block's value or triplet n.
    double storedX(const StoredBlock &b, uint64_t n) const;

    LoadedChannelTable m_channels;
    // Filled from m_stored on first use.
    mutable QMap<int, QVector<QPointF>> m_points;
    mutable std::map<int, StoredChannel> m_stored;
    // Grows without zeroing the bytes that the samples then overwrite.
    std::vector<uint8_t, util::UninitialisedAllocator<uint8_t>> m_sampleBytes;
    int64_t m_duration = 0;
    int32_t m_methodType = 0;
    int32_t m_channelSelectedCurve = 0;
    int32_t m_chartViewOffsetStart = 0;
    std::string m_startText;
    int64_t m_startTimeMs = 0;
    QString m_path;
    QString m_name;
    int32_t m_selectedListElement = -1;
    bool m_measurementIsLoading = false;
    int m_loadProgress = 0;

    std::unique_ptr<MeasurementBlockReader> m_reader;
    QTimer m_sliceTimer;
    // Well inside one frame.
    int m_sliceMs = 8;
    // ---- chart half (MeasurementLoadDataListChart.cpp) ----------------------------------------
public:
    static constexpr int kChartSeries = 4;
    static constexpr int kDoubleTapMs = 300;
    // Plot width of the curve view's chart before it is laid out.
    static constexpr double kUnzoomedWidth = 711.0;

    QPointF cursorImageCoordinates() const { return m_cursorImageCoordinates; }
    QVariantList timeTicks() const { return m_timeTicks; }
    // State for the tests and the benchmark: the visible window in unzoomed plot pixels, the
    // accumulated zoom and the cursor marker.
    QRectF zoomWindow() const { return QRectF(m_originX, m_originY, m_windowWidth, m_windowHeight); }
    double zoomFactor() const { return m_zoomFactor; }
    QPointF cursorMarker() const { return QPointF(m_cursorMarkerX, m_cursorMarkerY); }
    // A press now would be the second of a double tap's (the window after the first is open).
    bool doubleTapWindowOpen() const { return m_doubleTapTimer.isActive(); }
    // The value of that channel's point at the cursor's time; NaN where the channel has no
    // point within a sampling period of it.
    Q_INVOKABLE double valueAtCursor(int channel) const;

    // The time-axis label format for a recording of that many milliseconds.
    static QString timeAxisFormatForSpan(qint64 spanMs);
    // The whole recording's axis ends at its span rounded up to a whole number of the step
    // (1, 2, 5, 10, 15, 20, 30 s, ...; below 2 s 1, 2, 5 ... ms) that puts at most
    // kTimeAxisTicks ticks on it.
    static qint64 timeAxisStepFor(qint64 spanMs);
    static qint64 timeAxisEndFor(qint64 spanMs);
    // The time axis's ticks where the chart shows shownMs from fromMs on of a recording of spanMs
    // across widthPx pixels: each on a whole multiple of the smallest step (1, 2, 5 ... ms while
    // less than 2 s are shown, else 1, 2, 5, 10, 15, 20, 30 s, the same in minutes, 1, 2, 3, 6,
    // 12 h, days) that puts at most kTimeAxisTicks ticks there with room between their labels as
    // labelWidth measures them (no room is asked for without a width). Labels as timeAxisLabel.
    struct TimeTick
    {
        qint64 ms;
        QString label;
    };
    static QVector<TimeTick> timeAxisTicksFor(qint64 spanMs, qint64 fromMs, qint64 shownMs, double widthPx,
                                              const std::function<double(const QString &)> &labelWidth);
    // A time since the start as the time axis writes it on an axis ending at axisEndMs: in the
    // fields timeAxisFormatForSpan gives that end (hours counted on beyond a day), with the
    // milliseconds after the language's decimal mark where asked.
    static QString timeAxisLabel(qint64 ms, qint64 axisEndMs, bool milliseconds);
    // Room kept between neighbouring labels of the time axis, in pixels.
    static constexpr double kTimeLabelGap = 16.0;
    static constexpr int kTimeAxisTicks = 6;
    // What a series shows of points over [xMin, xMax] drawn in that many pixel columns: all of
    // them while they are at most two per column, else each column's lowest and highest value in
    // their order. x moves by xShift.
    static QVector<QPointF> decimatedPoints(const QVector<QPointF> &points, double xMin, double xMax,
                                            int columns, double xShift = 0);

public slots:
    void initChartView(QObject *chartView);
    void setAxisObjects(QObject *axisValue);
    void startChartView();
    void initPlotArea(QRectF plotArea);
    void zoomIn(double center_x, double center_y, double scale, QRectF plotArea, bool zoomX, bool zoomY);
    void zoomReset();
    void zoomFinished(double scale, QRectF plotArea, bool zoomX, bool zoomY);
    void mousePress(double x, double y);
    void mouseChanged(double x, double y, QRectF plotArea);
    void mouseChangedX(double x, QRectF plotArea);
    void mouseChangedY(double y, QRectF plotArea);
    void mouseReleased();
    void setAxisObjects(QObject *axisTime, QObject *axisValue);
    void timeoutDoubleClick();

private:
    QtCharts::QXYSeries *chartSeries(int index) const;
    QtCharts::QXYSeries *namedSeries(const QString &name) const;
    QPointF mapWithChart(const char *method, QPointF point, QtCharts::QXYSeries *series) const;
    QRectF chartPlotArea() const;
    void scrollChart(const char *method, double pixels);
    QPointF shownPoint(const QPointF &point) const;
    int cursorIndex(int channel, double x) const;
    int columnsOnView() const;
    // Hands each series the shown points of its channel; the channels are thinned side by side.
    void fillSeries(const std::vector<std::pair<QtCharts::QXYSeries *, int>> &curves);
    void redrawSeriesPoints();
    void setPlotWidth(double width);
    // Ticks and labels for the part of the recording the time axis shows (after a zoom or pan
    // too).
    void updateTimeAxisLabels();
    // A zoom, pan or reset moved the time axis: its labels and the cursor's icon follow.
    void followTimeAxis();
    QtCharts::QDateTimeAxis *timeAxis() const;
    static void setValueAxisRange(QtCharts::QAbstractAxis *axis, const LoadedChannel &record);
    double markerY(double y, const QRectF &plotArea) const;
    void placeCursor(double x, double y, const QRectF &plotArea);
    // The cursor marker's height at the selected curve's point nearest to the chart time x.
    void placeMarkerOnCurve(double x, const QRectF &plotArea);
    void refreshCursor(bool forSelection);
    void panAxis(double to, double &last, double &origin, double window, double extent,
                 const char *scrollTowardsEnd, const char *scrollTowardsStart);
    void panX(double X, const QRectF &plotArea);
    void panY(double Y, const QRectF &plotArea);
    // The constructor's share of the chart half.
    void setUpChartHalf();
    // What clearItems empties of the chart state.
    void resetChartState();

    QPointer<QObject> m_timeAxis;
    double m_zoomFactor = 1.0;
    double m_windowWidth = 711.0;
    double m_windowHeight = 317.0;
    double m_originX = 0;
    double m_originY = 0;
    double m_pendingOriginX = 0;
    double m_pendingOriginY = 0;
    double m_lastTouchX = 0;
    double m_lastTouchY = 0;
    QPointF m_cursorValue;
    double m_cursorMarkerX = 0;
    double m_cursorMarkerY = 0;
    QVector<QPointF> m_cursorLine;
    bool m_dragging = false;
    QDateTime m_axisStart;
    QDateTime m_axisEnd;
    QPointF m_cursorImageCoordinates;
    QVariantList m_timeTicks;
    bool m_plotAreaKnown = false;
    bool m_tapped = false;
    bool m_released = false;
    QTimer m_doubleTapTimer;
    // Width of the unzoomed plot area, the decimation's pixel columns.
    double m_plotWidth = 0;
    int m_filledColumns = 0;
    // The time axis shows local time; points and axis move by this much so that it reads the
    // time since the start.
    qint64 m_axisShiftMs = 0;
};
