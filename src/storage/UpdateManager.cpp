/*
 * Takes an update archive from a folder search to a restart into the other root partition.
 * findNewestFirmwareFile fills the offer, and updateFirmware copies it into m_job and checks the
 * signature on a pool thread. startUpdateProcess then mounts and empties the root that is not
 * running, and extractFiles starts a worker thread. That worker reports back to
 * process_readyExtractFinished, which compares digests and switches the boot environment last.
 * initialize() must run first, since it sets the name patterns and finds the running partition.
 * Steps that fail end in handleUpdatedFailed, which resets the state for another attempt.
 */
#include "storage/UpdateManager.h"

#include "Util/Common/FirmwareVersion.h"
#include "Util/Common/RegularFile.h"
#include "app/BatteryManager.h"
#include "app/QtApplicationManager.h"
#include "maintenance/ObjectDirectoryAccess.h"
#include "platform/DevicePath.h"
#include "platform/SystemCommandRunner.h"
#include "storage/Sha256Hash.h"
#include "storage/SignatureVerifier.h"
#include "storage/UnzipSoftwareUpdateWorker.h"
#include "Util/Common/FileUtils.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace managers {

namespace {

// The public half of the update-signing key; archives carry a signature made with its private
// half, which never leaves the release machine.
const char kProductionPublicKey[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA9iOftdEqU1WfkeWMPNaO\n"
    "KyaCChSvem3kHBV6Oq3mj6wleoGnC3BxTg/hkqEtmfRGbQTNg/sKBZxWz9oO2vEy\n"
    "LdB78JpfvGt1rc1rhpbHbYkVHUb5ONJpRBjba9Syhre6kvQ8dcIFw3NmxmmvPmW9\n"
    "NWAtICHlznWjM60JmJs7WGH0rS7pa52LqkTLU0xEtBB8ozMJiohUdAmqX+MaMRRN\n"
    "XQnvS1DeSB8chHFvr6mDVc3Ts0uAvhJg7yreZE0PbMSqfoEmetDLMKkBztUgRFyY\n"
    "rcpYvNQEOkV9TJ2SQ0rvM5o84HcZLL4qxl1+labCFFWKX5X2r1Et8FgL+dfxpeWO\n"
    "lQIDAQAB\n"
    "-----END PUBLIC KEY-----\n";

// Upper bound on what is read of a signature file, so an oversized file costs no more memory than
// this.
constexpr int kSignatureReadBytes = 350;
constexpr uint kRestartPauseSeconds = 2;

// Holds pointers to string literals only, so it can be returned and copied by value without any
// ownership.
struct RootPartition
{
    const char *device;
    const char *mountPoint;
    const char *environmentScript;
};

// Any value other than RootPartition1 yields the second partition, which is why mountPartition
// rejects unknown values before it asks here.
RootPartition rootPartition(partitionNumber partition)
{
    if (partition == RootPartition1)
        return {"/dev/mmcblk0p1", "/mnt/mntrootfs1",
                "/mnt/mntrootfs1/opt/QOVII_Linux_App/bin/env_rootfs1.txt"};
    return {"/dev/mmcblk0p2", "/mnt/mntrootfs2",
            "/mnt/mntrootfs2/opt/QOVII_Linux_App/bin/env_rootfs2.txt"};
}

// A number of the version text: decimal digits from offset up to the first other character.
int versionField(const QString &version, int offset)
{
    // An offset at or past the end, or one on a non-digit, gives 0. For "01.12.03" and offset 3
    // the loop reads 1, then 12, and stops at the dot.
    int value = 0;
    for (int i = offset; i < version.size() && version.at(i).isDigit(); ++i) {
        value = value * 10 + version.at(i).digitValue();
        // Checked after each digit, so value never exceeds 100000 * 10 + 9 and cannot overflow an
        // int, however long the digit run is.
        if (value > 100000)
            break; // two digits are meant; anything longer is simply large
    }
    return value;
}

// The version in an archive's file name: the eight characters before its last seven.
QString versionOfName(const QString &name)
{
    // "firmware_qov_v01.02.03.tar.gz" has 29 characters, so mid(14, 8) gives "01.02.03". A name
    // shorter than 15 characters has no room for a version and gives an empty string, which the
    // search skips.
    return name.size() >= 15 ? name.mid(name.size() - 15, 8) : QString();
}

} // namespace

// Leaves the name patterns empty and the active partition at 0 until initialize() runs; with
// partition 0, startUpdateProcess refuses to install.
UpdateManager::UpdateManager(QObject *parent)
    : QObject(parent)
    , m_publicKey(kProductionPublicKey)
{
}

UpdateManager::~UpdateManager()
{
    stopExtraction();
}

void UpdateManager::stopExtraction()
{
    // The flag is set before the wait, so that the worker can give up early instead of using the
    // whole wait time.
    if (m_extraction)
        m_extraction->cancel = true;
    // The pointer turns null by itself once a finished thread has been deleted, so a completed
    // extraction needs no wait.
    if (m_extractionThread) {
        // Called directly because the quit tied to the worker's finished() is queued to this
        // thread, whose event loop does not run during the wait below.
        m_extractionThread->quit();
        m_extractionThread->wait(10000);
    }
}

// Returns a copy of the injected gates with the gaps filled in. The battery manager is looked up
// when a gate is called, not when it is built, so one that appears later is still found.
UpdateManager::Peers UpdateManager::peers()
{
    Peers peers = m_peers;
    auto battery = [this]() -> BatteryManager * {
        auto *app = QtApplicationManager::fromObject(this);
        return app ? app->batteryManager() : nullptr;
    };
    // Without a battery manager the charge reads 0 and the charger below reads absent, so a start
    // is refused rather than allowed blindly.
    if (!peers.chargePercent)
        peers.chargePercent = [battery] {
            BatteryManager *b = battery();
            return b ? int(b->chargePercent()) : 0;
        };
    if (!peers.chargerPresent)
        peers.chargerPresent = [battery] {
            BatteryManager *b = battery();
            return b && b->vbusPresence();
        };
    if (!peers.recordingHeld)
        peers.recordingHeld = [] { return api::directory::measurementHoldsConfiguration(); };
    return peers;
}

QByteArray UpdateManager::signingKey() const
{
    // Only a desktop with its own device root: on the instrument the built-in key always holds.
    if (platform::SystemCommandRunner::instance().isSimulated()
        && !platform::deviceRoot().isEmpty()) {
        // Read afresh on each call. If the file cannot be opened, the built-in key is used; the
        // read is capped at 64 KiB.
        QFile file(platform::devicePath(QString::fromLatin1(kTestKeyFile)));
        if (file.open(QIODevice::ReadOnly))
            return file.read(64 * 1024);
    }
    return m_publicKey;
}

// --- state ---------------------------------------------------------------------------------

void UpdateManager::initialize()
{
    m_archivePrefix = QStringLiteral("firmware_qov_v");
    m_archiveSuffix = QStringLiteral(".tar.gz");
    m_signatureSuffix = QStringLiteral(".sig");
    m_archiveFileName.clear();
    m_signatureFileName.clear();
    m_newSoftwareName.clear();
    m_archiveLocation.clear();
    // Zero means unknown. It must be reset here because readActivePartition leaves the old value
    // in place when it recognizes nothing.
    m_activePartition = 0;

    // Blocks the caller for up to m_programWaitMs. No usable output leaves the partition unknown,
    // and later installs are then refused.
    const platform::CommandResult result = platform::SystemCommandRunner::instance().run(
        QStringLiteral("/usr/bin/fw_printenv"), {QStringLiteral("bootargs")}, m_programWaitMs);
    QByteArray output = result.standardOutput;
    // QString::fromUtf8 would carry an embedded NUL and what follows it into the text, so the
    // output is cut there first.
    const int nul = output.indexOf('\0');
    if (nul >= 0)
        output.truncate(nul);
    readActivePartition(QString::fromUtf8(output));

    delete m_progressTimer;
    m_progressTimer = nullptr;
    m_progressTicks = 0;
    // Only forgotten, not deleted: a watcher deletes itself when its task finishes. If one is
    // still running, startUpdateProcess later finds no watcher and takes the failure path.
    m_verifyWatcher = nullptr;
    // From here the members are written directly instead of through the setters, so no change
    // signals go out.
    m_updateProcessFlag = false;
    m_updateFound = false;
    m_progressValue = 0;
    m_updateFinished = false;
    m_usbOption = false;
    m_internalOption = false;
    m_showProgressBar = false;
}

void UpdateManager::readActivePartition(QString consoleOutput)
{
    // The kernel's root= argument names the running root; other arguments may name the other
    // partition too. Without one, the first name found counts.
    if (consoleOutput.startsWith(QLatin1String("bootargs=")))
        consoleOutput = consoleOutput.mid(9);
    QString root;
    // The loop does not stop at the first match, so the last root= wins if there are several.
    for (const QString &word : consoleOutput.split(QRegularExpression(QStringLiteral("\\s+")),
                                                   Qt::SkipEmptyParts)) {
        if (word.startsWith(QLatin1String("root=")))
            root = word.mid(5);
    }
    // Once a root= is present it alone decides. One naming neither partition leaves the number at
    // 0 and skips the looser text search below.
    if (!root.isEmpty()) {
        if (root == QLatin1String("/dev/mmcblk0p1"))
            m_activePartition = 1;
        else if (root == QLatin1String("/dev/mmcblk0p2"))
            m_activePartition = 2;
        return;
    }
    // Partition 1 is tested first, so a text naming both gives 1 whatever their order.
    if (consoleOutput.contains(QLatin1String("mmcblk0p1")))
        m_activePartition = 1;
    else if (consoleOutput.contains(QLatin1String("mmcblk0p2")))
        m_activePartition = 2;
}

void UpdateManager::setUpdateFound(bool newUpdateFound)
{
    if (m_updateFound == newUpdateFound)
        return;
    m_updateFound = newUpdateFound;
    emit updateFoundChanged();
}

void UpdateManager::setProgressValue(int value)
{
    if (m_progressValue == value)
        return;
    m_progressValue = value;
    emit progressValueChanged();
}

void UpdateManager::setUpdateFinished(bool status)
{
    // Emits even if the value is unchanged, as do the next two setters; setUpdateFound and
    // setProgressValue stay silent in that case.
    m_updateFinished = status;
    emit updateFinishedChanged();
}

void UpdateManager::setUpdateProcessFlag(bool value)
{
    m_updateProcessFlag = value;
    emit updateProcessFlagChanged();
}

void UpdateManager::setShowProgressBar(bool value)
{
    m_showProgressBar = value;
    emit showProgressBarChanged();
}

// --- search --------------------------------------------------------------------------------

bool UpdateManager::isNewerVersion(const QString &candidate, const QString &than)
{
    // The offsets are the starts of the two-digit fields in "01.02.03". The first differing field
    // decides: "01.10.00" beats "01.09.07" because 10 > 9, where neither 00 nor 07 is looked at.
    for (int offset : {0, 3, 6}) {
        const int a = versionField(candidate, offset);
        const int b = versionField(than, offset);
        if (a != b)
            return a > b;
    }
    // Equal versions are not newer, so the running version is never offered again and, of two
    // archives with the same version, the first in name order is kept.
    return false;
}

void UpdateManager::findNewestFirmwareFile(QString location)
{
    const QDir dir(platform::devicePath(location));
    // A missing folder leaves an earlier offer as it was; it does not withdraw it.
    if (location.isEmpty() || !dir.exists())
        return;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);

