#pragma once

#include "measurement/LoadedChannel.h"
#include "measurement/MeasurementBlockReader.h"
#include "Util/Common/ReplacingFile.h"

#include <QMap>
#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One measurement read for the CSV export and the CSV file made from it. The reading keeps one
// channel record per channel block and the values of every stored point in the device's units
// with their times since the start; blocks that cannot be read are left out. A row of the file
// is one time: it holds the values of the channels that have one then. Both reading and writing
// can run in slices.
// One thread at a time (the unit objects convert into the global units of the GUI thread).
class MeasurementCsvFile
{
public:
    MeasurementCsvFile();
    ~MeasurementCsvFile();
    MeasurementCsvFile(const MeasurementCsvFile &) = delete;
    MeasurementCsvFile &operator=(const MeasurementCsvFile &) = delete;

    // Empties the state and opens the measurement name in the folder of path; false when its
    // files cannot be read (the state then stays empty).
    bool beginLoad(const QString &path, const QString &name);
    // Reads blocks until the budget (ms, < 0: none) is used up; true when the load is complete.
    bool continueLoad(int budgetMs);
    double loadProgress() const;
    void load(const QString &path, const QString &name)
    {
        if (beginLoad(path, name))
            continueLoad(-1);
    }
    // Appends one sample block's values, starting timeOffset µs after the start, to the
    // channel's lists.
    void convertSampleBlock(int channelIndex, int64_t timeOffset, uint32_t period, const uint8_t *data, size_t size,
                            uint8_t flags);

    // Values of a channel at equal steps: value first + k is at time + k × period µs.
    struct Run
    {
        uint64_t time = 0;
        uint32_t period = 0;
        int first = 0;
        int count = 0;
    };

    const LoadedChannelTable &channels() const { return m_channels; }
    QVector<double> actualValues(int channel) const { return m_actual.value(channel); }
    QVector<double> minimumValues(int channel) const { return m_minimum.value(channel); }
    QVector<double> maximumValues(int channel) const { return m_maximum.value(channel); }
    QString startText() const { return m_startText; }
    bool fastFlag() const { return m_fast; }

    // Writes a CSV file of the loaded values into one of the program's temporaries beside
    // filePath (which the stick's mount removes when a cut leaves it) that commit() renames over
    // it; csvFormat 0 writes ";" and a decimal comma, others "," and a
    // point. Every write is checked.
    class Writer
    {
    public:
        Writer(const MeasurementCsvFile &source, const LoadedChannelTable &channels, const QString &startText,
               const QString &name, int csvFormat);
        bool open(const QString &filePath);
        // True when every row is written (or writing failed).
        bool writeRows(int budgetMs);
        // Renames the file into place; false, with nothing left behind, when a write failed.
        bool commit();
        double progress() const { return m_values == 0 ? 1.0 : double(m_written) / double(m_values); }

    private:
        struct Column
        {
            QVector<double> actual, minimum, maximum;
            std::vector<Run> runs;
            // The next value to write: run, and value within it.
            size_t run = 0;
            int step = 0;
            bool done() const { return run >= runs.size(); }
            uint64_t nextTime() const { return runs[run].time + uint64_t(step) * runs[run].period; }
        };
        void cell(const QString &text);
        void channelLine(const QString &label, const std::vector<QString> &texts);
        void header(const LoadedChannelTable &channels, const QString &startText, const QString &name);
        void number(double v);
        // The row of the earliest value not written yet; false when all are.
        bool row();
        void flush();

        const char m_separator;
        const char m_decimal;
        const bool m_fast;
        std::vector<Column> m_columns;
        uint64_t m_values = 0;
        uint64_t m_written = 0;
        std::string m_buffer;
        util::ReplacingFile m_file;
        bool m_failed = false;
    };

    // The whole file at once; false when it was not written.
    bool write(const QString &filePath, const QString &name, const LoadedChannelTable &channels,
               const QString &startText, int csvFormat) const;

private:
    LoadedChannelTable m_channels;
    QMap<int, QVector<double>> m_actual;
    QMap<int, QVector<double>> m_minimum;
    QMap<int, QVector<double>> m_maximum;
    QMap<int, std::vector<Run>> m_runs;
    QString m_startText;
    bool m_fast = false;
    std::unique_ptr<MeasurementBlockReader> m_reader;
    MeasurementBlockReader::SampleCounts m_sampleCounts;
};
