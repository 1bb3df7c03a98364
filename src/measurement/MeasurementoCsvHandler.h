#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include "measurement/LoadedChannel.h"
#include "measurement/MeasurementCsvFile.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVector>

#include <cstdint>
#include <memory>

namespace managers {

class Measurement;

// The CSV export of stored measurements to the stick ("measurementToCsvHandler"): every
// selected measurement of the parent's list becomes "<name>.csv" in the stick's top folder.
//
// GUI thread. An export started by handleSaveMeasurementsToCsv runs in slices of a few
// milliseconds from the event loop (reading, then writing), with exportProgress following it.
// Each file is written to a temporary file beside it and renamed when complete, so a failed
// export (a full or pulled stick) leaves no partial CSV; failures are reported.
class MeasurementoCsvHandler : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool exportRunning READ exportRunning NOTIFY exportRunningChanged)
    Q_PROPERTY(int exportProgress READ exportProgress NOTIFY exportProgressChanged)

public:
    static constexpr int ExportRunningCode = 20;
    static constexpr int ExportDoneCode = 21;
    static constexpr int ExportFailedCode = 22;

    explicit MeasurementoCsvHandler(QObject *parent = nullptr);
    ~MeasurementoCsvHandler() override;

    // Reads one measurement completely; path is the entry's path (any file in the
    // measurement's folder). Blocks that cannot be read are left out.
    void loadMeasurement(const QString &path, const QString &name) { m_file.load(path, name); }
    // Appends one sample block's values, starting timeOffset µs after the start, to the
    // channel's lists.
    void convertSampleBlock(int channelIndex, int64_t timeOffset, uint32_t period, const uint8_t *data, size_t size,
                            uint8_t flags)
    {
        m_file.convertSampleBlock(channelIndex, timeOffset, period, data, size, flags);
    }
    // Writes folder/name.csv from the last load; false when it was not written.
    bool saveCsvFile(const QString &folder, const QString &name);
    bool writeCsvFile(const QString &folder, const QString &name, const LoadedChannelTable &channels,
                      const QString &startText);

    // The last load.
    const MeasurementCsvFile &loaded() const { return m_file; }
    // The option "csvFormat" of the device settings as it is now.
    int csvFormat() const;

    bool exportRunning() const { return !m_queue.isEmpty() || m_stage != Stage::Idle; }
    int exportProgress() const { return m_progress; }

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void exportRunningChanged();
    void exportProgressChanged();
    // After the last selected measurement; failed counts the files that were not written.
    void exportFinished(int written, int failed);

public slots:
    // Exports every selected measurement of the parent's list and deselects it.
    void handleSaveMeasurementsToCsv();

private:
    enum class Stage { Idle, Loading, Writing };
    struct Pending
    {
        QPointer<Measurement> entry;
        QString path;
        QString name;
    };

    void runSlice();
    void startNext();
    void finishCurrent(bool written);
    void setProgress(int percent);

    MeasurementCsvFile m_file;
    std::unique_ptr<MeasurementCsvFile::Writer> m_writer;
    QVector<Pending> m_queue;
    Pending m_current;
    Stage m_stage = Stage::Idle;
    int m_total = 0;
    int m_done = 0;
    int m_written = 0;
    int m_failed = 0;
    int m_progress = 0;
    QTimer m_sliceTimer;
};

} // namespace managers