    // Starting from the running version means that older or equal archives drop out in the same
    // comparison that picks the newest.
    QString best = QString::fromLatin1(FIRMWARE_VERSION);
    QString archive;
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (!name.contains(m_archivePrefix) || !name.contains(m_archiveSuffix))
            continue;
        const QString version = versionOfName(name);
        // An empty file, such as one left by an interrupted copy, must not win over a complete
        // older archive.
        if (entry.size() < 1 || version.isEmpty() || !isNewerVersion(version, best))
            continue;
        best = version;
        archive = name; // the file that was judged is the one that is installed
    }
    if (archive.isEmpty())
        return;

    // Second pass over the same listing, for a signature carrying the chosen version. Only the
    // newest archive is considered: if it has no signature, an older signed one is not offered
    // instead.
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (!name.contains(m_archivePrefix) || !name.contains(best)
            || !name.contains(m_signatureSuffix))
            continue;
        // The offer changes only as a whole: an archive without its signature replaces
        // nothing.
        m_archiveFileName = archive;
        m_signatureFileName = name;
        // The 14 characters of the prefix and the 8 of the version, such as
        // "firmware_qov_v01.02.03". currentCheck takes the version back from its last eight.
        m_newSoftwareName = archive.left(22);
        m_archiveLocation = location.endsWith(QLatin1Char('/')) ? location
                                                                 : location + QLatin1Char('/');
        setUpdateFound(true);
        return;
    }
}

