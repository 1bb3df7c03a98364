/*
 * Loads one measurement's blocks into per-channel arrays and merges those arrays by time into CSV
 * rows. beginLoad() opens the reader and counts the samples, then continueLoad() is called until
 * it returns true. Times are not stored per value but as runs of equal steps that point into the
 * arrays. A Writer takes its own copies, gathers text in a buffer and sends it to the file in
 * large pieces; its order of calls is open(), writeRows() until true, then commit().
 */
#include "measurement/MeasurementCsvFile.h"

#include "Util/Common/Growth.h"
#include "channels/AbstractUnit.h"
#include "channels/UnitManager.h"
#include "measurement/CborNodes.h"
#include "measurement/CsvText.h"
#include "measurement/MeasurementBlockReader.h"
#include "measurement/MeasurementDataFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

namespace {
// Bytes gathered before they go to the file.
constexpr size_t kFlushBytes = 1 << 20;

// The labels belong to the export's translations.
QString label(const char *text)
{
    // Translations are looked up by context and text together, so this context must stay equal to
    // the one in the QT_TRANSLATE_NOOP marks below; otherwise the labels appear untranslated.
    return QCoreApplication::translate("managers::MeasurementoCsvHandler", text);
}
} // namespace

MeasurementCsvFile::MeasurementCsvFile() = default;
MeasurementCsvFile::~MeasurementCsvFile() = default;

// ---- reading ---------------------------------------------------------------------------------

bool MeasurementCsvFile::beginLoad(const QString &path, const QString &name)
{
    m_channels.clear();
    m_actual.clear();
    m_minimum.clear();
    m_maximum.clear();
    m_runs.clear();
    m_fast = false;
    // A header without start time must not show the previous measurement's.
    m_startText.clear();
    m_reader = std::make_unique<MeasurementBlockReader>();
    // Only the folder of path is used; the files are found by name and the two extensions.
    const auto status = m_reader->open(QFileInfo(path).absolutePath(), name,
                                       MeasurementDataFile::kDataIndexExtension,
                                       MeasurementDataFile::kDataExtension);
    if (status != MeasurementBlockReader::Status::Ok) {
        m_reader.reset();
        return false;
    }
    // Counted before the first block is taken, because each channel block reserves its arrays from
    // these numbers.
    m_sampleCounts = m_reader->countSamples();
    return true;
}

double MeasurementCsvFile::loadProgress() const
{
    // No reader means that the load has finished or never began; both count as complete.
    return m_reader ? m_reader->progress() : 1.0;
}

bool MeasurementCsvFile::continueLoad(int budgetMs)
{
    using namespace cbornodes;
    namespace mb = measurementblocks;
    QElapsedTimer clock;
    clock.start();
    MeasurementBlockReader::Block block;
    while (m_reader && !m_reader->atEnd()) {
        // Checked before each block, so a slice may overrun by one block. A budget of 0 returns
        // before reading anything, so slices need a positive one to advance.
        if (budgetMs >= 0 && clock.elapsed() >= budgetMs)
            return false;
        // A block that cannot be read or is not what its type says is left out.
        if (!m_reader->next(block))
            continue;
        if (block.type == MeasurementDataFile::BLOCK_SAMPLES) {
            const mb::SampleBlock &samples = block.samples;
            // Samples that come ahead of their channel's own block are dropped, since there is no
            // record yet to scale and convert them with.
            if (block.samplesRead && samples.channel < m_channels.size() && m_channels.contains(samples.channel))
                convertSampleBlock(samples.channel, samples.timeOffset, samples.period, samples.data, samples.size,
                                   samples.flags);
            continue;
        }
        switch (block.type) {
        case MeasurementDataFile::BLOCK_HEADER: {
            // Element 0 is the type code, so the map is expected at element 1; a shorter list
            // leaves the start text empty.
            const wrapper::Map *header = block.list->children.size() > 1 ? asMap(block.list->children[1]) : nullptr;
            if (header)
                readText(*header, "startMeasDateTime", m_startText);
            break;
        }
        case MeasurementDataFile::BLOCK_CHANNEL: {
            LoadedChannel record;
            if (!mb::readChannel(*block.list, record, false))
                break;
            // Created with the record because convertSampleBlock() passes every value of the
            // channel through this unit.
            record.unit.reset(UnitManager::createUnit(record.quantity, 0, 0, record.customUnit, nullptr));
            m_channels.insert(record.index, record);
            // Sized once for every value the channel's blocks hold, so that no block copies them.
            const auto reserve = [](QVector<double> &values, uint64_t n) {
                values = {};
                values.reserve(MeasurementBlockReader::SampleCounts::reservable(n));
            };
            // The index comes from 8 bits, so it fits the 256 counters.
            const size_t k = size_t(record.index);
            reserve(m_actual[record.index], m_sampleCounts.values[k]);
            reserve(m_minimum[record.index], m_sampleCounts.triplets[k]);
            reserve(m_maximum[record.index], m_sampleCounts.triplets[k]);
            // Runs hold positions in the value array and must be emptied together with it. A
            // repeated channel block therefore discards what was gathered for its index and starts
            // again.
            m_runs[record.index].clear();
            break;
        }
        default:
            break; // version and checksum blocks
        }
    }
    // Drops the reader, so further calls return true at once and loadProgress() gives 1.
    m_reader.reset();
    return true;
}

