#include "measurement/MeasurementoCsvHandler.h"

#include "app/CSVFormatSettings.h"
#include "app/GuiManager.h"
#include "app/QtApplicationManager.h"
#include "channels/AbstractUnit.h"
#include "channels/UnitManager.h"
#include "device/PersistentSettings.h"
#include "measurement/CborNodes.h"
#include "measurement/CsvText.h"
#include "measurement/Measurement.h"
#include "measurement/MeasurementBlockReader.h"
#include "measurement/MeasurementDataFile.h"
#include "platform/DevicePath.h"
#include "storage/StoredFileList.h"
#include "storage/UsbFileManager.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <string>
#include <vector>

namespace managers {

namespace {
constexpr int kSliceMs = 8;
// Bytes gathered before they go to the file.
constexpr size_t kFlushBytes = 1 << 20;
const char *const kStickRoot = "/media/usb0p0";

int csvFormatNow(QObject *from)
{
    QtApplicationManager *app = QtApplicationManager::fromObject(from);
    if (app && app->guiManager() && app->guiManager()->csvFormatHandling())
        return app->guiManager()->csvFormatHandling()->csvFormat();
    return PersistentSettings::getInstance()->DeviceInfo_CsvFormat();
}
} // namespace

// Writes one CSV file: the eight header lines when opened, then the rows in slices, into a
// temporary file that commit() renames over the final name.
class MeasurementoCsvHandler::Writer
{
public:
    Writer(const MeasurementoCsvHandler &handler, const LoadedChannelTable &channels,
           const QString &startText, const QString &name, int csvFormat)
        : m_separator(csvFormat == 0 ? ';' : ',')
        , m_decimal(csvFormat == 0 ? ',' : '.')
        , m_fast(handler.m_fast)
        , m_step(handler.rowStep())
    {
        for (auto it = channels.cbegin(); it != channels.cend(); ++it) {
            Column c;
            c.actual = handler.m_actual.value(it.key());
            c.minimum = handler.m_minimum.value(it.key());
            c.maximum = handler.m_maximum.value(it.key());
            c.fastChannel = it->blockPeriod == 100;
            m_rows = std::max<uint64_t>(m_rows, uint64_t(c.actual.size()));
            m_columns.push_back(std::move(c));
        }
        header(channels, startText, name);
    }

    bool open(const QString &filePath)
    {
        m_file.setFileName(filePath);
        m_file.setDirectWriteFallback(false);
        return m_file.open(QIODevice::WriteOnly);
    }

    // True when every row is written (or writing failed: see failed()).
    bool writeRows(int budgetMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (m_row < m_rows && !m_failed) {
            row(m_row++);
            if (m_buffer.size() >= kFlushBytes) {
                flush();
                if (budgetMs >= 0 && clock.elapsed() >= budgetMs)
                    return false;
            }
        }
        flush();
        return true;
    }

    bool commit()
    {
        flush();
        if (m_failed) {
            m_file.cancelWriting();
            return false;
        }
        return m_file.commit();
    }

    bool failed() const { return m_failed; }
    double progress() const { return m_rows == 0 ? 1.0 : double(m_row) / double(m_rows); }

private:
    struct Column
    {
        QVector<double> actual, minimum, maximum;
        bool fastChannel = false;
    };

    void endLine() { m_buffer.push_back('\n'); }
    void cell(const QString &text)
    {
        csvtext::appendText(m_buffer, text, m_separator);
        m_buffer.push_back(m_separator);
    }
    // A header line: the label, then text in the first of each channel's three columns.
    void channelLine(const QString &label, const std::vector<QString> &texts)
    {
        cell(label);
        for (const QString &text : texts) {
            cell(text);
            m_buffer.push_back(m_separator);
            m_buffer.push_back(m_separator);
        }
        endLine();
    }