// --- start ---------------------------------------------------------------------------------

void UpdateManager::checkBatery()
{
    // A refusal needs no signal here, because updateMayStart has already told the user.
    if (updateMayStart())
        emit signalEnableStartUpdate();
}

bool UpdateManager::updateMayStart()
{
    // Asked first and returning at once, so the user sees one message even when the battery is low
    // as well.
    if (refuseWhileRecordingHeld())
        return false;
    const Peers gates = peers();
    // 50 % is the lowest charge accepted without a charger; with one connected any charge will do.
    if (gates.chargePercent() > 49 || gates.chargerPresent())
        return true;
    // Run empty while the other root is written, the instrument would have no good system.
    emit signalPopUpMessage(
        tr("Update nicht möglich. Batterie unter 50 %, bitte ein Ladegerät anschließen"),
        Warning, false, ModuleUpdate, kBatteryTooLowCode);
    return false;
}

bool UpdateManager::refuseWhileRecordingHeld()
{
    // The restart at the end would cut a running recording short and drop a waiting trigger.
    if (!peers().recordingHeld())
        return false;
    emit signalPopUpMessage(
        tr("Update nicht möglich, solange eine Messung läuft oder nicht gespeichert ist"),
        Warning, false, ModuleUpdate, kRecordingHeldCode);
    return true;
}

