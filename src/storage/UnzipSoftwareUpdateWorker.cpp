/*
 * Unpacks an update archive by reading it in chunks and piping them into a tar process, hashing
 * the same bytes on the way, so that the digest covers exactly what tar was given. extractFiles
 * starts tar, lets feedArchive fill its input, waits for its end and passes the result to
 * extractionFinished, which queues the manager's next step. The shared ExtractionState carries the
 * cancel request in and the digest out.
 */
#include "storage/UnzipSoftwareUpdateWorker.h"

#include "Util/Common/RegularFile.h"

#include "platform/DevicePath.h"
#include "platform/SystemCommandRunner.h"
#include "storage/Sha256Hash.h"
#include "storage/UpdateManager.h"

#include <QDir>
#include <QFile>

namespace managers {

namespace {
constexpr qint64 kChunk = 256 * 1024;
// Bytes handed to tar but not yet taken; the reading waits beyond this.
constexpr qint64 kMaxPending = 1024 * 1024;
// Also bounds how long a cancel request can go unnoticed while waiting for tar.
constexpr int kPollMs = 100;
} // namespace

UnzipSoftwareUpdateWorker::UnzipSoftwareUpdateWorker(QObject *parent, UpdateManager *manager,
                                                     QString archivePath,
                                                     QString extractingLocation,
                                                     QString archiveFileName,
                                                     std::shared_ptr<ExtractionState> state)
    : QObject(parent)
    , m_manager(manager)
    , m_archivePath(std::move(archivePath))
    , m_extractingLocation(std::move(extractingLocation))
    , m_archiveFileName(std::move(archiveFileName))
    , m_state(state ? std::move(state) : std::make_shared<ExtractionState>())
{
}

UnzipSoftwareUpdateWorker::~UnzipSoftwareUpdateWorker() = default;

void UnzipSoftwareUpdateWorker::extractFiles()
{
    const QString archive = QDir::cleanPath(m_archivePath + QLatin1Char('/') + m_archiveFileName);
    m_tar = platform::SystemCommandRunner::instance().startPiped(
        QStringLiteral("tar"),
        {QStringLiteral("-xzf"), QStringLiteral("-"), QStringLiteral("-C"),
         platform::devicePath(m_extractingLocation)});
    bool ok = m_tar->started() && feedArchive(archive);
    if (ok) {
        // Tar reads the archive from its standard input and needs the end of file to finish;
        // without this the loop below could wait until a cancel.
        m_tar->closeInput();
        // No time limit on tar itself; only the manager's request (the stick went) ends it.
        while (!m_tar->waitForFinished(kPollMs)) {
            if (m_state->cancel.load()) {
                ok = false;
                break;
            }
        }
    }
    if (!ok)
        m_tar->kill();
    const platform::CommandResult result = m_tar->result();
    m_tar.reset();
    const bool succeeded = ok && result.started && !result.timedOut && result.exitCode == 0;
    // A failure is never reported as 0: tar's exit code 2 is passed on as 2, while a cancelled run
    // whose code is 0 or negative becomes 1.
    extractionFinished(succeeded ? 0 : (result.exitCode > 0 ? result.exitCode : 1),
                       succeeded || result.exitCode >= 0 ? QProcess::NormalExit
                                                         : QProcess::CrashExit);
}

bool UnzipSoftwareUpdateWorker::feedArchive(const QString &path)
{
    // A regular file only: the archive's name may hold a pipe by now (a stick changed after the
    // check), whose opening would wait for good.
    QFile file;
    if (!util::openRegularFile(file, platform::devicePath(path)))
        return false;
    Sha256Hash hash;
    for (;;) {
        if (m_state->cancel.load())
            return false;
        // Checked before each read, so the backlog can pass the limit by one chunk at most, to
        // just under 1.25 MiB. The wait is short, so that the loop comes back to the cancel flag.
        if (m_tar->pendingBytes() >= kMaxPending) {
            if (!m_tar->running())
                return false; // it ended before taking the whole archive
            m_tar->waitForProgress(kPollMs);
            continue;
        }
        const QByteArray chunk = file.read(kChunk);
        // An empty read means either the end or an error, and only a clean end of file may
        // complete the digest.
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError || !file.atEnd())
                return false;
            break;
        }
        hash.addData(chunk);
        if (!m_tar->write(chunk))
            return false;
    }
    // Set only after the whole archive was handed over; a cancelled or failed feed leaves the
    // digest untouched.
    m_state->digest = hash.result();
    return true;
}

void UnzipSoftwareUpdateWorker::extractionFinished(int exit, QProcess::ExitStatus status)
{
    if (m_manager) {
        if (exit != 0 || status != QProcess::NormalExit) {
            // Queued calls run in the manager's own thread, in this order: the timer stops before
            // the failure is handled. They go by name, so a renamed slot is noticed only at run
            // time.
            QMetaObject::invokeMethod(m_manager, "timerUpdaterStop", Qt::QueuedConnection);
            QMetaObject::invokeMethod(m_manager, "handleUpdatedFailed", Qt::QueuedConnection);
        } else {
            QMetaObject::invokeMethod(m_manager, "process_readyExtractFinished",
                                      Qt::QueuedConnection);
        }
    }
    emit finished();
}

} // namespace managers