void MeasurementCsvFile::convertSampleBlock(int channelIndex, int64_t timeOffset, uint32_t period, const uint8_t *data,
                                            size_t size, uint8_t flags)
{
    const auto it = m_channels.find(channelIndex);
    if (it == m_channels.end())
        return;
    // One block with a period of 100 µs sets this for the whole measurement, and with it the time
    // format of every row; only beginLoad() clears it.
    if (period == 100)
        m_fast = true;
    // Holds the period of the channel's latest block, as each one overwrites it.
    it->blockPeriod = period;
    AbstractUnit *unit = it->unit.get();
    QVector<double> &actual = m_actual[channelIndex];
    QVector<double> &minimum = m_minimum[channelIndex];
    QVector<double> &maximum = m_maximum[channelIndex];
    const bool triplets = flags == MeasurementDataFile::ENCODING_INT16_TRIPLETS
                          || flags == MeasurementDataFile::ENCODING_FLOAT_TRIPLETS;
    const size_t perPoint = MeasurementDataFile::bytesPerPoint(flags);
    // A size of 0 must not reach the division. The room asked for includes gaps, so it may exceed
    // what is appended.
    if (perPoint != 0) {
        const int more = int(size / perPoint);
        util::reserveMore(actual, more);
        if (triplets) {
            util::reserveMore(minimum, more);
            util::reserveMore(maximum, more);
        }
    }
    std::vector<Run> &runs = m_runs[channelIndex];
    // Unsigned steps: a hostile offset wraps instead of overflowing.
    const uint64_t start = uint64_t(timeOffset);
    measurementblocks::forEachSample(flags, data, size, *it, [&](uint64_t n, double act, double min, double max) {
        // A gap or another block's start begins a new run.
        const uint64_t time = start + n * uint64_t(period);
        // With start 0, period 1000 and the samples value, gap, value, value, the first run is
        // time 0 with count 1. The third sample has n = 2 and time 2000, while the run expects
        // 1000, so a new run starts at 2000 with first = 1; the fourth, at 3000, raises its count
        // to 2. A run can also continue from one block into the next when the times join up.
        Run *last = runs.empty() ? nullptr : &runs.back();
        if (last && last->period == period && last->time + uint64_t(last->count) * period == time)
            ++last->count;
        else
            runs.push_back({time, period, actual.size(), 1});
        // Appended only after the run is noted: a new run takes actual.size() as the index of this
        // very value, and the other order would make it one too high.
        actual.append(unit->convert(act));
        if (triplets) {
            minimum.append(unit->convert(min));
            maximum.append(unit->convert(max));
        }
    });
}