// Asks the recording gate again, since time may pass between checkBatery and the actual start. The
// battery is not asked again here; that is the part of updateMayStart.
void UpdateManager::startUpdateFirmware()
{
    // A second start (a key pressed twice, a maintenance request meanwhile) changes nothing.
    if (m_updateProcessFlag || refuseWhileRecordingHeld())
        return;
    // Within this class only handleUpdatedFailed releases the key again; after a success it stays
    // locked until the restart.
    emit disablePowerButtonOnProgressSignal(true);
    // The archive is installed from where it was found.
    QString location = m_archiveLocation;
    // Used when no search has recorded a folder; the internal option then chooses between the
    // update folder and the stick.
    if (location.isEmpty())
        location = QString::fromLatin1(m_internalOption ? kUpdateFolder : kStickFolder);
    updateFirmware(location);
}

UpdateManager::SignatureCheck UpdateManager::currentCheck() const
{
    return {m_archivePrefix, m_newSoftwareName.right(8), m_archiveSuffix, signingKey()};
}

void UpdateManager::updateFirmware(QString location)
{
    if (!location.endsWith(QLatin1Char('/')))
        location += QLatin1Char('/');
    // A fresh job clears sourceGone from an earlier attempt. From here the installation uses the
    // job's names, so a later search may change the offer without changing what is unpacked.
    m_job = Job();
    m_job.location = location;
    m_job.archiveFileName = m_archiveFileName;
    m_job.signatureFileName = m_signatureFileName;
    // Both sides are normalized so that a doubled or trailing slash makes no difference. The
    // result decides whether removing the stick matters and whether the folder is emptied after
    // success.
    m_job.fromUpdateFolder =
        QDir::cleanPath(location) == QDir::cleanPath(QString::fromLatin1(kUpdateFolder));
    const QString archivePath = location + m_archiveFileName;
    const QString signaturePath = location + m_signatureFileName;

    setShowProgressBar(true);
    if (!m_progressTimer) {
        m_progressTimer = new QTimer(this);
        connect(m_progressTimer, &QTimer::timeout, this, &UpdateManager::updatePeriodically);
    }
    setUpdateProcessFlag(true);
    m_progressTimer->start(1000);

    m_verifyWatcher = new QFutureWatcher<bool>(this);
    // Both connections are made before setFuture below, so that even a task which ends at once is
    // noticed.
    connect(m_verifyWatcher, &QFutureWatcher<bool>::finished, this, &UpdateManager::startUpdateProcess);
    connect(m_verifyWatcher, &QFutureWatcher<bool>::finished, m_verifyWatcher, &QObject::deleteLater);
    // The task works on copies: a search meanwhile (another stick) cannot change what it checks.
    const SignatureCheck check = currentCheck();
    // Shared with the task, which keeps its own reference. handleUpdatedFailed can therefore drop
    // the manager's one while the task is still writing.
    auto digest = std::make_shared<QByteArray>();
    m_verifiedDigest = digest;
    m_verifyWatcher->setFuture(QtConcurrent::run([check, archivePath, signaturePath, digest] {
        return verifyArchive(check, archivePath, signaturePath, digest.get());
    }));
}