    void header(const LoadedChannelTable &channels, const QString &startText, const QString &name)
    {
        const int blank = startText.indexOf(QLatin1Char(' '));
        const QString date = blank < 0 ? startText : startText.left(blank);
        const QString time = blank < 0 ? QString() : startText.mid(blank + 1);
        std::vector<QString> names, dates, times, descriptions, units, indexes;
        for (const LoadedChannel &c : channels) {
            names.push_back(name);
            dates.push_back(date);
            times.push_back(time);
            descriptions.push_back(c.description);
            units.push_back(UnitManager::unitName(c.quantity, c.currentUnitType, c.customUnit));
            indexes.push_back(c.name);
        }
        cell(MeasurementoCsvHandler::tr("Messungsdateiname"));
        cell(name + QStringLiteral(".dwco"));
        endLine();
        channelLine(MeasurementoCsvHandler::tr("Messungsname"), names);
        channelLine(MeasurementoCsvHandler::tr("Datum"), dates);
        channelLine(MeasurementoCsvHandler::tr("Zeit"), times);
        channelLine(MeasurementoCsvHandler::tr("Kanalname"), descriptions);
        channelLine(MeasurementoCsvHandler::tr("Einheit"), units);
        channelLine(MeasurementoCsvHandler::tr("Kanalindex"), indexes);
        cell(MeasurementoCsvHandler::tr("Zeit [s] / Punkte"));
        for (size_t i = 0; i < m_columns.size(); ++i) {
            cell(QStringLiteral("MIN value"));
            cell(QStringLiteral("MAX value"));
            cell(QStringLiteral("ACT value"));
        }
        endLine();
    }

    void number(double v)
    {
        csvtext::appendNumber(m_buffer, v, m_decimal);
        m_buffer.push_back(m_separator);
    }

    void row(uint64_t r)
    {
        csvtext::appendTime(m_buffer, r * m_step, m_fast, m_decimal);
        m_buffer.push_back(m_separator);
        for (const Column &c : m_columns) {
            uint64_t at = r;
            bool has = true;
            if (m_fast && !c.fastChannel) {
                has = r % 10 == 0;
                at = r / 10;
            }
            if (has && at < uint64_t(c.actual.size())) {
                const int i = int(at);
                number(i < c.minimum.size() ? c.minimum[i] : 0.0);
                number(i < c.maximum.size() ? c.maximum[i] : 0.0);
                number(c.actual[i]);
            } else {
                m_buffer.append(3, m_separator);
            }
        }
        endLine();
    }

    void flush()
    {
        if (m_buffer.empty() || m_failed)
            return;
        if (m_file.write(m_buffer.data(), qint64(m_buffer.size())) != qint64(m_buffer.size()))
            m_failed = true;
        m_buffer.clear();
    }

