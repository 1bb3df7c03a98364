#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>

#include <atomic>
#include <memory>

namespace platform {
class PipedCommand;
}

namespace managers {

class UpdateManager;

// What the update manager and its extraction worker share: the manager's request to stop, and
// the SHA-256 of the bytes the worker handed to tar (set before it reports back).
struct ExtractionState
{
    std::atomic<bool> cancel{false};
    QByteArray digest;
};

// Unpacks one update archive into the target root: the program reads the archive and feeds it
// to "tar" through a pipe, hashing the same bytes, so that what is installed is what the
// manager can compare with the verified digest. Lives on the thread "Extract new Software";
// reports to the manager by queued invocations (timerUpdaterStop and handleUpdatedFailed, or
// process_readyExtractFinished) and then emits finished().
class UnzipSoftwareUpdateWorker : public QObject
{
    Q_OBJECT
public:
    // archivePath is the folder (ending in "/"), archiveFileName the archive in it,
    // extractingLocation the target root; all instrument paths.
    UnzipSoftwareUpdateWorker(QObject *parent, UpdateManager *manager, QString archivePath,
                              QString extractingLocation, QString archiveFileName,
                              std::shared_ptr<ExtractionState> state = nullptr);
    ~UnzipSoftwareUpdateWorker() override;

signals:
    void finished();

public slots:
    void extractFiles();
    void extractionFinished(int exit, QProcess::ExitStatus status);
    void readConsoleOutputExtract() {}
    void storagesChecked() {}

private:
    // Feeds the archive to tar; false when it could not be read whole or tar stopped taking it.
    bool feedArchive(const QString &path);

    UpdateManager *m_manager;
    QString m_archivePath;
    QString m_extractingLocation;
    QString m_archiveFileName;
    std::shared_ptr<ExtractionState> m_state;
    std::unique_ptr<platform::PipedCommand> m_tar;
};

} // namespace managers