void UpdateManager::updatePeriodically()
{
    // The bar follows time, not work: one tick a second, so 55 ticks show 50 % and after 110 the
    // bar waits at 100 until the timer is stopped.
    m_progressTicks = qMin(m_progressTicks + 1, kProgressTicks);
    setProgressValue(100 * m_progressTicks / kProgressTicks);
}

void UpdateManager::timerUpdaterStop()
{
    // Makes repeated calls harmless: process_readyExtractFinished stops the timer and may then
    // enter handleUpdatedFailed, which stops it again.
    if (!m_progressTimer)
        return;
    m_progressTimer->stop();
    m_progressTimer->deleteLater();
    m_progressTimer = nullptr;
    m_progressTicks = 0;
    setProgressValue(0);
}

// The service's requests pass the same gates as the screen's F4: they start nothing when no
// update is on offer or a gate refuses, and the request then reads false (the object directory
// answers such a request as refused).
void UpdateManager::setStartUpdateObjectDirectoryUSBOption(bool newStartUpdateObjectDirectory)
{
    // True only for the duration of this call, unlike the internal option, which stays set while
    // its update runs.
    m_usbOption = newStartUpdateObjectDirectory;
    if (newStartUpdateObjectDirectory && m_updateFound && updateMayStart())
        startUpdateFirmware();
    m_usbOption = false;
}

void UpdateManager::setStartUpdateObjectDirectoryInternalOption(bool newStartUpdateObjectDirectory)
{
    // Set before the start because startUpdateFirmware reads it to choose the fallback folder.
    // handleUpdatedFailed clears it by passing false, which cannot start anything.
    m_internalOption = newStartUpdateObjectDirectory;
    if (newStartUpdateObjectDirectory && m_updateFound && updateMayStart())
        startUpdateFirmware();
    else
        m_internalOption = false;
}

// --- signature -----------------------------------------------------------------------------

