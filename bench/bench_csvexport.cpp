// The CSV export of a full start/stop recording (2666666 points over 16 channels) in MB/s of CSV
// written, beside a plain loop that writes the same numbers with the same formatting into a
// file in the same folder; and the viewer's load of the same data file in ms.
#include "BenchRatio.h"
#include "FullRecording.h"
#include "measurement/CsvText.h"
#include "measurement/MeasurementCsvFile.h"
#include "measurement/MeasurementLoadDataList.h"
#include "measurement/MeasurementSaveInfo.h"
#include "measurement/MeasurementWriter.h"
#include "platform/DevicePath.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace fullrecording;

// Each iteration times the load of the data file as well as the write, with a new
// MeasurementCsvFile, while only the CSV bytes written count towards the rate.
void BM_CsvExport(benchmark::State &state)
{
    Recording &r = recording();
    const QString target = r.folder + QStringLiteral("/BENCH.csv");
    int64_t bytes = 0;
    for (auto _ : state) {
        MeasurementCsvFile csv;
        csv.load(r.dataFile(), QStringLiteral("BENCH"));
        if (!csv.write(target, QStringLiteral("BENCH"), csv.channels(), csv.startText(), 0)) {
            state.SkipWithError("write failed");
            // SkipWithError only marks the run as failed; the loop has to be left explicitly.
            break;
        }
        // Read back from the finished file and summed over the iterations, since each one writes
        // the same target again.
        bytes += QFileInfo(target).size();
    }
    state.SetBytesProcessed(bytes);
}

// The rows alone: the loaded numbers written with the same cell formatting in a plain loop,
// in 1 MiB pieces through stdio.
void BM_PlainCsvLoop(benchmark::State &state)
{
    Recording &r = recording();
    MeasurementCsvFile csv;
    // Loaded once, outside the timed loop, so unlike BM_CsvExport this measures formatting and
    // writing alone.
    csv.load(r.dataFile(), QStringLiteral("BENCH"));
    std::vector<QVector<double>> act, min, max;
    // The three vectors are filled in the same key order, so one index c means the same channel in
    // act, min and max.
    for (auto it = csv.channels().cbegin(); it != csv.channels().cend(); ++it) {
        act.push_back(csv.actualValues(it.key()));
        min.push_back(csv.minimumValues(it.key()));
        max.push_back(csv.maximumValues(it.key()));
    }
    // The longest actual column sets the row count. The loop below reads the three columns of
    // every channel at each row, so they must all reach that length.
    size_t rows = 0;
    for (const auto &a : act)
        rows = std::max(rows, size_t(a.size()));
    const QByteArray path = QFile::encodeName(r.folder + QStringLiteral("/plain.csv"));
    int64_t bytes = 0;
    std::string buffer;
    for (auto _ : state) {
        // Mode wb truncates the file, so each iteration writes it from the start.
        FILE *f = std::fopen(path.constData(), "wb");
        for (size_t row = 0; row < rows; ++row) {
            csvtext::appendTime(buffer, row * 1000, false, ',');
            buffer.push_back(';');
            for (size_t c = 0; c < act.size(); ++c) {
                // Minimum, maximum, then actual value, each closed by a semicolon. With two
                // channels a row is the time followed by six cells, and it ends in a semicolon
                // before the newline.
                csvtext::appendNumber(buffer, min[c][int(row)], ',');
                buffer.push_back(';');
                csvtext::appendNumber(buffer, max[c][int(row)], ',');
                buffer.push_back(';');
                csvtext::appendNumber(buffer, act[c][int(row)], ',');
                buffer.push_back(';');
            }
            buffer.push_back('\n');
            // Tested once per finished row, so a piece can exceed 1 MiB by part of a row but never
            // splits one.
            if (buffer.size() >= (1u << 20)) {
                std::fwrite(buffer.data(), 1, buffer.size(), f);
                bytes += int64_t(buffer.size());
                buffer.clear();
            }
        }
        // Writes the rows left below the 1 MiB mark. The size is added before clear(), and the
        // buffer must end up empty or the next iteration would begin with old rows.
        std::fwrite(buffer.data(), 1, buffer.size(), f);
        bytes += int64_t(buffer.size());
        buffer.clear();
        std::fclose(f);
    }
    state.SetBytesProcessed(bytes);
}

void BM_ViewerLoad(benchmark::State &state)
{
    Recording &r = recording();
    size_t points = 0;
    for (auto _ : state) {
        MeasurementLoadDataList viewer;
        if (!viewer.loadDataFromFile(r.folder + QLatin1Char('/'), QStringLiteral("BENCH"))) {
            state.SkipWithError("load failed");
            break;
        }
        // Reset for each load, so the counter shows the points of one load and not a sum over the
        // iterations.
        points = 0;
        for (const auto &p : viewer.pointTable())
            points += size_t(p.size());
    }
    state.counters["points"] = double(points);
    state.counters["data_file_MB"] = double(QFileInfo(r.dataFile()).size()) / 1e6;
}

} // namespace

// Wall-clock time is used here because waiting for the file system belongs to the result, and CPU
// time would leave it out.
BENCHMARK(BM_CsvExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(benchratio::repetitions(3))->Apply(benchratio::shortest);
BENCHMARK(BM_PlainCsvLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(benchratio::repetitions(3))->Apply(benchratio::shortest);
BENCHMARK(BM_ViewerLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(benchratio::repetitions(3))->Apply(benchratio::shortest);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The names in these lists are those of the benchmarks registered above, so renaming a
    // function means changing them too. The factor 1e-6 turns bytes per second into MB/s: 60000000
    // becomes 60, to be held against the 50.
    const bool met = benchratio::runAndReport(
        argc, argv, {{"BM_CsvExport", "BM_PlainCsvLoop", 0}, {"BM_ViewerLoad", "BM_PlainCsvLoop", 0}},
        {{"BM_CsvExport", "bytes_per_second", 50.0, "MB/s", true, 1e-6}});
    return met ? 0 : 1;
}
