#pragma once

#include "Util/Common/Singleton.h"
#include "app/MessageType.h"
#include "app/ModuleListCode.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QTimer;
class QThread;
template <typename T>
class QFutureWatcher;

namespace managers {

// The two root file systems the instrument boots from.
enum partitionNumber { RootPartition1 = 1, RootPartition2 = 2 };

struct ExtractionState;

// Firmware update from a signed archive "firmware_qov_v<version>.tar.gz" with its ".sig" file,
// found on the stick's root or in the internal update folder: the search for the newest one,
// the gates of a start (the battery, no recording held), the signature check (a pool thread),
// the extraction into the root partition that is not running (the thread "Extract new
// Software") and the switch of the boot environment before the restart.
//
// The running system stays bootable whatever fails: the boot environment is switched only when
// the target partition really is mounted, the bytes tar unpacked hash to the verified digest,
// the co-processor file is in place, the file systems are synced and fw_setenv succeeded in
// time. Every failure takes one path: the message "Firmware-Update fehlgeschlagen", the
// progress view closed, the power key working again.
//
// GUI thread; the signature task and the extraction worker reach it only through its future
// and queued invocations.
class UpdateManager : public QObject, public util::Singleton<UpdateManager>
{
    Q_OBJECT
    Q_PROPERTY(bool updateFound READ updateFound WRITE setUpdateFound NOTIFY updateFoundChanged)
    Q_PROPERTY(int progressValue READ progressValue WRITE setProgressValue NOTIFY progressValueChanged)
    Q_PROPERTY(int updateFinished READ updateFinished WRITE setUpdateFinished NOTIFY updateFinishedChanged)
    Q_PROPERTY(bool updateProcessFlag READ updateProcessFlag WRITE setUpdateProcessFlag NOTIFY updateProcessFlagChanged)
    Q_PROPERTY(bool showProgressBar READ showProgressBar WRITE setShowProgressBar NOTIFY showProgressBarChanged)

public:
    static constexpr const char *kStickFolder = "/media/usb0p0/";
    static constexpr const char *kUpdateFolder = "/mnt/mntuser/config/firmwareUpdate/";
    static constexpr const char *kPersistentDataFile = "/cm33_fw/cm33_persistent_data.bin";
    // On the simulated platform only, a PEM public key here replaces the built-in one.
    static constexpr const char *kTestKeyFile = "/run/update-test-key.pem";
    static constexpr int kProgramWaitMs = 30000;
    static constexpr int kProgressTicks = 110;
    static constexpr int kUpdateFailedCode = 2;
    static constexpr int kBatteryTooLowCode = 3;
    static constexpr int kRecordingHeldCode = 5;

    // What the start gates see; each one not given is the application object's: its battery
    // manager, and whether a recording's configuration is held (from a start until the recording
    // is saved or discarded, a logger waiting for its trigger, a series until it ends).
    struct Peers
    {
        std::function<int()> chargePercent;
        std::function<bool()> chargerPresent;
        std::function<bool()> recordingHeld;
    };

    // What the signature check needs, copied when an update starts.
    struct SignatureCheck
    {
        QString archivePrefix;
        QString version;
        QString archiveSuffix;
        QByteArray publicKey;
    };

    explicit UpdateManager(QObject *parent = nullptr);
    ~UpdateManager() override;

    void setPeers(Peers peers) { m_peers = std::move(peers); }
    // How long each waited-for program may take (tests shorten it).
    void setProgramWaitMs(int ms) { m_programWaitMs = ms; }

    bool updateFound() const { return m_updateFound; }
    int progressValue() const { return m_progressValue; }
    int updateFinished() const { return m_updateFinished ? 1 : 0; }
    bool updateProcessFlag() const { return m_updateProcessFlag; }
    bool showProgressBar() const { return m_showProgressBar; }
    int activePartition() const { return m_activePartition; }
    QString archiveFileName() const { return m_archiveFileName; }
    QString signatureFileName() const { return m_signatureFileName; }
    // The folder the offered archive was found in.
    QString archiveLocation() const { return m_archiveLocation; }
    // The built-in update-signing key (PEM).
    QByteArray publicKey() const { return m_publicKey; }
    // The key archives are checked with: the built-in one, or on the simulated platform the
    // test key file of the device root when there is one.
    QByteArray signingKey() const;