bool UpdateManager::verifyArchive(const SignatureCheck &check, const QString &archivePath,
                                  const QString &signaturePath, QByteArray *digest)
{
    // Regular files only: a stick may hold a pipe (whose opening never ends) or a link there.
    QFile archive;
    if (!util::openRegularFile(archive, platform::devicePath(archivePath)))
        return false;
    Sha256Hash hash;
    // Hashed from the open file, which may be far larger than is sensible to hold in memory at
    // once.
    if (!hash.addData(&archive))
        return false;
    archive.close();
    const QByteArray archiveDigest = hash.result();
    if (archiveDigest.isEmpty())
        return false;
    // The signature covers this text line, not the raw archive, for example
    // "SHA256(firmware_qov_v01.02.03.tar.gz)= " followed by the hex digest and a line feed. As the
    // version is part of it, an archive renamed to a higher version fails the check. Spacing and
    // line feed must stay exactly as they are.
    const QByteArray message = QStringLiteral("SHA256(%1%2%3)= ")
                                   .arg(check.archivePrefix, check.version, check.archiveSuffix)
                                   .toUtf8()
        + archiveDigest.toHex() + '\n';

    QFile signature;
    if (!util::openRegularFile(signature, platform::devicePath(signaturePath)))
        return false;
    const QByteArray signatureText = signature.read(kSignatureReadBytes);
    if (!SignatureVerifier::verify(check.publicKey, message, signatureText))
        return false;
    // Written only after the signature held, so a failed check leaves the digest empty, and
    // process_readyExtractFinished refuses an empty one.
    if (digest)
        *digest = archiveDigest;
    return true;
}

bool UpdateManager::verifyRsaSig(QString updateFileName, QString updateFileSig)
{
    // Hashes the whole archive in the calling thread, unlike the check started by updateFirmware.
    return verifyArchive(currentCheck(), updateFileName, updateFileSig);
}

// --- installation --------------------------------------------------------------------------

void UpdateManager::startUpdateProcess()
{
    // A cancelled future may hold no result, so that is ruled out before result() is asked.
    const bool verified = m_verifyWatcher && !m_verifyWatcher->future().isCanceled()
        && m_verifyWatcher->future().result();
    m_verifyWatcher = nullptr; // it deletes itself
    // sourceGone covers a stick removed during the signature check, when there is no worker yet
    // that could be cancelled.
    if (!verified || m_job.sourceGone || m_activePartition == 0) {
        // Without a known running root there is no partition that may be written.
        handleUpdatedFailed();
        return;
    }
    // Always the partition that is not running: with 1 active, the target is /dev/mmcblk0p2 at
    // /mnt/mntrootfs2.
    m_job.target = m_activePartition == 1 ? RootPartition2 : RootPartition1;
    const QString mountPoint = QString::fromLatin1(rootPartition(m_job.target).mountPoint);
    // Only a partition that really is mounted there is emptied and written; else the mount
    // point of the running root would be.
    if (!mountPartition(m_job.target)
        || !removeDirectoryContents(platform::devicePath(mountPoint))) {
        handleUpdatedFailed();
        return;
    }
    // Emitted before the worker exists, so directly connected slots finish before anything is
    // unpacked.
    emit installTargetReady(int(m_job.target));
    extractFiles(m_job.location, mountPoint, m_job.archiveFileName);
}

bool UpdateManager::runWaited(const QString &program, const QStringList &arguments)
{
    const platform::CommandResult result =
        platform::SystemCommandRunner::instance().run(program, arguments, m_programWaitMs);
    // All three are needed: a program that never started or ran out of time has no exit code worth
    // trusting.
    return result.started && !result.timedOut && result.exitCode == 0;
}