    const char m_separator;
    const char m_decimal;
    const bool m_fast;
    const uint64_t m_step;
    std::vector<Column> m_columns;
    uint64_t m_rows = 0;
    uint64_t m_row = 0;
    std::string m_buffer;
    QSaveFile m_file;
    bool m_failed = false;
};

MeasurementoCsvHandler::MeasurementoCsvHandler(QObject *parent)
    : QObject(parent)
{
    m_sliceTimer.setSingleShot(true);
    m_sliceTimer.setInterval(0);
    connect(&m_sliceTimer, &QTimer::timeout, this, &MeasurementoCsvHandler::runSlice);
}

MeasurementoCsvHandler::~MeasurementoCsvHandler() = default;

// ---- reading ---------------------------------------------------------------------------------

bool MeasurementoCsvHandler::beginLoad(const QString &path, const QString &name)
{
    m_channels.clear();
    m_actual.clear();
    m_minimum.clear();
    m_maximum.clear();
    m_fast = false;
    // A header without start time must not show the previous measurement's.
    m_startText.clear();
    m_reader = std::make_unique<MeasurementBlockReader>();
    const auto status = m_reader->open(QFileInfo(path).absolutePath(), name,
                                       MeasurementDataFile::kDataIndexExtension,
                                       MeasurementDataFile::kDataExtension);
    if (status != MeasurementBlockReader::Status::Ok) {
        m_reader.reset();
        return false;
    }
    return true;
}

bool MeasurementoCsvHandler::continueLoad(int budgetMs)
{
    using namespace cbornodes;
    namespace mb = measurementblocks;
    QElapsedTimer clock;
    clock.start();
    while (m_reader && !m_reader->atEnd()) {
        if (budgetMs >= 0 && clock.elapsed() >= budgetMs)
            return false;
        // A block that cannot be read or is not what its type says is left out.
        const auto block = m_reader->next();
        if (!block)
            continue;
        switch (mb::blockType(*block)) {
        case MeasurementDataFile::BLOCK_HEADER: {
            const wrapper::Map *header = block->children.size() > 1 ? asMap(block->children[1]) : nullptr;
            if (header)
                readText(*header, "startMeasDateTime", m_startText);
            break;
        }
        case MeasurementDataFile::BLOCK_CHANNEL: {
            LoadedChannel record;
            if (!mb::readChannel(*block, record, false))
                break;
            record.unit.reset(UnitManager::createUnit(record.quantity, 0, 0, record.customUnit, nullptr));
            m_channels.insert(record.index, record);
            m_actual.insert(record.index, {});
            m_minimum.insert(record.index, {});
            m_maximum.insert(record.index, {});
            break;
        }
        case MeasurementDataFile::BLOCK_SAMPLES: {
            mb::SampleBlock samples;
            if (mb::readSampleBlock(*block, samples) && samples.channel < m_channels.size()
                && m_channels.contains(samples.channel))
                convertSampleBlock(samples.channel, samples.period, samples.data, samples.size, samples.flags);
            break;
        }
        default:
            break; // version and checksum blocks
        }
    }
    m_reader.reset();
    return true;
}

void MeasurementoCsvHandler::loadMeasurement(const QString &path, const QString &name)
{
    if (beginLoad(path, name))
        continueLoad(-1);
}

void MeasurementoCsvHandler::convertSampleBlock(int channelIndex, uint32_t period, const uint8_t *data,
                                                size_t size, uint8_t flags)
{
    const auto it = m_channels.find(channelIndex);
    if (it == m_channels.end())
        return;
    if (period == 100)
        m_fast = true;
    it->blockPeriod = period;
    AbstractUnit *unit = it->unit.get();
    QVector<double> &actual = m_actual[channelIndex];
    QVector<double> &minimum = m_minimum[channelIndex];
    QVector<double> &maximum = m_maximum[channelIndex];
    const bool triplets = flags == MeasurementDataFile::ENCODING_INT16_TRIPLETS
                          || flags == MeasurementDataFile::ENCODING_FLOAT_TRIPLETS;
    const size_t perPoint = MeasurementDataFile::bytesPerPoint(flags);
    if (perPoint != 0) {
        const int more = int(size / perPoint);
        actual.reserve(actual.size() + more);
        if (triplets) {
            minimum.reserve(minimum.size() + more);
            maximum.reserve(maximum.size() + more);
        }
    }
    measurementblocks::forEachSample(flags, data, size, *it, [&](uint64_t, double act, double min, double max) {
        actual.append(unit->convert(act));
        if (triplets) {
            minimum.append(unit->convert(min));
            maximum.append(unit->convert(max));
        }
    });
}

uint64_t MeasurementoCsvHandler::rowStep() const
{
    uint64_t step = 0;
    for (auto it = m_channels.cbegin(); it != m_channels.cend(); ++it) {
        if (it->blockPeriod != 0 && !m_actual.value(it.key()).isEmpty())
            step = step == 0 ? it->blockPeriod : std::min(step, it->blockPeriod);
    }
    if (step != 0)
        return step;
    for (const LoadedChannel &c : m_channels) {
        const uint64_t period = uint32_t(c.samplingPeriod);
        if (period != 0)
            step = step == 0 ? period : std::min(step, period);
    }
    return step != 0 ? step : 1000;
}

// ---- writing ---------------------------------------------------------------------------------

bool MeasurementoCsvHandler::saveCsvFile(const QString &folder, const QString &name)
{
    return writeCsvFile(folder, name, m_channels, m_startText);
}

bool MeasurementoCsvHandler::writeCsvFile(const QString &folder, const QString &name,
                                          const LoadedChannelTable &channels, const QString &startText)
{
    if (!storedfiles::isPlainFileName(name))
        return false;
    Writer writer(*this, channels, startText, name, csvFormatNow(this));
    if (!writer.open(folder + QLatin1Char('/') + name + QStringLiteral(".csv")))
        return false;
    writer.writeRows(-1);
    return writer.commit();
}

// ---- the export of the selection -------------------------------------------------------------

void MeasurementoCsvHandler::handleSaveMeasurementsToCsv()
{
    if (exportRunning())
        return; // the running export takes the selection it found
    auto *files = qobject_cast<UsbFileManager *>(parent());
    if (!files)
        return;
    for (Measurement *entry : files->getMeasurementList()) {
        if (entry && entry->getMeasurementSelected())
            m_queue.append({entry, entry->getMeasurementPath(), entry->getMeasurementName()});
    }
    if (m_queue.isEmpty())
        return;
    m_total = m_queue.size();
    m_done = m_written = m_failed = 0;
    setProgress(0);
    emit exportRunningChanged();
    emit signalPopUpMessage(tr("CSV-Export läuft ..."), InProgress, false, ModuleStorage, ExportRunningCode);
    startNext();
}

void MeasurementoCsvHandler::startNext()
{
    if (m_queue.isEmpty()) {
        m_stage = Stage::Idle;
        setProgress(100);
        emit signalPopUpMessage(tr("CSV-Export läuft ..."), RemoveInProgress, false, ModuleStorage,
                                ExportRunningCode);
        if (m_failed > 0)
            emit signalPopUpMessage(tr("CSV-Export fehlgeschlagen"), Warning, false, ModuleStorage,
                                    ExportFailedCode);
        else
            emit signalPopUpMessage(tr("CSV-Dateien auf USB-Stick gespeichert"), Information, false,
                                    ModuleStorage, ExportDoneCode);
        emit exportRunningChanged();
        emit exportFinished(m_written, m_failed);
        return;
    }
    m_current = m_queue.takeFirst();
    m_stage = Stage::Loading;
    // A measurement that cannot be read still gets its header lines.
    if (!beginLoad(m_current.path, m_current.name))
        m_reader.reset();
    m_sliceTimer.start();
}

void MeasurementoCsvHandler::runSlice()
{
    if (m_stage == Stage::Loading) {
        if (!continueLoad(kSliceMs)) {
            setProgress(int((m_done + 0.5 * m_reader->progress()) * 100 / m_total));
            m_sliceTimer.start();
            return;
        }
        m_stage = Stage::Writing;
        if (!storedfiles::isPlainFileName(m_current.name)) {
            finishCurrent(false);
            return;
        }
        m_writer = std::make_unique<Writer>(*this, m_channels, m_startText, m_current.name, csvFormatNow(this));
        const QString target = platform::devicePath(QString::fromLatin1(kStickRoot)) + QLatin1Char('/')
                               + m_current.name + QStringLiteral(".csv");
        if (!m_writer->open(target)) {
            finishCurrent(false);
            return;
        }
    }
    if (m_stage == Stage::Writing && m_writer) {
        if (!m_writer->writeRows(kSliceMs)) {
            setProgress(int((m_done + 0.5 + 0.5 * m_writer->progress()) * 100 / m_total));
            m_sliceTimer.start();
            return;
        }
        finishCurrent(m_writer->commit());
    }
}

void MeasurementoCsvHandler::finishCurrent(bool written)
{
    m_writer.reset();
    ++m_done;
    if (written)
        ++m_written;
    else
        ++m_failed;
    if (m_current.entry)
        m_current.entry->setMeasurementSelected(false);
    m_current = Pending();
    setProgress(m_done * 100 / m_total);
    startNext();
}

void MeasurementoCsvHandler::setProgress(int percent)
{
    if (m_progress == percent)
        return;
    m_progress = percent;
    emit exportProgressChanged();
}

} // namespace managers