bool MeasurementCsvFile::write(const QString &filePath, const QString &name, const LoadedChannelTable &channels,
                               const QString &startText, int csvFormat) const
{
    Writer writer(*this, channels, startText, name, csvFormat);
    if (!writer.open(filePath))
        return false;
    // Without a budget this runs to the end and returns true even after a failed write; commit()
    // delivers the outcome.
    writer.writeRows(-1);
    return writer.commit();
}

// ---- writing ---------------------------------------------------------------------------------

MeasurementCsvFile::Writer::Writer(const MeasurementCsvFile &source, const LoadedChannelTable &channels,
                                   const QString &startText, const QString &name, int csvFormat)
    : m_separator(csvFormat == 0 ? ';' : ',')
    , m_decimal(csvFormat == 0 ? ',' : '.')
    , m_fast(source.m_fast)
{
    // Columns follow the order of the channel table, as the header texts do, which keeps each
    // heading above its own numbers. A channel without stored values still gets a column, with no
    // runs.
    for (auto it = channels.cbegin(); it != channels.cend(); ++it) {
        Column c;
        c.actual = source.m_actual.value(it.key());
        c.minimum = source.m_minimum.value(it.key());
        c.maximum = source.m_maximum.value(it.key());
        c.runs = source.m_runs.value(it.key());
        // Only values that are there.
        for (Run &run : c.runs)
            run.count = std::max(0, std::min(run.count, c.actual.size() - run.first));
        // Empty runs must go: row() writes a value before it compares the step with the count, so
        // a count of 0 would never be matched.
        c.runs.erase(std::remove_if(c.runs.begin(), c.runs.end(), [](const Run &run) { return run.count == 0; }),
                     c.runs.end());
        for (const Run &run : c.runs)
            m_values += uint64_t(run.count);
        m_columns.push_back(std::move(c));
    }
    // Comes after the loop because the last heading line counts m_columns. The text only goes to
    // the buffer, so no open file is needed yet.
    header(channels, startText, name);
}

bool MeasurementCsvFile::Writer::open(const QString &filePath)
{
    return m_file.open(filePath);
}

bool MeasurementCsvFile::Writer::writeRows(int budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    // The budget is looked at only after a flush, so a slice that ends early has gathered at least
    // kFlushBytes, however small its budget. A failed write ends the loop as if all rows were
    // done.
    while (!m_failed && row()) {
        if (m_buffer.size() >= kFlushBytes) {
            flush();
            if (budgetMs >= 0 && clock.elapsed() >= budgetMs)
                return false;
        }
    }
    flush();
    return true;
}

bool MeasurementCsvFile::Writer::commit()
{
    // Sends whatever is still buffered, such as the header when writeRows() was never called.
    flush();
    // On disk before the rename, and the rename in the folder after it: a power cut must never
    // leave an empty file under the name.
    return m_file.commit();
}

void MeasurementCsvFile::Writer::cell(const QString &text)
{
    csvtext::appendText(m_buffer, text, m_separator);
    m_buffer.push_back(m_separator);
}

// A header line: the label, then text in the first of each channel's three columns.
void MeasurementCsvFile::Writer::channelLine(const QString &label, const std::vector<QString> &texts)
{
    // Two channels with texts a and b and the separator ";" give "label;a;;;b;;;": each text is
    // followed by its own separator and two more for the empty columns.
    cell(label);
    for (const QString &text : texts) {
        cell(text);
        m_buffer.append(2, m_separator);
    }
    m_buffer.push_back('\n');
}