bool UpdateManager::mountPartition(partitionNumber partition)
{
    // rootPartition would turn any other number into the second partition, which might be the
    // running one.
    if (partition != RootPartition1 && partition != RootPartition2)
        return false;
    const RootPartition root = rootPartition(partition);
    const QString device = QString::fromLatin1(root.device);
    const QString mountPoint = QString::fromLatin1(root.mountPoint);
    auto &runner = platform::SystemCommandRunner::instance();
    // Still mounted from an attempt that failed later on.
    if (runner.mountedSource(mountPoint) == device)
        return true;
    QDir().mkpath(platform::devicePath(mountPoint));
    // The exit code alone is not enough. The mount table must also name the expected device,
    // because the caller deletes everything below this mount point next.
    return runWaited(QStringLiteral("mount"), {device, mountPoint})
        && runner.mountedSource(mountPoint) == device;
}

bool UpdateManager::removeDirectoryContents(const QString &path)
{
    const QDir dir(path);
    if (!dir.exists())
        return true;
    // Hidden and System bring in dot files, broken links and device nodes; any left out would stay
    // behind and make the rmdir of their folder fail.
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::DirsFirst);
    for (const QFileInfo &entry : entries) {
        // A link goes as a link: the new root's links name places of the running system.
        const bool ok = entry.isDir() && !entry.isSymLink()
            ? removeDirectoryRecursively(entry.absoluteFilePath())
            : QFile::remove(entry.absoluteFilePath());
        // Stops at once and leaves the rest in place; startUpdateProcess then fails before
        // anything is unpacked.
        if (!ok)
            return false;
    }
    return true;
}

bool UpdateManager::removeDirectoryRecursively(const QString &path)
{
    if (!QDir(path).exists())
        return true;
    // Contents go first, since rmdir removes only empty folders. The two functions call each
    // other, one level deeper for each subfolder.
    if (!removeDirectoryContents(path))
        return false;
    return QDir().rmdir(path);
}

bool UpdateManager::extractFiles(QString archivePath, QString extractingLocation, QString archiveFileName)
{
    auto *thread = new QThread();
    thread->setObjectName(QStringLiteral("Extract new Software"));
    // New for each attempt, so the cancel flag of an earlier one cannot stop this extraction.
    m_extraction = std::make_shared<ExtractionState>();
    auto *worker = new UnzipSoftwareUpdateWorker(nullptr, this, archivePath, extractingLocation,
                                                 archiveFileName, m_extraction);
    // The worker has no parent because Qt refuses to move an object that has one. Its slot runs on
    // the new thread only because of this move.
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &UnzipSoftwareUpdateWorker::extractFiles);
    connect(worker, &UnzipSoftwareUpdateWorker::finished, thread, &QThread::quit);
    // The deferred delete is carried out on the worker's own thread, at the latest when that
    // thread finishes; the thread object then deletes itself as well.
    connect(worker, &UnzipSoftwareUpdateWorker::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_extractionThread = thread;
    thread->start(QThread::InheritPriority);
    // Says only that the thread was launched; success or failure arrives later through queued
    // calls.
    return true;
}

void UpdateManager::handleUsbRemoved()
{
    // Only an archive read from the stick is gone with it.
    if (!m_updateProcessFlag || m_job.fromUpdateFolder)
        return;
    // Both marks are needed: this one is read after the signature check, the cancel flag during
    // extraction. Once the worker has reported success, m_extraction is null and removing the
    // stick no longer matters.
    m_job.sourceGone = true;
    if (m_extraction)
        m_extraction->cancel = true;
}

bool UpdateManager::carryPersistentData(const QString &newRoot)
{
    const QString running = platform::devicePath(QString::fromLatin1(kPersistentDataFile));
    QFile source(running);
    if (!source.exists())
        return true; // the new root keeps what the archive brought
    const QString target = platform::devicePath(newRoot + QString::fromLatin1(kPersistentDataFile));
    // The folder is created first because the archive need not contain it.
    if (!util::FileUtils::makeFolderDurably(QFile::encodeName(QFileInfo(target).absolutePath()).toStdString()) || !source.open(QIODevice::ReadOnly))
        return false;
    // Written beside the file, synced and renamed over it: the new root never lacks it.
    const QByteArray content = source.readAll();
    // readAll returns what it got even after an error, so without this test a shortened file could
    // be carried over.
    if (source.error() != QFileDevice::NoError)
        return false;
    return util::FileUtils::writeFile(QFile::encodeName(target).toStdString(),
                                      reinterpret_cast<const uint8_t *>(content.constData()), size_t(content.size()));
}

