#pragma once

#include "app/ChartChannelBuffer.h"
#include "channels/AbstractChannel.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <functional>

#include <QtCharts/QAbstractAxis>
#include <QtCharts/QXYSeries>

class QTimer;
namespace managers {
class ChannelsManager;
}

// The live curve chart of the curve view ("chartViewHandling"): one point buffer per active
// channel, filled from the channels' sample blocks on a common time base, and copied every
// 150 ms into the four line series of the QML chart that are on view, thinned to the lowest and
// highest point of each pixel column. Without a measurement it
// shows a rolling ten-second window that moves on by five seconds; during a measurement the
// whole recording, the time axis doubling its span and each buffer halving its point rate so
// that it never holds more than 10000 points.
//
// Threads: lives on the GUI thread, where the channels process their blocks, the refresh timer
// runs and QML calls. The lock guards the buffers and the chart; signals are emitted after it is
// released, so that QML handlers may call back. A block that arrives from another thread is
// copied and handed to the GUI thread; the buffers are never filled elsewhere.
class ChartViewHandling : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool chartGridVisible READ chartGridVisible WRITE setChartGridVisible NOTIFY chartGridVisibleChanged)
    Q_PROPERTY(int chartXAxisType READ chartXAxisType WRITE setChartXAxisType NOTIFY chartXAxisTypeChanged)
    Q_PROPERTY(int channelSelected READ channelSelected WRITE setChannelSelected NOTIFY channelSelectedChanged)
    Q_PROPERTY(QString unitOfSelectedChannel READ unitOfSelectedChannel WRITE setUnitOfSelectedChannel NOTIFY unitOfSelectedChannelChanged)
    Q_PROPERTY(int chartViewOffsetStart READ chartViewOffsetStart WRITE setChartViewOffsetStart NOTIFY chartViewOffsetStartChanged)
    // Whether the line series draw with OpenGL: on for the instrument, off where the scene is
    // drawn in software (offscreen, no GL).
    Q_PROPERTY(bool useOpenGL READ useOpenGL WRITE setUseOpenGL NOTIFY useOpenGLChanged)

public:
    // Monotonic raw clock in microseconds, the time base of the channels' blocks.
    using Clock = std::function<int64_t()>;

    static constexpr int kSeriesCount = 4;
    static constexpr int kRefreshMs = 150;
    static constexpr int kWindowMs = 10000;
    static constexpr int kMoveMs = 5000;
    static constexpr int kHighlightWidth = 9;
    static constexpr int kPenWidth = 3;
    // Rolling mode draws at most one point per this many microseconds (window / capacity), so
    // that a fast channel still fills the whole window.
    static constexpr int kRollingPointSpacingUs = 1000;

    explicit ChartViewHandling(QObject *parent = nullptr);
    ~ChartViewHandling() override;

    // The channel list; by default the application object's.
    void setChannelsManager(managers::ChannelsManager *channels);
    void setClock(Clock clock);
    // On unless QOVII_CHART_OPENGL=0, the offscreen platform or the software scene graph.
    static bool openGLDefault();

    bool chartGridVisible() const { return m_chartGridVisible; }
    void setChartGridVisible(bool visible);
    int chartXAxisType() const { return m_chartXAxisType; }
    void setChartXAxisType(int type);
    int channelSelected() const { return m_channelSelected; }
    void setChannelSelected(int index);
    QString unitOfSelectedChannel() const;
    void setUnitOfSelectedChannel(const QString &unit);
    int chartViewOffsetStart() const { return m_chartViewOffsetStart; }
    void setChartViewOffsetStart(int offset);
    bool useOpenGL() const { return m_useOpenGL; }
    void setUseOpenGL(bool on);

    // The channels' sink (one call per processed block).
    virtual void writeDataToChartView(uint64_t timeStamp, QUuid id,
                                      AbstractChannel::channelFormatType channelFormatType,
                                      AbstractChannel::channelDataType dataFormatType,
                                      uint32_t interval, void *data, uint64_t dataLength);

    // State for the tests and the benchmark.
    bool isActive() const;
    bool isMeasuring() const;
    int bufferCount() const;
    QVector<QPointF> bufferPoints(int index) const;
    uint32_t bufferShift(int index) const;
    // Both ends of the time axis as elapsed milliseconds since the chart start.
    qint64 axisMinMs() const;
    qint64 axisMaxMs() const;
    // Milliseconds that the chart adds to every point so that the time axis, which shows local
    // time, reads the elapsed time.
    qint64 baseTimeMs() const;
    QString timeAxisFormat() const;
    // The label format for a time axis whose right end lies that many milliseconds in.
    static QString timeAxisFormatFor(qint64 elapsedMs)
    {
        if (elapsedMs <= 3599999)
            return QStringLiteral("m:ss");
        if (elapsedMs <= 82799999)
            return QStringLiteral("h:mm:ss");
        return QStringLiteral("hhh:mm:ss");
    }
    // The axis of that orientation among the series' attached axes, null when none.
    // Defined here so that code drawing its own charts needs nothing else of this class.
    static QtCharts::QAbstractAxis *axisOf(QtCharts::QXYSeries *series, Qt::Orientation o)
    {
        if (!series)
            return nullptr;
        const auto axes = series->attachedAxes();
        for (QtCharts::QAbstractAxis *axis : axes) {
            if (axis->orientation() == o)
                return axis;
        }
        return nullptr;
    }

