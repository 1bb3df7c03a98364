/*
 * Exports the selected measurements one after another as CSV files without blocking the event
 * loop. handleSaveMeasurementsToCsv fills a queue, startNext takes its head and begins the load,
 * and the timer calls runSlice until loading and writing are done. finishCurrent then counts the
 * result and goes back to startNext, which reports the totals once the queue is empty. The slices
 * and the direct saveCsvFile share m_file, which holds one load at a time.
 */
#include "measurement/MeasurementoCsvHandler.h"

#include "app/CSVFormatSettings.h"
#include "app/GuiManager.h"
#include "app/QtApplicationManager.h"
#include "device/PersistentSettings.h"
#include "measurement/Measurement.h"
#include "platform/DevicePath.h"
#include "storage/StoredFileList.h"
#include "storage/UsbFileManager.h"

namespace managers {

namespace {
// Budget of one load or write step. The pass that finishes loading goes straight on to writing, so
// it can use two budgets, about 16 ms.
constexpr int kSliceMs = 8;
const char *const kStickRoot = "/media/usb0p0";
} // namespace

MeasurementoCsvHandler::MeasurementoCsvHandler(QObject *parent)
    : QObject(parent)
{
    // Single shot, because runSlice restarts the timer itself while work is left; a finished
    // export leaves no tick behind.
    m_sliceTimer.setSingleShot(true);
    m_sliceTimer.setInterval(0);
    connect(&m_sliceTimer, &QTimer::timeout, this, &MeasurementoCsvHandler::runSlice);
}

MeasurementoCsvHandler::~MeasurementoCsvHandler() = default;

bool MeasurementoCsvHandler::saveCsvFile(const QString &folder, const QString &name)
{
    return writeCsvFile(folder, name, m_file.channels(), m_file.startText());
}

bool MeasurementoCsvHandler::writeCsvFile(const QString &folder, const QString &name,
                                          const LoadedChannelTable &channels, const QString &startText)
{
    // The name comes from the stick: it must stay a name within folder.
    if (!storedfiles::isPlainFileName(name))
        return false;
    return m_file.write(folder + QLatin1Char('/') + name + QStringLiteral(".csv"), name, channels, startText,
                        csvFormat());
}

int MeasurementoCsvHandler::csvFormat() const
{
    QtApplicationManager *app = QtApplicationManager::fromObject(const_cast<MeasurementoCsvHandler *>(this));
    // The running application's setting wins; the stored one serves when the application, its GUI
    // manager or the format handler is missing.
    if (app && app->guiManager() && app->guiManager()->csvFormatHandling())
        return app->guiManager()->csvFormatHandling()->csvFormat();
    return PersistentSettings::getInstance()->DeviceInfo_CsvFormat();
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
        // Path and name are copied and entry is a QPointer, so a measurement deleted during the
        // export is still written and just not deselected.
        if (entry && entry->getMeasurementSelected())
            m_queue.append({entry, entry->getMeasurementPath(), entry->getMeasurementName()});
    }
    if (m_queue.isEmpty())
        return;
    // Kept apart from the queue, which shrinks as entries are taken, so that percentages keep
    // their base.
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
        // Set before the signals, so that a slot reading exportRunning already gets false.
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
    // Taking the last entry empties the queue; from then on the stage alone keeps exportRunning
    // true.
    m_stage = Stage::Loading;
    // A measurement that cannot be read still gets its header lines.
    m_file.beginLoad(m_current.path, m_current.name);
    m_sliceTimer.start();
}

void MeasurementoCsvHandler::runSlice()
{
    if (m_stage == Stage::Loading) {
        if (!m_file.continueLoad(kSliceMs)) {
            // Loading counts as the first half of a file's share, writing as the second: with 1 of
            // 4 files done and loadProgress at 0.5 this gives (1 + 0.25) * 100 / 4, cut to 31.
            setProgress(int((m_done + 0.5 * m_file.loadProgress()) * 100 / m_total));
            m_sliceTimer.start();
            return;
        }
        m_stage = Stage::Writing;
        if (!storedfiles::isPlainFileName(m_current.name)) {
            finishCurrent(false);
            // finishCurrent has already begun the next measurement, so the steps below must not
            // run for it.
            return;
        }
        m_writer = std::make_unique<MeasurementCsvFile::Writer>(m_file, m_file.channels(), m_file.startText(),
                                                                m_current.name, csvFormat());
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
    // The writer goes before startNext loads the next measurement into the m_file it was built
    // from.
    m_writer.reset();
    ++m_done;
    if (written)
        ++m_written;
    else
        ++m_failed;
    // Through the list, which recounts: select-all and the options follow the rows.
    auto *files = qobject_cast<UsbFileManager *>(parent());
    // Failed measurements are deselected too, so another try needs a new selection.
    if (m_current.entry && files)
        files->measurementFileManager()->setMeasurementSelected(m_current.entry, false);
    m_current = Pending();
    setProgress(m_done * 100 / m_total);
    startNext();
}

void MeasurementoCsvHandler::setProgress(int percent)
{
    // Many slices end on the same whole percent; listeners hear of changes only.
    if (m_progress == percent)
        return;
    m_progress = percent;
    emit exportProgressChanged();
}

} // namespace managers