bool UpdateManager::setBootEnvironment(partitionNumber partition)
{
    // The script lies inside the partition just written, so it can be run only after the
    // extraction. From its success on, the next boot takes the new root.
    return runWaited(QStringLiteral("/usr/bin/fw_setenv"),
                     {QStringLiteral("--script"),
                      QString::fromLatin1(rootPartition(partition).environmentScript)});
}

void UpdateManager::cleanUpdateFolder()
{
    const QDir dir(platform::devicePath(QString::fromLatin1(kUpdateFolder)));
    if (!dir.exists())
        return;
    // Removes the files directly in the folder whatever their names; subfolders stay. A file that
    // cannot be removed does not hold up the restart.
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(entry.absoluteFilePath());
}

void UpdateManager::process_readyExtractFinished()
{
    timerUpdaterStop();
    // Moved out, which leaves the member null: a later stick removal or failure has nothing left
    // to cancel.
    const std::shared_ptr<ExtractionState> extraction = std::move(m_extraction);
    // What tar unpacked must be what was verified; a file changed in between is refused.
    const bool sameBytes = extraction && m_verifiedDigest && !m_verifiedDigest->isEmpty()
        && extraction->digest == *m_verifiedDigest;
    const QString newRoot = QString::fromLatin1(rootPartition(m_job.target).mountPoint);
    // The order matters and the chain stops at the first failure. The persistent data is in place
    // and synced to disk before the boot environment changes, so a failure before that last step
    // leaves the running system as the one to boot.
    if (!sameBytes || !carryPersistentData(newRoot)
        || !runWaited(QStringLiteral("/bin/sync"), {}) || !setBootEnvironment(m_job.target)) {
        handleUpdatedFailed();
        return;
    }
    // Only now is the archive no longer needed: a failed attempt keeps it for the next.
    if (m_job.fromUpdateFolder)
        cleanUpdateFolder();
    setUpdateFinished(true);
    setShowProgressBar(false);
    // Lets the finished view stay visible for two seconds while events are still handled.
    delay(kRestartPauseSeconds);
    emit emitRestartApp();
}

void UpdateManager::handleUpdatedFailed()
{
    if (m_extraction) {
        // The worker shares this state, so it sees the request even though the manager drops its
        // own reference next.
        m_extraction->cancel = true;
        m_extraction.reset();
    }
    // With no digest to compare against, a success reported late by the worker cannot pass the
    // check in process_readyExtractFinished.
    m_verifiedDigest.reset();
    emit signalPopUpMessage(tr("Firmware-Update fehlgeschlagen"), Error, true,
                            ModuleUpdate, kUpdateFailedCode);
    timerUpdaterStop();
    setUpdateProcessFlag(false);
    setShowProgressBar(false);
    // Passing false only clears the options, so the service reads both requests as no longer
    // active.
    setStartUpdateObjectDirectoryUSBOption(false);
    setStartUpdateObjectDirectoryInternalOption(false);
    emit disablePowerButtonOnProgressSignal(false);
    emit updateFailedExitScreen();
}

void UpdateManager::delay(uint seconds)
{
    // A monotonic deadline: setting the clock meanwhile neither shortens nor stretches it.
    const QDeadlineTimer deadline(qint64(seconds) * 1000, Qt::PreciseTimer);
    // Waits in slices of at most 100 ms while events go on being processed, so other slots of this
    // object can run meanwhile. With 30 ms left the last slice is 30 ms; the lower bound of 1
    // avoids a zero or negative timer.
    while (!deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(int(qBound<qint64>(1, deadline.remainingTime(), 100)), &loop,
                           &QEventLoop::quit);
        loop.exec();
    }
}

} // namespace managers