public slots:
    void initChartView(QObject *chartView);
    void setAxisObjects(QObject *axisValue);
    void startChartView();
    void stopChartView();
    void requestForChartUpdate();
    void addPointsToChannels(uint64_t timestamp, QUuid id,
                             AbstractChannel::channelDataType dataFormat, int interval,
                             void *data, uint64_t dataLength);
    void addPointsToChannelsWithCompression(uint64_t timestamp, QUuid id,
                                            AbstractChannel::channelDataType dataFormat,
                                            int interval, void *data, uint64_t dataLength);
    void newChannelAdded(QUuid id);
    void removeSensor(QUuid id);
    void startMeasurement(QVariant data);
    void stopMeasurement();
    void restartMeasurementChartView();

    // The pinch and mouse areas of the curve view call these; the live chart has no zoom.
    void zoomReset(QRectF plotArea);
    void zoomStarted();
    void zoomIn(double center_x, double center_y, double scale, QRectF plotArea);
    void zoomFinish(double scale, QRectF plotArea);
    void mouseChanged(double x, double y, QRectF plotArea);
    void mousePress(double x, double y);
    void mouseReleased();

signals:
    void chartGridVisibleChanged();
    void chartXAxisTypeChanged();
    void channelSelectedChanged();
    void unitOfSelectedChannelChanged();
    void chartViewOffsetStartChanged();
    void useOpenGLChanged();

protected:
    QMutex m_chartMutex;

private:
    enum PendingSignal {
        SelectedSignal = 1,
        OffsetSignal = 2,
        UnitSignal = 4
    };
    struct PlacedBlock
    {
        ChartChannelBuffer *buffer = nullptr;
        AbstractChannel *channel = nullptr;
        int format = 0;
        uint64_t first = 0;   // element of the first sample to draw
        uint64_t length = 0;  // elements in the block
        int step = 1;         // elements per sample
        int interval = 0;
        const void *data = nullptr;
        uint64_t samples() const { return first < length ? (length - first + step - 1) / step : 0; }
    };

    managers::ChannelsManager *channels() const;
    int64_t nowUs() const { return m_clock(); }

    // Under the lock.
    void placeBlock(uint64_t timestamp, const QUuid &id, int format, int interval,
                    const void *data, uint64_t length);
    bool prepareBlock(uint64_t timestamp, const QUuid &id, int format, int interval,
                      const void *data, uint64_t length, PlacedBlock &block);
    void placeRolling(PlacedBlock &block);
    void placeCompressed(PlacedBlock &block);
    // The y of sample i, false when the sample draws no point.
    bool sampleY(PlacedBlock &block, uint64_t i, bool compression, double &y);
    void startLocked();
    void stopLocked();
    void restoreSeriesFromBuffers();
    void showRunningChart();
    void redrawFromOffset();
    void moveSeriesHighlight(int index);
    void updateTimeAxisFormat();
    void applyTimeAxisRange();
    void setupSeries(int series, AbstractChannel *channel, bool highlight);
    void hideSeries(int series);
    void detachSinks();
    QtCharts::QXYSeries *seriesAt(int index) const;
    void setValueAxisRange(QtCharts::QXYSeries *series, AbstractChannel *channel);
    void setUnitLocked(const QString &unit);
    // Hands series k the points of buffer i, at most two per pixel column of the plot and
    // fewer where they fall into one pixel row; a series that already shows them is left alone.
    void showBuffer(int k, int i);
    void clearSeries(int k);
    int plotColumns() const;

    // After the lock: the signals that the locked work left to emit.
    void flushSignals();

    QPointer<managers::ChannelsManager> m_channels;
    Clock m_clock;
    QPointer<QObject> m_chart;
    QPointer<QObject> m_timeAxis;
    QTimer *m_refreshTimer;
    qint64 m_axisMin = 0;
    qint64 m_axisMax = 0;
    bool m_measuring = false;
    bool m_chartGridVisible = true;
    int m_chartXAxisType = 0;
    int m_windowMs = kWindowMs;
    qint64 m_baseTime = 0;
    uint64_t m_chartStartUs = 0;
    QVector<QUuid> m_bufferIds;
    QVector<ChartChannelBuffer> m_buffers;
    bool m_timeAxisDirty = false;
    bool m_rangeDirty = false;
    QVector<QUuid> m_pendingRangeIds;
    std::atomic<int> m_chartViewOffsetStart{0};
    std::atomic<int> m_channelSelected{0};
    QString m_unitOfSelectedChannel;
    QString m_timeAxisFormat;
    bool m_chartActive = false;
    bool m_useOpenGL;
    int m_pendingSignals = 0;
    // What each series was last handed: the buffer, its revision and the columns it was thinned
    // for.
    struct Shown
    {
        int buffer = -1;
        uint64_t revision = 0;
        qint64 axisMin = 0;
        qint64 axisMax = 0;
        int columns = 0;
        double row = 0.0;
        QVector<QPointF> points;
        // Where the next thinning of the same buffer on the same columns goes on.
        uint64_t lineage = 0;
        ChartChannelBuffer::Resume resume;
    };
    Shown m_shown[kSeriesCount];
};