    // The check of an archive and its signature file (device paths); the archive's SHA-256 goes
    // to digest when the signature holds. Reads nothing of a manager; any thread.
    static bool verifyArchive(const SignatureCheck &check, const QString &archivePath,
                              const QString &signaturePath, QByteArray *digest = nullptr);
    // The archive version in a file name (the eight characters before its last seven) is newer
    // than the given one.
    static bool isNewerVersion(const QString &candidate, const QString &than);
    // Empties a folder without following symbolic links; false at the first failure.
    static bool removeDirectoryContents(const QString &path);
    static bool removeDirectoryRecursively(const QString &path);

signals:
    void updateFoundChanged();
    void progressValueChanged();
    void updateFinishedChanged();
    void updateProcessFlagChanged();
    void showProgressBarChanged();
    void signalEnableStartUpdate();
    void disablePowerButtonOnProgressSignal(bool option);
    void updateFailedExitScreen();
    void emitRestartApp();
    // The target partition is mounted and empty; the extraction starts next.
    void installTargetReady(int partition);
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);

public slots:
    void initialize();
    void findNewestFirmwareFile(QString location);
    QString getNewSoftWareName() const { return m_newSoftwareName; }
    void readActivePartition(QString consoleOutput);
    void checkBatery();
    void startUpdateFirmware();
    void updateFirmware(QString location);
    void updatePeriodically();
    void timerUpdaterStop();

    bool startUpdateObjectDirectoryUSBOption() const { return m_usbOption; }
    void setStartUpdateObjectDirectoryUSBOption(bool newStartUpdateObjectDirectory);
    bool startUpdateObjectDirectoryInternalOption() const { return m_internalOption; }
    void setStartUpdateObjectDirectoryInternalOption(bool newStartUpdateObjectDirectory);

    bool verifyRsaSig(QString updateFileName, QString updateFileSig);

    void startUpdateProcess();
    bool extractFiles(QString archivePath, QString extractingLocation, QString archiveFileName);
    void process_readyExtractFinished();
    bool mountPartition(managers::partitionNumber partition);
    void handleUpdatedFailed();
    void delay(uint seconds);
    bool setBootEnvironment(managers::partitionNumber partition);
    void cleanUpdateFolder();
    // The stick went: an extraction reading from it ends in the failure path.
    void handleUsbRemoved();

    void setUpdateFound(bool newUpdateFound);
    void setProgressValue(int value);
    void setUpdateFinished(bool status);
    void setUpdateProcessFlag(bool value);
    void setShowProgressBar(bool value);

private:
    // The update being installed, fixed when it starts.
    struct Job
    {
        QString location;
        QString archiveFileName;
        QString signatureFileName;
        partitionNumber target = RootPartition2;
        bool fromUpdateFolder = false;
        bool sourceGone = false; // the stick it is read from was removed
    };

    SignatureCheck currentCheck() const;
    bool carryPersistentData(const QString &newRoot);
    bool runWaited(const QString &program, const QStringList &arguments);
    Peers peers();
    // The gates every start passes, screen or service: no recording held (an update ends with a
    // restart), then the battery. Each refusal tells the user; true when the update may start.
    bool updateMayStart();
    bool refuseWhileRecordingHeld();
    void stopExtraction();

    Peers m_peers;
    int m_programWaitMs = kProgramWaitMs;
    QTimer *m_progressTimer = nullptr;
    int m_progressTicks = 0;
    QFutureWatcher<bool> *m_verifyWatcher = nullptr;
    bool m_updateProcessFlag = false;
    QString m_archivePrefix;
    QString m_archiveSuffix;
    QString m_signatureSuffix;
    QString m_archiveFileName;
    QString m_signatureFileName;
    QString m_newSoftwareName;
    QString m_archiveLocation;
    int m_activePartition = 0;
    bool m_updateFound = false;
    int m_progressValue = 0;
    bool m_updateFinished = false;
    bool m_usbOption = false;
    bool m_internalOption = false;
    bool m_showProgressBar = false;
    QByteArray m_publicKey;

    Job m_job;
    std::shared_ptr<QByteArray> m_verifiedDigest;
    std::shared_ptr<ExtractionState> m_extraction;
    QPointer<QThread> m_extractionThread;
};

} // namespace managers