void MeasurementCsvFile::Writer::header(const LoadedChannelTable &channels, const QString &startText,
                                        const QString &name)
{
    // Split at the first blank: "a b c" gives date "a" and time "b c". Without a blank the whole
    // text is the date and the time stays empty.
    const int blank = startText.indexOf(QLatin1Char(' '));
    const QString date = blank < 0 ? startText : startText.left(blank);
    const QString time = blank < 0 ? QString() : startText.mid(blank + 1);
    std::vector<QString> names, dates, times, descriptions, units, indexes;
    for (const LoadedChannel &c : channels) {
        names.push_back(name);
        dates.push_back(date);
        times.push_back(time);
        // The line labelled Kanalname shows the description, while the channel's name goes under
        // Kanalindex.
        descriptions.push_back(c.description);
        // The unit the numbers below were converted into, as the viewer names it.
        units.push_back(c.unit ? c.unit->unitName() : UnitManager::unitName(c.quantity, c.currentUnitType, c.customUnit));
        indexes.push_back(c.name);
    }
    cell(label(QT_TRANSLATE_NOOP("managers::MeasurementoCsvHandler", "Messungsdateiname")));
    cell(name + QStringLiteral(".dwco"));
    m_buffer.push_back('\n');
    channelLine(label(QT_TRANSLATE_NOOP("managers::MeasurementoCsvHandler", "Messungsname")), names);
    channelLine(label(QT_TRANSLATE_NOOP("managers::MeasurementoCsvHandler", "Datum")), dates);
    channelLine(label(QT_TRANSLATE_NOOP("managers::MeasurementoCsvHandler", "Zeit")), times);
    channelLine(label(QT_TRANSLATE_NOOP("managers::MeasurementoCsvHandler", "Kanalname")), descriptions);
    channelLine(label(QT_TRANSLATE_NOOP("managers::MeasurementoCsvHandler", "Einheit")), units);
    channelLine(label(QT_TRANSLATE_NOOP("managers::MeasurementoCsvHandler", "Kanalindex")), indexes);
    cell(label(QT_TRANSLATE_NOOP("managers::MeasurementoCsvHandler", "Zeit [s] / Punkte")));
    // MIN, MAX, ACT is also the order in which row() writes its three numbers; change both
    // together.
    for (size_t i = 0; i < m_columns.size(); ++i) {
        cell(QStringLiteral("MIN value"));
        cell(QStringLiteral("MAX value"));
        cell(QStringLiteral("ACT value"));
    }
    m_buffer.push_back('\n');
}

void MeasurementCsvFile::Writer::number(double v)
{
    csvtext::appendNumber(m_buffer, v, m_decimal);
    m_buffer.push_back(m_separator);
}

bool MeasurementCsvFile::Writer::row()
{
    bool any = false;
    uint64_t time = 0;
    // Finds the earliest pending time among the columns. With next times 0, 500 and 0 the row is
    // for 0: the first and third columns write and advance, and the second waits with blank cells.
    for (const Column &c : m_columns) {
        if (!c.done() && (!any || c.nextTime() < time)) {
            time = c.nextTime();
            any = true;
        }
    }
    if (!any)
        return false;
    csvtext::appendTime(m_buffer, time, m_fast, m_decimal);
    m_buffer.push_back(m_separator);
    for (Column &c : m_columns) {
        if (c.done() || c.nextTime() != time) {
            // Three separators stand for the three missing numbers, so later columns keep their
            // place.
            m_buffer.append(3, m_separator);
            continue;
        }
        // Runs are taken in stored order and a column gives one value per row, so runs that repeat
        // a time lead to another row with that time.
        const int i = c.runs[c.run].first + c.step;
        // A channel of single values has no minimum or maximum entries, and its cells show 0.
        number(i < c.minimum.size() ? c.minimum[i] : 0.0);
        number(i < c.maximum.size() ? c.maximum[i] : 0.0);
        number(c.actual[i]);
        // Counts values, not rows, to match m_values in progress().
        ++m_written;
        if (++c.step == c.runs[c.run].count) {
            ++c.run;
            c.step = 0;
        }
    }
    m_buffer.push_back('\n');
    return true;
}

void MeasurementCsvFile::Writer::flush()
{
    // After a failed write nothing more is sent, so no later piece can follow a lost one.
    if (m_buffer.empty() || m_failed)
        return;
    if (!m_file.write(m_buffer.data(), qint64(m_buffer.size())))
        m_failed = true;
    m_buffer.clear();
}
