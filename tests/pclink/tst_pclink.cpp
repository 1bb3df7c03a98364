#include "../measurement/RecorderFixtures.h"
#include "CrashStates.h"
#include "FolderChanges.h"
#include "NameSwapper.h"
#include "OtherThread.h"
#include "TestApp.h"
#include "TestDeviceRoot.h"
#include "app/KeypadsManager.h"
#include "app/PopUpManager.h"
#include "measurement/Measurement.h"
#include "measurement/MeasurementFileManager.h"
#include "measurement/MeasurementSettings.h"
#include "Util/Common/FileCalls.h"
#include "Util/Common/FileUtils.h"
#include "app/QtApplicationManager.h"
#include "channels/ChannelsManager.h"
#include "measurement/MeasurementManager.h"
#include "measurement/MeasurementNames.h"
#include "measurement/MeasurementSaveInfo.h"
#include "measurement/MeasurementSaveRecovery.h"
#include "measurement/MeasurementWriter.h"
#include "storage/FileCopyer.h"
#include "storage/HandleMoveFilesToUSB.h"
#include "pclink/OnlineModeHandler.h"
#include "storage/UsbManager.h"
#include "device/PersistentSettings.h"
#include "pclink/CommEthChannelImpl.h"
#include "pclink/CommandHandler.h"
#include "pclink/LinkTelegram.h"
#include "pclink/LumitabConnectionManager.h"
#include "pclink/LumitabFileManager.h"
#include "pclink/PcCommand.h"
#include "pclink/VelmorTCPListener.h"
#include "pclink/VelmorUSBListener.h"
#include "platform/SystemCommandRunner.h"
#include "storage/InternalStorageFileManger.h"
#include "storage/NameClaims.h"
#include "storage/UsbFileManager.h"
#include "templates/Template.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QCryptographicHash>
#include <QDomDocument>
#include <QProcess>
#include <QSet>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QXmlStreamReader>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <future>
#include <limits>
#include <mutex>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <unistd.h>

using managers::InternalStorageFileManger;
using managers::LumitabFileManager;
using managers::QtApplicationManager;
using managers::UsbFileManager;

namespace {

QByteArray telegram(uint16_t code, const QByteArray &payload = {})
{
    return LinkTelegram::make(code, payload);
}

QByteArray u32(uint32_t value)
{
    QByteArray out;
    LinkTelegram::appendU32(out, value);
    return out;
}

QByteArray reply(uint16_t code, int32_t value = 0)
{
    return LinkTelegram::makeReply(code, value);
}

using Pieces = QList<QByteArray>;

// Sends telegrams and compares the replies; other replies end the test function at once.
#define EXCHANGE(pc, telegrams, wanted)                                                              \
    do {                                                                                             \
        if (!exchange(pc, telegrams, wanted, __FILE__, __LINE__))                                    \
            return;                                                                                  \
    } while (false)

// A file that announces more bytes than it yields: it ends early, or fails after its bytes.
class ShortFile : public QIODevice
{
public:
    ShortFile(qint64 announced, QByteArray bytes, bool fails)
        : m_announced(announced), m_bytes(std::move(bytes)), m_fails(fails)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    qint64 size() const override { return m_announced; }
    bool isSequential() const override { return false; }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        const qint64 n = std::min<qint64>(max, m_bytes.size() - m_read);
        if (n <= 0)
            return m_fails ? -1 : 0;
        memcpy(data, m_bytes.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 m_announced;
    QByteArray m_bytes;
    bool m_fails;
    qint64 m_read = 0;
};
using Telegrams = QList<QByteArray>;

// Processes that keep cores busy while they live.
struct BusyLoops
{
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto process = std::make_unique<QProcess>();
            process->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            processes.push_back(std::move(process));
        }
    }
    bool running() const
    {
        for (const auto &process : processes)
            if (!process->waitForStarted(10000))
                return false;
        return true;
    }
    ~BusyLoops()
    {
        for (const auto &process : processes) {
            process->kill();
            process->waitForFinished(10000);
        }
    }
    std::vector<std::unique_ptr<QProcess>> processes;
};

// Bytes the system holds unread for a plain socket.
int unreadIn(int fd)
{
    int unread = 0;
    return ::ioctl(fd, FIONREAD, &unread) == 0 ? unread : -1;
}

const QStringList kRecordingSuffixes{"dwco", "dwco.index", "dwco.preview", "dwco.preview.index"};
using Recording = QMap<QString, QByteArray>; // a recording's four files by suffix

// A save of a recording as the engine writes it, held open between its start and its end when
// asked; the comment makes its bytes differ from another recording's.
struct Save
{
    Save(const QString &dir, const QString &name, const QString &comment)
    {
        MeasurementSaveInfo record;
        record.dir = dir;
        record.name = name;
        record.comment = comment;
        record.start = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
        record.stop = QDateTime(QDate(2024, 3, 5), QTime(14, 9, 10));
        info = record.toVariant();
        writer.setChannelsManager(&channels);
    }
    bool open() { return writer.openFiles(info); }
    bool close()
    {
        writer.writeHeaderBlock(info);
        return writer.closeFiles(info);
    }
    bool run() { return open() && close(); }

    managers::ChannelsManager channels;
    MeasurementWriter writer;
    QVariant info;
};

// The four files of a recording in a folder (host path); a missing one is absent.
Recording recordingAt(const QString &folder, const QString &name)
{
    Recording out;
    for (const QString &suffix : kRecordingSuffixes) {
        QFile file(folder + '/' + name + '.' + suffix);
        if (file.open(QIODevice::ReadOnly))
            out.insert(suffix, file.readAll());
    }
    return out;
}

bool wholeAt(const QString &folder, const QString &name)
{
    const QString base = folder + '/' + name + '.';
    return MeasurementSaveRecovery::isWholeFamily(base + "dwco", base + "dwco.preview", base + "dwco.index",
                                                  base + "dwco.preview.index");
}

// Bytes that differ from position to position, as the PC's tests send: no recording.
QByteArray pattern(int size, int seed)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = char((i * 7 + seed + i / 251) & 0xFF);
    return out;
}

// The folder's files (hidden ones too) by name.
QMap<QString, QByteArray> filesIn(const QString &folder)
{
    return CrashStates::filesIn(folder);
}

// A measurement folder as a cut left it, repaired as the next start (internal storage) or the
// stick's mount does.
void repairAsAtStart(const QString &folder, bool internal)
{
    MeasurementSaveRecovery::repairFolder(folder);
    util::FileUtils::removeStaleTemporaries(folder.toStdString(), [](const std::string &) { return false; });
    if (internal)
        MeasurementSaveRecovery::removeLoosePieces(folder);
}

// The upload of one file: command 18 and its data in one command 19.
QByteArray uploadTelegrams(const QByteArray &path, const QByteArray &content)
{
    return telegram(18, u32(uint32_t(content.size())) + path) + telegram(19, content);
}

// The rows of an upload test: the addressed storage ("SDC" or "USB"), and whether a recording
// of the upload's name is stored there already.
void storageAndOverRows()
{
    QTest::addColumn<QByteArray>("storage");
    QTest::addColumn<bool>("over");
    for (const QByteArray storage : {"SDC", "USB"})
        for (const bool over : {false, true})
            QTest::newRow(qPrintable(QStringLiteral("%1%2").arg(storage == "SDC" ? "internal" : "stick",
                                                                over ? ", over a stored recording" : "")))
                    << storage << over;
}

// How many recordings of exactly these four files, whole, the folders hold under any name.
int storedRecordings(const QStringList &folders, const Recording &recording)
{
    int count = 0;
    for (const QString &folder : folders)
        for (const QString &file : QDir(folder).entryList({"*.dwco"}, QDir::Files | QDir::Hidden | QDir::System)) {
            const QString name = file.chopped(5);
            if (recordingAt(folder, name) == recording && wholeAt(folder, name))
                ++count;
        }
    return count;
}

// How many files of exactly these bytes the folders hold.
int storedFiles(const QStringList &folders, const QByteArray &bytes)
{
    int count = 0;
    for (const QString &folder : folders)
        for (const QString &file : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            QFile in(folder + '/' + file);
            if (in.open(QIODevice::ReadOnly) && in.readAll() == bytes)
                ++count;
        }
    return count;
}

int fileCount(const QStringList &folders)
{
    int count = 0;
    for (const QString &folder : folders)
        count += QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size();
    return count;
}

// Names of a folder that a FAT stick would hold as one file.
QStringList namesOneOnFat(const QString &folder)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (seen.contains(name.toCaseFolded()))
            out << name;
        seen.insert(name.toCaseFolded());
    }
    return out;
}

// Holds a thread at a point until released, and lets the test thread wait for it to get there.
class Gate
{
public:
    // On the held thread: the first call waits for release(), later ones pass.
    void hold()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_held)
            return;
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
    }
    // Serves this thread's events meanwhile: the held thread may have asked for them first.
    bool reached()
    {
        return QTest::qWaitFor([this] {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_held;
        }, 30000);
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
};

} // namespace

Q_DECLARE_METATYPE(Pieces)

Q_DECLARE_METATYPE(util::FileUtils::RenameSupport)

// The PC link as the PC program meets it over TCP: telegram framing, the command handler's
// replies, one PC at a time, and the XML listing of the stored files.
class TestPcLink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void channelFramesTheStream_data();
    void channelFramesTheStream();
    void silentPeerIsDropped();
    void peerTakingATransferIsNotSilent();
    void peerTakingTheEndOfATransferIsNotSilent();
    void slowPcKeepsItsDownload_data();
    void slowPcKeepsItsDownload();
    void pcReadingTheEndOfATransferSlowlyIsAnswered();
    void closeTwiceLeavesTheSocketAlone();
    void replies_data();
    void replies();
    void clockTextIsPassedOnAndAcknowledged();
    void secondPcIsClosedFirstStaysServed();
    void peerDisconnectFreesTheLink();
    void reconnectAtOnceIsServed_data();
    void reconnectAtOnceIsServed();
    void driverThreadCallsRunOnTheLinkThread();
    void listingOfEmptyInternalStorage();
    void listingNamesAndEscapes();
    void listingAttributesInTheDocumentedOrder();
    void listingShowsOnlyAnExposedStick();
    void deleteGoesToTheAddressedStorage_data();
    void deleteGoesToTheAddressedStorage();
    void storagePaths_data();
    void storagePaths();
    void measurementParts_data();
    void measurementParts();
    void onlineBlocksAreCut_data();
    void onlineBlocksAreCut();
    void engineNeverKeepsAReleasedHandler();
    void onlineStartRefusedBetweenTheRecordingsOfASeries();
    void failedUploadWriteLeavesNoFile();
    void failedUploadWriteIsAnsweredOnce_data();
    void failedUploadWriteIsAnsweredOnce();
    void uploadWhoseFolderSyncFailsIsAnsweredFailed();
    void fileTransferEndsWithTheFile_data();
    void fileTransferEndsWithTheFile();
    void uploadNeverFollowsALink();
    void stickUploadNeedsAStick();
    void stickTakesThePiecesOfOneNameInAnyLetterCase_data();
    void stickTakesThePiecesOfOneNameInAnyLetterCase();
    void internalStorageKeepsNamesThatDifferInLetterCase();
    void pcDeleteOfTheNameItUploadsEndsTheUpload_data();
    void pcDeleteOfTheNameItUploadsEndsTheUpload();
    void slowStickSyncKeepsTheScreensAndTheLinkFree();
    void downloadWaitsForAPeerThatDoesNotRead();
    void onlineBlocksFollowATransferAndSkipAPeerThatDoesNotRead();
    void unfinishedTelegramDropsThePeer();
    void readsNeverLeaveThroughALink_data();
    void readsNeverLeaveThroughALink();
    void uploadsStayInTheirFolderWhileItIsSwappedForALink();
    void temporariesAreNoStoredFiles_data();
    void temporariesAreNoStoredFiles();
    void uploadsTheListsWouldNotShowAreRefused_data();
    void uploadsTheListsWouldNotShowAreRefused();
    void uploadWhoseFolderLeavesTheStorageIsRefused_data();
    void uploadWhoseFolderLeavesTheStorageIsRefused();
    void uploadLeavesASavesRecordingAlone_data();
    void uploadLeavesASavesRecordingAlone();
    void uploadOfWhichNoPieceCameFreesItsName_data();
    void uploadOfWhichNoPieceCameFreesItsName();
    void heldNameRefusesAnUpload_data();
    void heldNameRefusesAnUpload();
    void uploadHoldsItsNameUntilStoredOrDropped_data();
    void uploadHoldsItsNameUntilStoredOrDropped();
    void moveLeavesARecordingBeingUploadedAlone_data();
    void moveLeavesARecordingBeingUploadedAlone();
    void uploadOverAStoredRecordingIsWholeOrNothing_data();
    void uploadOverAStoredRecordingIsWholeOrNothing();
    void tenFileLimitCountsWhatIsInFlight_data();
    void tenFileLimitCountsWhatIsInFlight();
    void fullStorageKeepsNothingOfAnUnfinishedRecording_data();
    void fullStorageKeepsNothingOfAnUnfinishedRecording();
    void fileStoredWhileAnUploadComesTakesTheLastPlace_data();
    void fileStoredWhileAnUploadComesTakesTheLastPlace();
    void cutStickUploadLeavesNothingAfterThePlug();
    void killedUploadLeavesNothingAfterTheStart_data();
    void killedUploadLeavesNothingAfterTheStart();
    void deleteThatLeavesTheFileIsRefused_data();
    void deleteThatLeavesTheFileIsRefused();
    void moveAndStickUploadKeepEveryStoredFile_data();
    void moveAndStickUploadKeepEveryStoredFile();
    void moveHoldsTheInternalNameUntilItsFileWent_data();
    void moveHoldsTheInternalNameUntilItsFileWent();
    void whatAMoveLeavesStaysListed_data();
    void whatAMoveLeavesStaysListed();
    void placingCutAtEveryStepKeepsOldOrNew_data();
    void placingCutAtEveryStepKeepsOldOrNew();
    void placingWhoseTakeBackFailsIsNeverMixed_data();
    void placingWhoseTakeBackFailsIsNeverMixed();
    void placingLeftByErrorsIsSettledOnceTheStorageAnswers_data();
    void placingLeftByErrorsIsSettledOnceTheStorageAnswers();
    void placingAndItsRepairCutAtEveryStep_data();
    void placingAndItsRepairCutAtEveryStep();
    void placingWhoseSyncFailsIsAFailedStep();
    void placingRenameWhoseSyncFailsIsTakenBack_data();
    void placingRenameWhoseSyncFailsIsTakenBack();
    void repairWithAnErrorAtAnyStepKeepsOldOrNew_data();
    void repairWithAnErrorAtAnyStepKeepsOldOrNew();
    void repairLeavesAStrangersStepFileAlone_data();
    void repairLeavesAStrangersStepFileAlone();
    void placingThatFailsKeepsTheStoredRecording_data();
    void placingThatFailsKeepsTheStoredRecording();
    void uploadOntoAFileSystemWithoutNoReplaceIsStored_data();
    void uploadOntoAFileSystemWithoutNoReplaceIsStored();
    void uploadUnreadAtItsListingIsListedWhole_data();
    void uploadUnreadAtItsListingIsListedWhole();
    void deleteCutAtEveryStepLeavesWholeOrGone_data();
    void deleteCutAtEveryStepLeavesWholeOrGone();
    void uploadOntoFatThroughFuseIsWhole_data();
    void uploadOntoFatThroughFuseIsWhole();
    void uploadCutAtEveryCallKeepsWhatWasAnswered_data();
    void uploadCutAtEveryCallKeepsWhatWasAnswered();
    void saveOntoAFreshStickCutAtEveryCallKeepsTheRecording();
    void cutPlacingWhosePiecesTheJournalDoesNotKnowIsNeverMixed();
    void deleteWithOneFailedRemovalIsFinishedAtTheNextStart_data();
    void deleteWithOneFailedRemovalIsFinishedAtTheNextStart();
    void saveAndUploadOfTheLastPlace_data();
    void saveAndUploadOfTheLastPlace();
    void saveAndUploadOfOneNameKeepBoth_data();
    void saveAndUploadOfOneNameKeepBoth();
    void renameAndUploadOfOneNameKeepBoth_data();
    void renameAndUploadOfOneNameKeepBoth();
    void deleteFromTheListLeavesAnUploadBeingPlaced();
    void pcDeleteOfARecordingTheMoveTakesIsRefused();
    void everyListedFileIsReachedByItsListedName_data();
    void everyListedFileIsReachedByItsListedName();
    void noBlockFollowsTheAnswerToAStop();
    void stopAnswersWhetherAMeasurementRuns();
    void namesTheListingCannotCarry_data();
    void namesTheListingCannotCarry();
    void pcThatNeverReadsIsDroppedWithinItsBound_data();
    void pcThatNeverReadsIsDroppedWithinItsBound();
    void pcWithALargeBufferKeepsItsDownload_data();
    void pcWithALargeBufferKeepsItsDownload();

private:
    // A connected client socket and the server side of it.
    void socketPair(std::unique_ptr<QTcpSocket> &client, QTcpSocket *&server);
    // Sends bytes and waits until the receiving side has taken them in.
    void sendAndWaitForArrival(QTcpSocket &client, QTcpSocket *server, const QByteArray &bytes);
    // The manager, listening on a free port, and a PC connected to it.
    void startManager();
    // A PC that does not read: it takes in only a few KiB, the rest waits in the network.
    std::unique_ptr<QTcpSocket> connectPc(bool reading = true);
    struct DeleteStart
    {
        std::unique_ptr<managers::UsbManager> sticks;
        QString folder;
        Recording stored;
        std::unique_ptr<QTcpSocket> pc;
    };
    void startForDelete(int storage, DeleteStart &start);
    struct UploadStart
    {
        std::unique_ptr<managers::UsbManager> sticks;
        QString folder;
        Recording upload;
    };
    void startForUpload(const QByteArray &storage, bool over, UploadStart &start);
    // Two saved recordings of the name "Alt" of different bytes, a stored one and the PC's.
    void storedAndUploaded(Recording &stored, Recording &upload)
    {
        QVERIFY(QDir().mkpath(m_root->path("/old")) && QDir().mkpath(m_root->path("/new")));
        QVERIFY(Save("/old", "Alt", "stored").run());
        QVERIFY(Save("/new", "Alt", "uploaded").run());
        stored = recordingAt(m_root->path("/old"), "Alt");
        upload = recordingAt(m_root->path("/new"), "Alt");
    }
    // A PC's plain non-blocking socket with the receive buffer it asks for (SO_RCVBUF, as any
    // program may), connected to m_server; server gets the device's side. -1 on failure.
    int connectPlainPc(int receiveBuffer, QTcpSocket *&server);
    // Lists the storages' files, the stick's shown (and connected) or not; the stick manager
    // lives as long as the result.
    std::unique_ptr<managers::UsbManager> showStorage(bool stick)
    {
        std::unique_ptr<managers::UsbManager> sticks(managers::UsbManager::getInstance());
        sticks->setUsbConnected(stick);
        auto *internal = InternalStorageFileManger::getInstance();
        internal->setParent(m_app);
        internal->exposeToQML();
        auto *usb = UsbFileManager::getInstance();
        usb->setParent(m_app);
        if (stick)
            usb->exposeToQML();
        return sticks;
    }
    // Ends early, with what came, once that differs from the start of wanted (when given) or the
    // connection has ended: a failure is told at once, not after the bound.
    QByteArray readExactly(QTcpSocket &socket, int size, const QByteArray &wanted = {});
    // Reads a transfer: telegram first, then next, of these payload lengths; returns the joined
    // payloads without the first skip bytes of the first, which go to head. Empty on a mismatch.
    QByteArray readTelegrams(QTcpSocket &pc, uint16_t first, uint16_t next,
                             const QList<int> &lengths, int skip, QByteArray &head);
    // Sends the telegrams and reads the replies that must come back; false, with the mismatch
    // reported at file and line, when other replies came (EXCHANGE ends the test function then).
    bool exchange(QTcpSocket &pc, const QByteArray &telegrams, const QByteArray &wanted, const char *file, int line)
    {
        pc.write(telegrams);
        return QTest::qCompare(readExactly(pc, wanted.size(), wanted).toHex(' '), wanted.toHex(' '), "replies",
                               "wanted", file, line);
    }
    void writeFile(const QString &devicePath, int bytes = 10)
    {
        QVERIFY(m_root->writeFile(devicePath, QByteArray(bytes, 'x')));
    }
    // A fresh root on tmpfs where there is one, for a test whose many file steps need no real
    // disk sync.
    void rootOnTmpfs()
    {
        if (!QFileInfo(QStringLiteral("/dev/shm")).isDir())
            return;
        const QByteArray tmp = qgetenv("TMPDIR");
        delete m_root;
        qputenv("TMPDIR", "/dev/shm");
        m_root = new TestDeviceRoot;
        if (tmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmp);
        QVERIFY(m_root->installData("PersistentSettings.json", "/mnt/mntuser/config/PersistentSettings.json"));
    }

    QtApplicationManager *m_app = nullptr;
    TestDeviceRoot *m_root = nullptr;
    QTcpServer m_server;
    LumitabConnectionManager *m_manager = nullptr;
};

void TestPcLink::initTestCase()
{
    m_app = QtApplicationManager::fromObject();
    QVERIFY(m_app);
    QCOMPARE(m_app->createEngine(), 0);
    platform::SystemCommandRunner::instance().setBackendOverride(1);
    qputenv("QOVII_PCLINK_PORT", "0");
    QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
}

void TestPcLink::init()
{
    // The link and the order of file steps are tested here, not a disk: thousands of synced
    // steps (a placing cut at every pair of them) need not wait for one that other jobs keep
    // busy.
    m_root = new TestDeviceRoot(TestDeviceRoot::Medium::Memory);
    QVERIFY(m_root->installData("PersistentSettings.json", "/mnt/mntuser/config/PersistentSettings.json"));
}

void TestPcLink::cleanup()
{
    delete m_manager;
    m_manager = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete LumitabFileManager::existingInstance();
    delete InternalStorageFileManger::existingInstance();
    delete UsbFileManager::existingInstance();
    delete managers::PersistentSettings::existingInstance();
    delete m_root;
    m_root = nullptr;
}

void TestPcLink::socketPair(std::unique_ptr<QTcpSocket> &client, QTcpSocket *&server)
{
    client = std::make_unique<QTcpSocket>();
    client->connectToHost(QHostAddress::LocalHost, m_server.serverPort());
    QVERIFY(client->waitForConnected(10000));
    QVERIFY(m_server.hasPendingConnections() || m_server.waitForNewConnection(10000));
    server = m_server.nextPendingConnection();
    QVERIFY(server);
}

void TestPcLink::sendAndWaitForArrival(QTcpSocket &client, QTcpSocket *server, const QByteArray &bytes)
{
    QSignalSpy arrived(server, &QTcpSocket::readyRead);
    client.write(bytes);
    QVERIFY(client.waitForBytesWritten(10000));
    // The channel reads on readyRead; once the spy has seen it, the channel has too.
    QVERIFY(arrived.count() > 0 || arrived.wait(10000));
}

void TestPcLink::channelFramesTheStream_data()
{
    QTest::addColumn<Pieces>("pieces");
    QTest::addColumn<Telegrams>("expected");

    const QByteArray info = telegram(22, u32(2));
    const QByteArray ack = telegram(20);
    QTest::newRow("two in one send") << Pieces{info + ack} << Telegrams{info, ack};
    for (int cut = 1; cut < 4; ++cut)
        QTest::addRow("header cut after byte %d", cut)
            << Pieces{info.left(cut), info.mid(cut)} << Telegrams{info};
    QTest::newRow("payload in two sends") << Pieces{info.left(6), info.mid(6)} << Telegrams{info};
    QTest::newRow("byte by byte")
        << [&] { Pieces p; for (char c : info + ack) p << QByteArray(1, c); return p; }()
        << Telegrams{info, ack};
    QTest::newRow("no payload, then more in the same send")
        << Pieces{ack + info.left(5)} << Telegrams{ack};
    // Lengths near the top of 16 bits frame whole, without wrapping.
    for (int length : {65531, 65532, 65535}) {
        const QByteArray big = telegram(19, QByteArray(length, 'b'));
        QTest::addRow("length %d", length) << Pieces{big + ack} << Telegrams{big, ack};
    }
}

void TestPcLink::channelFramesTheStream()
{
    QFETCH(Pieces, pieces);
    QFETCH(Telegrams, expected);
    std::unique_ptr<QTcpSocket> client;
    QTcpSocket *server = nullptr;
    socketPair(client, server);
    CommEthChannelImpl channel;
    channel.setSocket(server);
    QSignalSpy read(&channel, &ICommChannel::readSignal);
    channel.open();
    for (const QByteArray &piece : pieces)
        sendAndWaitForArrival(*client, server, piece);
    // A large telegram arrives in several reads.
    QTRY_COMPARE_WITH_TIMEOUT(read.count(), expected.size(), 30000);
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(read.at(i).at(0).toByteArray(), expected.at(i));
}

void TestPcLink::silentPeerIsDropped()
{
    std::unique_ptr<QTcpSocket> client;
    QTcpSocket *server = nullptr;
    socketPair(client, server);
    CommEthChannelImpl channel;
    channel.setSocket(server);
    QSignalSpy dropped(&channel, &ICommChannel::disconnectSignal);
    channel.open();

    // Data between two ticks keeps the connection; two ticks without data end it.
    for (int i = 0; i < 3; ++i) {
        channel.checkTimeout();
        sendAndWaitForArrival(*client, server, telegram(20));
    }
    channel.checkTimeout();
    QCOMPARE(dropped.count(), 0);
    channel.checkTimeout();
    QCOMPARE(dropped.count(), 1);
}

void TestPcLink::peerTakingATransferIsNotSilent()
{
    std::unique_ptr<QTcpSocket> client;
    QTcpSocket *server = nullptr;
    socketPair(client, server);
    // A fixed window: the network never swallows the whole transfer.
    client->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 65536);
    CommEthChannelImpl channel;
    channel.setSocket(server);
    // Only the test's ticks count: the channel's own timer would tick during slow reads too.
    channel.setInactivityTick(std::numeric_limits<int>::max());
    QSignalSpy dropped(&channel, &ICommChannel::disconnectSignal);
    QSignalSpy taken(server, &QTcpSocket::bytesWritten);
    channel.open();
    // More than the network holds: the rest leaves only as the peer reads, while it sends
    // nothing at all.
    const int size = 16 * 1024 * 1024;
    channel.write(QByteArray(size, 't'));
    QVERIFY(taken.count() > 0 || taken.wait(10000));
    client->setReadBufferSize(0);
    int got = 0;
    for (int tick = 0; tick < 4; ++tick) {
        channel.checkTimeout();
        taken.clear();
        const int before = got;
        while (got - before < 256 * 1024 && (client->bytesAvailable() > 0 || client->waitForReadyRead(10000)))
            got += client->readAll().size();
        QVERIFY(got - before >= 256 * 1024);
        QVERIFY(taken.count() > 0 || taken.wait(10000));
    }
    // Ticks in which it takes nothing, its window full: its system still acknowledges, so it
    // is slow (or held up), not gone, and keeps the transfer for a while.
    for (int tick = 0; tick < CommEthChannelImpl::kStalledTicks; ++tick)
        channel.checkTimeout();
    QCOMPARE(dropped.count(), 0);
    // Once it has all and sends nothing, it is silent: the ticks end it.
    got += readExactly(*client, size - got).size();
    QCOMPARE(got, size);
    for (int tick = 0; tick < 3 && dropped.isEmpty(); ++tick)
        channel.checkTimeout();
    QCOMPARE(dropped.count(), 1);
}

void TestPcLink::peerTakingTheEndOfATransferIsNotSilent()
{
    std::unique_ptr<QTcpSocket> client;
    QTcpSocket *server = nullptr;
    socketPair(client, server);
    client->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 65536);
    client->setReadBufferSize(65536);
    CommEthChannelImpl channel;
    channel.setSocket(server);
    channel.setInactivityTick(std::numeric_limits<int>::max());
    QSignalSpy dropped(&channel, &ICommChannel::disconnectSignal);
    channel.open();
    const int size = 16 * 1024 * 1024;
    channel.write(QByteArray(size, 't'));
    // What the system holds for the peer, as the program cannot see it any more.
    const auto systemQueue = [server] {
        int queued = 0;
        return ::ioctl(int(server->socketDescriptor()), SIOCOUTQ, &queued) == 0 ? queued : -1;
    };
    int got = 0;
    const auto take = [&client, &got] {
        QCoreApplication::processEvents();
        if (client->bytesAvailable() == 0 && !client->waitForReadyRead(10000))
            return false;
        const int n = client->read(16 * 1024).size();
        got += n;
        return n > 0;
    };
    // The whole transfer has left the program; its end waits in the system.
    while (server->bytesToWrite() > 0)
        QVERIFY(take());
    // The peer reads it out between the ticks, sending nothing.
    for (int tick = 0; tick < 2; ++tick) {
        channel.checkTimeout();
        const int before = systemQueue();
        QVERIFY(before > 0);
        while (systemQueue() == before)
            QVERIFY(take());
    }
    channel.checkTimeout();
    QVERIFY(systemQueue() > 0);
    // The rest, down to nothing waiting, between two ticks: the queue's end is the peer's
    // taking too, and starts the idle window afresh.
    while (got < size)
        QVERIFY(take());
    QCOMPARE(systemQueue(), 0);
    channel.checkTimeout();
    QCOMPARE(dropped.count(), 0);
    // Once it takes nothing either, the next tick ends it.
    channel.checkTimeout();
    QCOMPARE(dropped.count(), 1);
}

// A PC taking a long download at its own pace (64 KiB at a time, its system's buffers as they
// come) over many idle windows: it shows its reads only now and then, yet it is never dropped; the
// answers to what it sent meanwhile follow the transfer.
void TestPcLink::slowPcKeepsItsDownload_data()
{
    QTest::addColumn<bool>("keepAlive");
    QTest::addColumn<int>("busyLoops");
    QTest::newRow("reading") << false << 0;
    QTest::newRow("reading, command 20 every tick") << true << 0;
    QTest::newRow("reading, beside busy loops") << false << 8;
    QTest::newRow("reading, command 20 every tick, beside busy loops") << true << 8;
}

void TestPcLink::slowPcKeepsItsDownload()
{
    QFETCH(bool, keepAlive);
    QFETCH(int, busyLoops);
    // More than the PC's and the device's buffers take: the transfer lasts as long as the PC reads.
    const qint64 size = 48 * 1024 * 1024;
    QVERIFY(m_root->writeFile("/mnt/mntuser/data/Measurements/Lang.dwco", "L"));
    QVERIFY(QFile::resize(m_root->path("/mnt/mntuser/data/Measurements/Lang.dwco"), size));
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    const int chunk = 64 * 1024;
    pc->setReadBufferSize(chunk); // the rest waits in the system's buffers
    // A PC with a receive buffer of its own choosing (4 MiB, the most a program may set here):
    // left to the system, the buffer grows as the system judges the PC's pace, and on a loaded
    // machine grew to where the PC's reads showed only after more ticks than a window it had
    // announced explains.
    pc->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 * 1024 * 1024);
    EXCHANGE(*pc, telegram(2), reply(0xC006));
    QPointer<ICommChannel> channel = m_manager->currentChannel();
    auto *eth = qobject_cast<CommEthChannelImpl *>(channel.data());
    QVERIFY(eth);
    // The manager ends a dropped channel within the signal: it is no longer the current one.
    const auto dropped = [this, channel] { return m_manager->currentChannel() != channel || !channel; };
    BusyLoops loops(busyLoops);
    QVERIFY(loops.running());
    pc->write(telegram(9, "SDC:MES:x:Lang.dwco"));
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->commandHandler()->transferPending(), 30000);
    // The ticks come by hand, each after the PC's turn and a tick's time after the last: a test
    // thread held up on a loaded machine (for ten ticks, with a sanitizer) is no PC that stopped
    // reading. The PC reads at the slowest pace served, 32 KiB/s, counted in ticks (3 s on the
    // device): 96 KiB a tick, whatever time the machine lets pass between two ticks (at a
    // third of that the PC was slower than any PC the device promises to serve). Its system
    // shows its reads only in steps of many chunks, so ticks may pass in which it neither
    // sends nor is seen taking. Ticks of 100 ms at least: a window that the PC's system opens
    // by less than a segment (64 KiB on loopback) is filled only by the device's window probe,
    // 200 ms or more after the last one, and on a loaded machine later.
    const qint64 perTick = 32 * 1024 * 3;
    eth->setInactivityTick(std::numeric_limits<int>::max());
    const auto tick = [&] {
        QMetaObject::invokeMethod(eth, "checkTimeout",
                                  eth->thread() == QThread::currentThread() ? Qt::DirectConnection
                                                                          : Qt::BlockingQueuedConnection);
    };
    qint64 received = 0;
    int sent20 = 0;
    int limit = eth->stalledTickLimit();
    for (int n = 1; n <= 60; ++n) {
        QTest::qWait(100); // the PC's pace; its socket takes from the system meanwhile
        if (!dropped())
            tick();
        if (dropped()) {
            // What the PC's system held for it: its buffer (grown by the system as it saw fit)
            // and the bytes in it not read yet.
            int buffer = 0, unread = 0;
            socklen_t length = sizeof buffer;
            ::getsockopt(int(pc->socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &buffer, &length);
            ::ioctl(int(pc->socketDescriptor()), FIONREAD, &unread);
            QFAIL(qPrintable(QStringLiteral("dropped after %1 ticks, %2 bytes read, %3 ticks allowed; the PC's system "
                                            "held %4 bytes unread in a buffer of %5")
                                 .arg(n).arg(received).arg(limit).arg(unread).arg(buffer)));
        }
        limit = eth->stalledTickLimit();
        if (keepAlive) {
            pc->write(telegram(20));
            ++sent20;
        }
        for (qint64 taken = 0; taken < perTick;) {
            if (pc->bytesAvailable() == 0)
                QVERIFY(pc->waitForReadyRead(10000));
            const qint64 got = pc->read(perTick - taken).size();
            taken += got;
            received += got;
        }
    }
    // Still going: the PC was slow over the whole stretch, not done.
    QVERIFY(m_manager->commandHandler()->transferPending());
    QVERIFY(received < size);
    // Only the test's ticks from here on: the rest is read at once.
    eth->setInactivityTick(std::numeric_limits<int>::max());
    pc->setReadBufferSize(0);
    const qint64 telegrams = (size + 4 + 4095) / 4096;
    const qint64 stream = size + 4 + 4 * telegrams;
    while (received < stream) {
        const QByteArray got = readExactly(*pc, int(std::min<qint64>(stream - received, 1 << 20)));
        QVERIFY(!got.isEmpty());
        received += got.size();
    }
    QByteArray answers;
    for (int i = 0; i < sent20; ++i)
        answers += reply(0xC006);
    QCOMPARE(readExactly(*pc, answers.size()), answers);
    QVERIFY(!dropped());
    EXCHANGE(*pc, telegram(21), reply(0xC001));
}

// A PC that takes the end of a download slowly (in eight portions, held up for a while in
// between) is served on: after the last byte has left the device it still has a whole idle
// window for its next telegram.
void TestPcLink::pcReadingTheEndOfATransferSlowlyIsAnswered()
{
    const int size = 2 * 1024 * 1024;
    QVERIFY(m_root->writeFile("/mnt/mntuser/data/Measurements/Ende.dwco", pattern(size, 5)));
    startManager();
    auto pc = connectPc(false); // a small window: the end waits in the device's buffers
    QVERIFY(pc);
    pc->setReadBufferSize(64 * 1024);
    auto *channel = qobject_cast<CommEthChannelImpl *>(m_manager->currentChannel());
    QVERIFY(channel);
    channel->setInactivityTick(std::numeric_limits<int>::max());
    QPointer<ICommChannel> served = channel;
    // The manager ends a dropped channel within the signal: it is no longer the current one.
    const auto dropped = [this, served] { return m_manager->currentChannel() != served || !served; };
    EXCHANGE(*pc, telegram(2), reply(0xC006));
    pc->write(telegram(9, "SDC:MES:x:Ende.dwco") + telegram(20));
    const int telegrams = (size + 4 + 4095) / 4096;
    const int stream = size + 4 + 4 * telegrams + 8;
    QByteArray got;
    for (int portion = 1; portion <= 8; ++portion) {
        channel->checkTimeout();
        QVERIFY2(!dropped(), qPrintable(QStringLiteral("dropped before portion %1").arg(portion)));
        if (portion == 4) {
            // Held up: ticks in which it takes nothing.
            for (int tick = 0; tick < 3; ++tick)
                channel->checkTimeout();
            QVERIFY2(!dropped(), "dropped while held up");
        }
        got += readExactly(*pc, stream * portion / 8 - got.size());
    }
    QCOMPARE(got.size(), stream);
    QCOMPARE(LinkTelegram::code(got), uint16_t(16));
    QCOMPARE(got.right(8), reply(0xC006));
    // The last byte left between the previous tick and this one.
    channel->checkTimeout();
    QVERIFY2(!dropped(), "dropped as the end of the transfer left");
    EXCHANGE(*pc, telegram(21), reply(0xC001));
    // Then silent, once the answer is acknowledged: two ticks end it.
    QTRY_VERIFY_WITH_TIMEOUT([channel] {
        int queued = -1;
        ::ioctl(int(channel->socket()->socketDescriptor()), SIOCOUTQ, &queued);
        return queued == 0;
    }(), 30000);
    channel->checkTimeout();
    QVERIFY(!dropped());
    channel->checkTimeout();
    QVERIFY(dropped());
}

void TestPcLink::closeTwiceLeavesTheSocketAlone()
{
    std::unique_ptr<QTcpSocket> client;
    QTcpSocket *server = nullptr;
    socketPair(client, server);
    QPointer<QTcpSocket> socket = server;
    auto *channel = new CommEthChannelImpl;
    channel->setSocket(server);
    channel->open();
    channel->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(socket.isNull());
    channel->close();
    delete channel; // closes once more; the socket is long gone
    QVERIFY(client->state() == QAbstractSocket::UnconnectedState || client->waitForDisconnected(10000));
}

void TestPcLink::startManager()
{
    m_manager = new LumitabConnectionManager(m_app);
    m_manager->initialize();
    QVERIFY(m_manager->tcpListener());
    QVERIFY(m_manager->tcpListener()->serverPort() != 0);
}

std::unique_ptr<QTcpSocket> TestPcLink::connectPc(bool reading)
{
    auto pc = std::make_unique<QTcpSocket>();
    QSignalSpy served(m_manager->tcpListener(), &ICommDeviceListener::newConnectionEstablished);
    if (!reading)
        pc->setReadBufferSize(4096);
    pc->connectToHost(QHostAddress::LocalHost, m_manager->tcpListener()->serverPort());
    if (!pc->waitForConnected(10000))
        return nullptr;
    if (!reading)
        pc->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 16384);
    if (served.isEmpty() && !served.wait(10000))
        return nullptr;
    return pc;
}

QByteArray TestPcLink::readExactly(QTcpSocket &socket, int size, const QByteArray &wanted)
{
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (out.size() < size && timer.elapsed() < 20000) {
        if (socket.bytesAvailable() == 0) {
            if (socket.state() != QAbstractSocket::ConnectedState)
                break;
            // The manager's side runs in this thread: serve its events until bytes come.
            QEventLoop loop;
            connect(&socket, &QIODevice::readyRead, &loop, &QEventLoop::quit);
            connect(&socket, &QAbstractSocket::disconnected, &loop, &QEventLoop::quit);
            QTimer::singleShot(std::max<qint64>(1, 20000 - timer.elapsed()), &loop, &QEventLoop::quit);
            loop.exec();
        }
        const QByteArray more = socket.read(size - out.size());
        // A bound on silence, not on the whole: a large transfer on a loaded machine goes on.
        if (!more.isEmpty())
            timer.restart();
        out += more;
        if (!wanted.isEmpty() && !wanted.startsWith(out))
            break;
    }
    return out;
}

QByteArray TestPcLink::readTelegrams(QTcpSocket &pc, uint16_t first, uint16_t next,
                                     const QList<int> &lengths, int skip, QByteArray &head)
{
    QByteArray joined;
    for (int i = 0; i < lengths.size(); ++i) {
        const QByteArray header = readExactly(pc, 4);
        if (LinkTelegram::code(header) != (i == 0 ? first : next)
            || LinkTelegram::length(header) != lengths.at(i)) {
            qWarning("telegram %d: %s", i, header.toHex(' ').constData());
            return {};
        }
        QByteArray payload = readExactly(pc, lengths.at(i));
        if (i == 0) {
            head = payload.left(skip);
            payload.remove(0, skip);
        }
        joined += payload;
    }
    return joined;
}

void TestPcLink::replies_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("expected");

    // Texts from the settings are looked up when the row runs (its device root exists then).
    const QByteArray serial = "@serial";
    const QByteArray product = "@product";
    QTest::newRow("20 acknowledged") << telegram(20) << reply(0xC006);
    QTest::newRow("21 not supported") << telegram(21) << reply(0xC001);
    QTest::newRow("4 two replies") << telegram(4) << reply(0xC005) + reply(0xC006);
    QTest::newRow("2 link mode") << telegram(2) << reply(0xC006);
    QTest::newRow("5 without online") << telegram(5) << reply(0xC006);
    QTest::newRow("37 without online") << telegram(37) << reply(0xC003);
    QTest::newRow("34 before repopulate") << telegram(34) << reply(0xC003);
    QTest::newRow("35 before repopulate") << telegram(35) << reply(0xC003);
    QTest::newRow("22 item 1 serial") << telegram(22, u32(1)) << serial;
    QTest::newRow("22 item 2") << telegram(22, u32(2)) << telegram(23, QByteArray("\x04\0\0\0", 4));
    QTest::newRow("22 item 17") << telegram(22, u32(17)) << telegram(23, "1.0.0");
    QTest::newRow("22 item 35 product") << telegram(22, u32(35)) << product;
    QTest::newRow("22 item 5 silent") << telegram(22, u32(5)) << QByteArray();
    QTest::newRow("22 item 12 unknown") << telegram(22, u32(12)) << reply(0xC001);
    QTest::newRow("22 item 0 unknown") << telegram(22, u32(0)) << reply(0xC001);
    QTest::newRow("22 item missing bytes read as 0") << telegram(22, "\x02") << telegram(23, QByteArray("\x04\0\0\0", 4));
    QTest::newRow("unknown code 10") << telegram(10) << reply(0xC005);
    QTest::newRow("unknown code 0xC007") << telegram(0xC007) << reply(0xC005);
    QTest::newRow("echoed reply ignored") << reply(0xC006) << QByteArray();
    QTest::newRow("echoed transfer ignored") << telegram(8, "abc") << QByteArray();
    QTest::newRow("6 on a storage root") << telegram(6, "SDC:x") << reply(0xC004);
    QTest::newRow("6 without parts") << telegram(6, "MEM") << reply(0xC004);
    QTest::newRow("19 without an upload") << telegram(19, "data") << reply(0xC005);
    QTest::newRow("18 on MEM says nothing") << telegram(18, u32(4) + "MEM:x") << QByteArray();
    QTest::newRow("9 before link mode 2") << telegram(9, "SDC:MES:x:Test.dwco") << reply(0xC005);
    QTest::newRow("33 unknown type") << telegram(33, u32(0) + "XYZ:a:b:c") << reply(0xC002);
    QTest::newRow("33 storage 3") << telegram(33, u32(3) + "TEM:a:b:c") << reply(0xC002);
    QTest::newRow("33 too few parts") << telegram(33, u32(0) + "TEM:a") << reply(0xC002);
    QTest::newRow("1 without an engine") << telegram(1, u32(0) + u32(500)) << reply(0xC003);
}

void TestPcLink::replies()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, expected);
    auto *settings = managers::PersistentSettings::getInstance();
    if (expected == "@serial")
        expected = telegram(23, settings->DeviceInfo_Serial().toUtf8());
    else if (expected == "@product")
        expected = telegram(23, settings->DeviceInfo_ProductName().toUtf8());
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    // A command 20 behind every request: whatever the request answered comes before its ack,
    // and a request that must stay silent shows nothing there.
    pc->write(request + telegram(20));
    const QByteArray wanted = expected + reply(0xC006);
    QCOMPARE(readExactly(*pc, wanted.size()).toHex(' '), wanted.toHex(' '));
}

void TestPcLink::clockTextIsPassedOnAndAcknowledged()
{
    startManager();
    QSignalSpy time(m_manager, &LumitabConnectionManager::onPCUpdateTime);
    auto pc = connectPc();
    QVERIFY(pc);
    pc->write(telegram(36, QByteArray("2025-03-14 10:20:30\0junk", 24)) + telegram(36, "-s now"));
    const QByteArray wanted = reply(0xC006) + reply(0xC006);
    QCOMPARE(readExactly(*pc, wanted.size()), wanted);
    QCOMPARE(time.count(), 2);
    QCOMPARE(time.at(0).at(0).toString(), QStringLiteral("2025-03-14 10:20:30"));
    QCOMPARE(time.at(1).at(0).toString(), QStringLiteral("-s now"));
}

void TestPcLink::secondPcIsClosedFirstStaysServed()
{
    startManager();
    auto first = connectPc();
    QVERIFY(first);
    auto second = connectPc();
    QVERIFY(second);
    QVERIFY(second->state() == QAbstractSocket::UnconnectedState || second->waitForDisconnected(10000));
    first->write(telegram(21));
    QCOMPARE(readExactly(*first, 8), reply(0xC001));
}

void TestPcLink::peerDisconnectFreesTheLink()
{
    startManager();
    {
        auto first = connectPc();
        QVERIFY(first);
        first->write(telegram(20));
        QCOMPARE(readExactly(*first, 8), reply(0xC006));
        first->disconnectFromHost();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_manager->currentChannel(), 30000);
    auto next = connectPc();
    QVERIFY(next);
    next->write(telegram(21));
    QCOMPARE(readExactly(*next, 8), reply(0xC001));
}

// A PC that closes and reconnects at once finds the link free every time: the closed
// connection counts as gone even before its end has been read, whatever of it is still unread
// (a telegram, the half of the next, an answer the PC left unread). What it sent before its close
// is worked first.
void TestPcLink::reconnectAtOnceIsServed_data()
{
    QTest::addColumn<bool>("half");
    QTest::addColumn<int>("answer"); // 0 read, 1 left unread, 2 closed before it came
    QTest::newRow("answer read") << false << 0;
    QTest::newRow("a telegram, closed at once") << false << 2;
    QTest::newRow("a telegram and half of the next, closed at once") << true << 2;
    QTest::newRow("answer left unread") << false << 1;
    QTest::newRow("a telegram and half of the next, answer left unread") << true << 1;
}

void TestPcLink::reconnectAtOnceIsServed()
{
    QFETCH(bool, half);
    QFETCH(int, answer);
    startManager();
    QSignalSpy worked(m_manager, &LumitabConnectionManager::onPCUpdateTime);
    const QByteArray clock = telegram(36, "12:00");
    const QByteArray sent = half ? clock + clock.left(3) : clock;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_manager->tcpListener()->serverPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::unique_ptr<QTcpSocket> next;
    for (int round = 0; round < 20; ++round) {
        // The previous round's PC leaves, and comes back at once as a plain socket: its bytes
        // stay in the system until read.
        if (next)
            next->close();
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        auto closer = qScopeGuard([fd] { ::close(fd); });
        QVERIFY(::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0);
        QCOMPARE(::send(fd, sent.constData(), size_t(sent.size()), MSG_NOSIGNAL), ssize_t(sent.size()));
        if (answer != 2)
            QTRY_VERIFY_WITH_TIMEOUT(unreadIn(fd) >= 8, 30000);
        if (answer == 0) {
            char bytes[8];
            QCOMPARE(::recv(fd, bytes, sizeof bytes, 0), ssize_t(8));
            QCOMPARE(QByteArray(bytes, 8), reply(0xC006));
        }
        closer.dismiss();
        ::close(fd);
        next = connectPc();
        QVERIFY(next);
        const QByteArray wanted = reply(0xC001);
        next->write(telegram(21));
        QCOMPARE(readExactly(*next, wanted.size()).toHex(' '), wanted.toHex(' '));
        QVERIFY2(next->state() == QAbstractSocket::ConnectedState, qPrintable(QString::number(round)));
        QCOMPARE(worked.count(), round + 1);
    }
}

void TestPcLink::driverThreadCallsRunOnTheLinkThread()
{
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    // A telegram handed over on a driver thread is worked on the link's thread (the reply goes
    // through the TCP socket, which only that thread may use), while the driver waits.
    qovii::test::runOnAnotherThread([&] { m_manager->processReceivedData(telegram(21)); });
    QCOMPARE(readExactly(*pc, 8), reply(0xC001));

    // The end of a USB connection reported on a driver thread is queued to the link's thread,
    // and ends only a USB channel.
    std::thread(&VelmorUSBListener::onGadgetDisconnect).join();
    QCoreApplication::processEvents();
    QVERIFY(m_manager->currentChannel());
    pc->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(!m_manager->currentChannel(), 30000);

    m_manager->incomingUsbConnection();
    QPointer<ICommChannel> usb = m_manager->currentChannel();
    QVERIFY(usb && usb->isUsb());
    std::thread(&VelmorUSBListener::onGadgetDisconnect).join();
    QVERIFY(m_manager->currentChannel() == usb); // nothing ended on the driver's thread
    QTRY_VERIFY_WITH_TIMEOUT(usb.isNull(), 30000);
    QVERIFY(!m_manager->currentChannel());
}

void TestPcLink::listingOfEmptyInternalStorage()
{
    InternalStorageFileManger::getInstance()->exposeToQML();
    QCOMPARE(LumitabFileManager::getInstance()->getFileListXml(),
             QStringLiteral("<root>\n"
                            " <DeviceMemory>\n"
                            "  <Templates/>\n"
                            "  <Measurements/>\n"
                            "  <Media/>\n"
                            " </DeviceMemory>\n"
                            "</root>\n"));
}

void TestPcLink::listingNamesAndEscapes()
{
    const QString data = "/mnt/mntuser/data";
    writeFile(data + "/Templates/Pumpe \"A\" & B.dwct", 3000);
    writeFile(data + "/Measurements/Druck<1>.dwco", 12000000);
    writeFile(data + "/Media/Bild.jpeg", 245000);
    auto *internal = InternalStorageFileManger::getInstance();
    internal->exposeToQML();

    QDomDocument doc;
    QVERIFY(doc.setContent(LumitabFileManager::getInstance()->getFileListXml()));
    const QDomElement storage = doc.documentElement().firstChildElement();
    QCOMPARE(storage.tagName(), QStringLiteral("DeviceMemory"));
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));

    const QDomElement t = storage.firstChildElement("Templates").firstChildElement("Template");
    QCOMPARE(t.attribute("Name"), QStringLiteral("Pumpe \"A\" & B.dwct"));
    QCOMPARE(t.attribute("Method"), internal->getTemplateAtIndex(0)->getTemplateMethodTypeQString());
    QCOMPARE(t.attribute("Date"), today);
    QCOMPARE(t.attribute("Size"), QStringLiteral("3 KB "));

    const QDomElement m = storage.firstChildElement("Measurements").firstChildElement("Measurement");
    QCOMPARE(m.attribute("Name"), QStringLiteral("Druck<1>.dwco"));
    QCOMPARE(m.attribute("Date"), today);
    QCOMPARE(m.attribute("Size"), QStringLiteral("12 MB "));
    QVERIFY(m.hasAttribute("Method"));

    const QDomElement media = storage.firstChildElement("Media").firstChildElement("Media");
    QCOMPARE(media.attribute("Name"), QStringLiteral("Bild.jpeg"));
    QCOMPARE(media.attribute("Method"), QStringLiteral("JPEG"));
    QCOMPARE(media.attribute("Size"), QStringLiteral("245 KB "));
}

// Every entry of every listing gives its attributes in the order of the docs' example (read
// from docs/pclink.md): a client that reads them by position finds the same one each time.
void TestPcLink::listingAttributesInTheDocumentedOrder()
{
    QFile doc(QStringLiteral(QOVII_SOURCE_DIR "/docs/pclink.md"));
    QVERIFY(doc.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(doc.readAll());
    const QRegularExpression attribute(QStringLiteral("\\s(\\w+)=\""));
    const auto order = [&attribute](const QString &element) {
        QStringList names;
        auto it = attribute.globalMatch(element);
        while (it.hasNext())
            names << it.next().captured(1);
        return names;
    };
    const QRegularExpressionMatch example = QRegularExpression(QStringLiteral("<Template [^>]*/>")).match(text);
    QVERIFY(example.hasMatch());
    const QStringList documented = order(example.captured(0));
    QCOMPARE(documented.size(), 4);

    const QString data = "/mnt/mntuser/data";
    writeFile(data + "/Templates/T.dwct", 3000);
    writeFile(data + "/Templates/U.dwct", 3000);
    writeFile(data + "/Measurements/REC.dwco", 12000);
    writeFile(data + "/Media/Bild.png", 2000);
    InternalStorageFileManger::getInstance()->exposeToQML();
    const QRegularExpression entry(QStringLiteral("<(Template|Measurement|Media) [^>]*/>"));
    for (int listing = 0; listing < 5; ++listing) {
        const QString xml = LumitabFileManager::getInstance()->getFileListXml();
        int entries = 0;
        auto it = entry.globalMatch(xml);
        while (it.hasNext()) {
            const QString element = it.next().captured(0);
            QVERIFY2(order(element) == documented, qPrintable(element));
            ++entries;
        }
        QCOMPARE(entries, 4);
    }
}

void TestPcLink::listingShowsOnlyAnExposedStick()
{
    writeFile("/mnt/mntuser/data/Templates/inside.dwct");
    writeFile("/media/usb0p0/Templates/a.dwct");
    writeFile("/media/usb0p0/Templates/b.dwct");
    InternalStorageFileManger::getInstance()->exposeToQML();
    auto *usb = UsbFileManager::getInstance();
    usb->setParent(m_app);
    usb->exposeToQML();
    QVERIFY(usb->isExposed());

    QDomDocument doc;
    QVERIFY(doc.setContent(LumitabFileManager::getInstance()->getFileListXml()));
    const QDomElement root = doc.documentElement();
    QCOMPARE(root.childNodes().size(), 1);
    const QDomElement storage = root.firstChildElement();
    QCOMPARE(storage.tagName(), QStringLiteral("USB"));
    const QDomNodeList templates = storage.firstChildElement("Templates").childNodes();
    QCOMPARE(templates.size(), 2);
    QCOMPARE(templates.at(0).toElement().attribute("Name"), QStringLiteral("a.dwct"));
    QCOMPARE(templates.at(1).toElement().attribute("Name"), QStringLiteral("b.dwct"));
    QVERIFY(!storage.firstChildElement("Measurements").hasChildNodes());
    QVERIFY(!storage.firstChildElement("Media").hasChildNodes());
}

void TestPcLink::deleteGoesToTheAddressedStorage_data()
{
    QTest::addColumn<int>("storage");
    QTest::addColumn<bool>("handedOver");
    QTest::addColumn<QString>("gone");
    QTest::newRow("0 internal") << 0 << true << "/mnt/mntuser/data/Templates/t.dwct";
    QTest::newRow("1 stick") << 1 << true << "/media/usb0p0/Templates/t.dwct";
    QTest::newRow("2 stick") << 2 << true << "/media/usb0p0/Templates/t.dwct";
    QTest::newRow("3 refused") << 3 << false << QString();
    QTest::newRow("-1 refused") << -1 << false << QString();
}

void TestPcLink::deleteGoesToTheAddressedStorage()
{
    QFETCH(int, storage);
    QFETCH(bool, handedOver);
    QFETCH(QString, gone);
    const QStringList files = {"/mnt/mntuser/data/Templates/t.dwct", "/media/usb0p0/Templates/t.dwct"};
    for (const QString &f : files)
        writeFile(f);
    InternalStorageFileManger::getInstance()->exposeToQML();
    auto *usb = UsbFileManager::getInstance();
    usb->setParent(m_app);
    usb->exposeToQML();

    QCOMPARE(LumitabFileManager::getInstance()->requestDeleteFile(storage, 1, "t", ""), handedOver);
    if (!gone.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(m_root->path(gone)), 30000);
    QCoreApplication::processEvents();
    for (const QString &f : files)
        if (f != gone)
            QVERIFY2(QFile::exists(m_root->path(f)), qPrintable(f));
}

void TestPcLink::storagePaths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("root");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("listingRoot");
    QTest::addColumn<QString>("listingPath");
    QTest::newRow("internal measurement") << "SDC:MES:x:Test.dwco" << 0 << "MES" << "/Measurements/Test.dwco" << 0 << "MES";
    QTest::newRow("stick template") << "USB:TEM:x:a.dwct:Start/Stop" << 1 << "TEM" << "/Templates/a.dwct" << 1 << "TEM";
    QTest::newRow("token containing MED") << "SDC:xMEDx:x:b.png" << 0 << "xMEDx" << "/Media/b.png" << 0 << "xMEDx";
    QTest::newRow("first of MES, TEM, MED wins") << "SDC:MEDTEM:x:c" << 0 << "MEDTEM" << "/Templates/c" << 0 << "MEDTEM";
    QTest::newRow("unknown token") << "SDC:ABC:x:c" << 0 << "ABC" << "" << 0 << "ABC";
    QTest::newRow("instrument") << "MEM:listing" << 3 << "" << "listing" << 3 << "listing";
    QTest::newRow("path root") << "SMC:MES:x:f" << 4 << "MES" << "/Measurements/f" << 4 << "MES";
    QTest::newRow("path by listing") << "SMC:/etc/hostname" << 4 << "/etc/hostname" << "" << 4 << "/etc/hostname";
    QTest::newRow("roots are case-sensitive") << "sdc:MES:x:f" << 4 << "" << "" << 4 << "";
    QTest::newRow("unknown root") << "XYZ:MES:x:f" << 4 << "" << "" << 4 << "";
    QTest::newRow("one part") << "SDC" << 4 << "" << "" << 4 << "";
}

void TestPcLink::storagePaths()
{
    QFETCH(QString, text);
    QFETCH(int, root);
    QFETCH(QString, token);
    QFETCH(QString, path);
    QFETCH(int, listingRoot);
    QFETCH(QString, listingPath);
    const CommandHandler::StoragePath storage = CommandHandler::parseStoragePath(text);
    QCOMPARE(int(storage.root), root);
    QCOMPARE(storage.token, token);
    QCOMPARE(storage.path, path);
    const CommandHandler::StoragePath listing = CommandHandler::parseListingPath(text);
    QCOMPARE(int(listing.root), listingRoot);
    QCOMPARE(listing.path, listingPath);
}

void TestPcLink::measurementParts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("part");
    QTest::newRow("data") << "a.dwco" << 1;
    QTest::newRow("index") << "a.dwco.index" << 2;
    QTest::newRow("preview") << "a.dwco.preview" << 4;
    QTest::newRow("preview index") << "a.dwco.preview.index" << 8;
    QTest::newRow("preview in the name, index") << "my_preview.dwco.index" << 2;
    QTest::newRow("preview in the name, data") << "preview.dwco" << 1;
    QTest::newRow("other file") << "a.index" << 0;
    QTest::newRow("suffix alone") << ".dwco" << 0;
    QTest::newRow("case matters") << "a.DWCO" << 0;
}

void TestPcLink::measurementParts()
{
    QFETCH(QString, name);
    QFETCH(int, part);
    QCOMPARE(int(CommandHandler::measurementPart(name)), part);
}

void TestPcLink::onlineBlocksAreCut_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("lengths"); // payload length of each telegram
    QTest::newRow("4088 one telegram") << 4088 << QList<int>{4096};
    QTest::newRow("4089 one byte more") << 4089 << QList<int>{4096, 1};
    QTest::newRow("12280 three") << 12280 << QList<int>{4096, 4096, 4096};
    QTest::newRow("20 bytes") << 20 << QList<int>{28};
}

void TestPcLink::onlineBlocksAreCut()
{
    QFETCH(int, size);
    QFETCH(QList<int>, lengths);
    startManager();
    MeasurementManager engine; // never started: only the PC's start is seen
    CommandHandler *handler = m_manager->commandHandler();
    handler->setMeasurementManager(&engine);
    auto pc = connectPc();
    QVERIFY(pc);
    EXCHANGE(*pc, telegram(1, u32(0) + u32(1000)), reply(0xC006, 1000));
    handler->setBatteryLowErrorCode(true);

    QByteArray block(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        block[i] = char(i * 13 + i / 256);
    handler->sendOnlineData(block);
    QByteArray head;
    QCOMPARE(readTelegrams(*pc, 25, 32, lengths, 8, head), block);
    QCOMPARE(LinkTelegram::readU32(head, 0), uint32_t(size));
    QCOMPARE(LinkTelegram::readU32(head, 4), 1u); // battery low

    // Outside the online link mode blocks are dropped.
    EXCHANGE(*pc, telegram(2), reply(0xC006));
    handler->sendOnlineData(block);
    EXCHANGE(*pc, telegram(20), reply(0xC006));
    handler->setMeasurementManager(nullptr);
    EXCHANGE(*pc, telegram(5), reply(0xC006));
}

void TestPcLink::engineNeverKeepsAReleasedHandler()
{
    startManager();
    MeasurementManager engine;
    CommandHandler *handler = m_manager->commandHandler();
    handler->setMeasurementManager(&engine);
    auto pc = connectPc();
    QVERIFY(pc);

    // Command 37 stops the measurement; the handler stays with the engine.
    EXCHANGE(*pc, telegram(1, u32(0) + u32(500)), reply(0xC006, 500));
    QPointer<OnlineModeHandler> online = handler->onlineHandler();
    QVERIFY(online);
    QCOMPARE(engine.onlineModeHandler(), static_cast<OnlineDataHandler *>(online.data()));
    EXCHANGE(*pc, telegram(37), reply(0xC006));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(online);
    QCOMPARE(engine.onlineModeHandler(), static_cast<OnlineDataHandler *>(online.data()));

    // Command 5 releases it: once it is gone the engine holds no pointer to it, and a block
    // that the engine hands on reaches nobody.
    QSignalSpy discarded(online.data(), &OnlineModeHandler::discardMeasurement);
    EXCHANGE(*pc, telegram(5), reply(0xC006));
    QCOMPARE(discarded.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(online.isNull(), 30000);
    QCOMPARE(engine.onlineModeHandler(), nullptr);
    engine.sendOnlineData(QByteArray(20, 'x'));

    // The end of the connection does the same.
    EXCHANGE(*pc, telegram(1, u32(0) + u32(500)), reply(0xC006, 500));
    online = handler->onlineHandler();
    QVERIFY(online);
    pc->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(online.isNull(), 30000);
    QCOMPARE(engine.onlineModeHandler(), nullptr);
    handler->setMeasurementManager(nullptr);
}

// Between two recordings of the screens' automatic-repeat series no recording is pending, yet the
// next one rests on the configuration the series started with: the PC's online start is refused
// before its acknowledgement, and taken once the series has ended.
void TestPcLink::onlineStartRefusedBetweenTheRecordingsOfASeries()
{
    startManager();
    MeasurementManager engine; // never started: only the PC's start is seen
    CommandHandler *handler = m_manager->commandHandler();
    handler->setMeasurementManager(&engine);
    auto pc = connectPc();
    QVERIFY(pc);
    engine.holdSeries(true);
    EXCHANGE(*pc, telegram(1, u32(0) + u32(500)), reply(0xC003));
    QVERIFY(!handler->onlineHandler());
    engine.holdSeries(false);
    EXCHANGE(*pc, telegram(1, u32(0) + u32(500)), reply(0xC006, 500));
    EXCHANGE(*pc, telegram(5), reply(0xC006));
    handler->setMeasurementManager(nullptr);
}

void TestPcLink::failedUploadWriteLeavesNoFile()
{
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    QVERIFY(QDir().mkpath(m_root->path("/mnt/mntuser/data/Media")));
    const QString target = m_root->path("/mnt/mntuser/data/Media/Gross.png");
    QVERIFY(m_root->writeFile("/mnt/mntuser/data/Media/Gross.png", "old"));

    // Files of this process may not grow beyond 64 KiB: the upload's writes fail there.
    struct rlimit old {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 64 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int chunk = 4096;
    const int total = 200 * 1024;
    pc->write(telegram(18, u32(total) + "SDC:MED:x:Gross.png"));
    QByteArray answer = readExactly(*pc, 8);
    QByteArray afterData;
    if (answer == reply(0xC006)) {
        for (int sent = 0; sent < total; sent += chunk)
            pc->write(telegram(19, QByteArray(chunk, 'd')));
        pc->write(telegram(20));
        afterData = readExactly(*pc, 16);
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    QCOMPARE(answer, reply(0xC006));
    // The failure is answered once, after the last piece; the rest of the data is dropped
    // unanswered, and the keep-alive gets its own answer.
    QCOMPARE(afterData.toHex(' '), (reply(0xC004) + reply(0xC006)).toHex(' '));
    pc->readAll();
    QCOMPARE(QDir(m_root->path("/mnt/mntuser/data/Media")).entryList(QDir::Files | QDir::Hidden),
             QStringList{"Gross.png"});
    QCOMPARE(m_root->readFile("/mnt/mntuser/data/Media/Gross.png"), QByteArray("old"));
    QVERIFY(m_manager->commandHandler()->uploadName().isEmpty());
}

void TestPcLink::failedUploadWriteIsAnsweredOnce_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("failing"); // the data telegram whose write fails, from 0
    // 27 KB in pieces of 4096: seven data telegrams, the last one short.
    QTest::newRow("picture, first telegram") << QByteArray("SDC:MED:x:Bild.png") << "Media/Bild.png" << 0;
    QTest::newRow("picture, a middle one") << QByteArray("SDC:MED:x:Bild.png") << "Media/Bild.png" << 3;
    QTest::newRow("picture, the last one") << QByteArray("SDC:MED:x:Bild.png") << "Media/Bild.png" << 6;
    QTest::newRow("recording's data file, first telegram")
        << QByteArray("SDC:MES:x:REC.dwco") << "Measurements/REC.dwco" << 0;
    QTest::newRow("recording's index, a middle one")
        << QByteArray("SDC:MES:x:REC.dwco.index") << "Measurements/REC.dwco.index" << 2;
}

// A PC that follows the protocol sends a piece's data telegrams without waiting and then reads
// the one answer to them. A write that fails on the way is that answer (0xC004): the rest of
// the piece is read and dropped, and the PC's next requests get their own answers.
void TestPcLink::failedUploadWriteIsAnsweredOnce()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, file);
    QFETCH(int, failing);
    QVERIFY(QDir().mkpath(m_root->path("/mnt/mntuser/data/Media")));
    QVERIFY(QDir().mkpath(m_root->path("/mnt/mntuser/data/Measurements")));
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    const int total = 27 * 1000;
    const int chunk = 4096;
    const QByteArray bytes(total, 'd');
    auto pieces = [&] {
        QByteArray out;
        for (int sent = 0; sent < total; sent += chunk)
            out += telegram(19, bytes.mid(sent, chunk));
        return out;
    };
    // The upload's writes go to its hidden temporary: the one of the failing telegram fails.
    std::atomic<int> writes{0};
    util::FileCalls::setHook([&](util::FileCalls::Call call, const std::string &where) {
        return call == util::FileCalls::Call::Write && QFile::decodeName(where.c_str()).contains(".upload")
                       && writes++ == failing
                   ? EIO
                   : 0;
    });
    auto end = qScopeGuard([] { util::FileCalls::setHook({}); });
    EXCHANGE(*pc, telegram(18, u32(total) + path), reply(0xC006));
    // The one answer, and then the keep-alive's and a listing's own.
    EXCHANGE(*pc, pieces() + telegram(20), reply(0xC004) + reply(0xC006));
    pc->write(telegram(6, "MEM:"));
    QByteArray header = readExactly(*pc, 4);
    QCOMPARE(LinkTelegram::code(header), uint16_t(7));
    QByteArray first = readExactly(*pc, LinkTelegram::length(header));
    QByteArray xml = first.mid(4);
    while (uint32_t(xml.size()) < LinkTelegram::readU32(first, 0)) {
        header = readExactly(*pc, 4);
        QCOMPARE(LinkTelegram::code(header), uint16_t(8));
        xml += readExactly(*pc, LinkTelegram::length(header));
    }
    QVERIFY2(xml.contains("<DeviceMemory>"), xml.constData());
    util::FileCalls::setHook({});
    QVERIFY(!QFileInfo::exists(m_root->path("/mnt/mntuser/data/" + file)));
    QCOMPARE(QDir(QFileInfo(m_root->path("/mnt/mntuser/data/" + file)).absolutePath())
                 .entryList(QDir::Files | QDir::Hidden),
             QStringList());
    // The same upload again is taken.
    EXCHANGE(*pc, telegram(18, u32(total) + path), reply(0xC006));
    EXCHANGE(*pc, pieces(), reply(0xC006));
}

void TestPcLink::fileTransferEndsWithTheFile_data()
{
    QTest::addColumn<int>("announced");
    QTest::addColumn<int>("available");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QList<int>>("lengths"); // payload length of each telegram
    QTest::newRow("ends in the first telegram") << 10000 << 100 << false << QList<int>{104};
    QTest::newRow("ends in a continuation") << 10000 << 5000 << false << QList<int>{4096, 908};
    QTest::newRow("ends at a telegram's end") << 20000 << 8188 << false << QList<int>{4096, 4096};
    QTest::newRow("fails after its bytes") << 10000 << 5000 << true << QList<int>{4096, 908};
    QTest::newRow("fails at once") << 10000 << 0 << true << QList<int>{4};
    QTest::newRow("empty") << 0 << 0 << false << QList<int>{4};
    QTest::newRow("whole") << 9000 << 9000 << false << QList<int>{4096, 4096, 812};
}

void TestPcLink::fileTransferEndsWithTheFile()
{
    QFETCH(int, announced);
    QFETCH(int, available);
    QFETCH(bool, fails);
    QFETCH(QList<int>, lengths);
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    EXCHANGE(*pc, telegram(2), reply(0xC006));
    QByteArray bytes(available, Qt::Uninitialized);
    for (int i = 0; i < available; ++i)
        bytes[i] = char(i * 7 + i / 255);
    m_manager->commandHandler()->sendFileTransfer(std::make_unique<ShortFile>(announced, bytes, fails));
    QByteArray head;
    QCOMPARE(readTelegrams(*pc, 16, 17, lengths, 4, head), bytes);
    QCOMPARE(LinkTelegram::readU32(head, 0), uint32_t(announced));
    // A transfer that fell short says so; then the next command's reply follows.
    const QByteArray shortfall = available < announced ? reply(0xC004) : QByteArray();
    EXCHANGE(*pc, telegram(20), shortfall + reply(0xC006));
}

void TestPcLink::uploadNeverFollowsALink()
{
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    QVERIFY(m_root->writeFile("/opt/outside.dwct", "keep"));
    QVERIFY(QDir().mkpath(m_root->path("/mnt/mntuser/data/Templates")));
    QVERIFY(QFile::link(m_root->path("/opt/outside.dwct"), m_root->path("/mnt/mntuser/data/Templates/Link.dwct")));
    EXCHANGE(*pc, telegram(18, u32(3) + "SDC:TEM:x:Link.dwct"), reply(0xC004));
    // A folder that is a link is not written into either.
    QVERIFY(QDir().mkpath(m_root->path("/opt/elsewhere")));
    QVERIFY(QFile::link(m_root->path("/opt/elsewhere"), m_root->path("/mnt/mntuser/data/Media")));
    EXCHANGE(*pc, telegram(18, u32(3) + "SDC:MED:x:a.png"), reply(0xC004));
    QCOMPARE(m_root->readFile("/opt/outside.dwct"), QByteArray("keep"));
    QVERIFY(QDir(m_root->path("/opt/elsewhere")).isEmpty());
}

void TestPcLink::stickUploadNeedsAStick()
{
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    // The mount point is a link to the stick's folder, as the simulated mount makes it.
    QVERIFY(QDir().mkpath(m_root->path("/sticks/A")));
    QVERIFY(QDir().mkpath(m_root->path("/media")));
    QVERIFY(QFile::link(m_root->path("/sticks/A"), m_root->path("/media/usb0p0")));
    EXCHANGE(*pc, telegram(18, u32(3) + "USB:TEM:x:a.dwct"), reply(0xC004));
    QVERIFY(QDir(m_root->path("/media/usb0p0")).isEmpty());

    // With a stick its missing type folder is made, and the template lands there.
    std::unique_ptr<managers::UsbManager> sticks(managers::UsbManager::getInstance());
    sticks->setUsbConnected(true);
    const QByteArray content(5000, 't');
    EXCHANGE(*pc, telegram(18, u32(5000) + "USB:TEM:x:a.dwct") + telegram(19, content),
             reply(0xC006) + reply(0xC006));
    QCOMPARE(m_root->readFile("/media/usb0p0/Templates/a.dwct"), content);
    auto *usb = UsbFileManager::getInstance();
    QTRY_COMPARE_WITH_TIMEOUT(usb->getNumberOfTemplates(), 1, 30000);
    // Listed anew from the stick, as at its mount; the same name again takes its entry's place:
    // still one, of the new size.
    usb->setParent(m_app);
    usb->exposeToQML();
    QCOMPARE(usb->getNumberOfTemplates(), 1);
    EXCHANGE(*pc, telegram(18, u32(3) + "USB:TEM:x:a.dwct") + telegram(19, "abc"),
             reply(0xC006) + reply(0xC006));
    const auto newSizeListed = [usb] {
        for (auto *entry : usb->getTemplateList())
            if (entry->getTemplateSizeBytes() == 3)
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(newSizeListed(), 30000);
    QCOMPARE(usb->getNumberOfTemplates(), 1);
}

void TestPcLink::stickTakesThePiecesOfOneNameInAnyLetterCase_data()
{
    QTest::addColumn<QString>("stored"); // the spelling of a recording on the stick, or none
    QTest::addColumn<QString>("kept");
    QTest::newRow("new recording: the first piece's spelling") << QString() << "Mix";
    QTest::newRow("over a stored one: its spelling") << "MIX" << "MIX";
}

// The stick has one name for names that differ only in letter case: the four pieces of one name
// the PC sends in any letter case, each acknowledged, are one recording, stored whole under one
// spelling (over a stored recording of that name, in its place) and listed once.
void TestPcLink::stickTakesThePiecesOfOneNameInAnyLetterCase()
{
    QFETCH(QString, stored);
    QFETCH(QString, kept);
    std::unique_ptr<managers::UsbManager> sticks(managers::UsbManager::getInstance());
    sticks->setUsbConnected(true);
    const QString device = "/media/usb0p0/Measurements";
    const QString folder = m_root->path(device);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(m_root->path("/scratch")));
    QVERIFY(Save("/scratch", "Mix", "the PC's").run());
    const Recording upload = recordingAt(m_root->path("/scratch"), "Mix");
    if (!stored.isEmpty())
        QVERIFY(Save(device, stored, "stored").run());
    auto *usb = UsbFileManager::getInstance();
    usb->setParent(m_app);
    usb->exposeToQML();
    QCOMPARE(usb->getNumberOfMeasurements(), stored.isEmpty() ? 0 : 1);
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    const QStringList names{"Mix.dwco", "MIX.dwco.index", "mix.dwco.preview", "Mix.dwco.preview.index"};
    for (int i = 0; i < names.size(); ++i)
        EXCHANGE(*pc, uploadTelegrams("USB:MES:x:" + names.at(i).toLatin1(), upload.value(kRecordingSuffixes.at(i))),
                 reply(0xC006) + reply(0xC006));
    pc->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(!m_manager->currentChannel(), 30000);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 4);
    QCOMPARE(recordingAt(folder, kept), upload);
    QVERIFY(wholeAt(folder, kept));
    QTRY_COMPARE_WITH_TIMEOUT(usb->getNumberOfMeasurements(), 1, 30000);
    QCOMPARE(usb->getMeasurementList().at(0)->path(), folder + '/' + kept + ".dwco");
}

// Internal storage tells letter cases apart: two recordings whose names differ only so are two.
void TestPcLink::internalStorageKeepsNamesThatDifferInLetterCase()
{
    const QString folder = m_root->path("/mnt/mntuser/data/Measurements");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(m_root->path("/scratch")));
    QVERIFY(Save("/scratch", "Mix", "first").run());
    QVERIFY(Save("/scratch", "MIX", "second").run());
    const Recording first = recordingAt(m_root->path("/scratch"), "Mix");
    const Recording second = recordingAt(m_root->path("/scratch"), "MIX");
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    for (const QString &name : {QString("Mix"), QString("MIX")})
        for (const QString &suffix : kRecordingSuffixes)
            EXCHANGE(*pc, uploadTelegrams("SDC:MES:x:" + (name + '.' + suffix).toLatin1(),
                                          (name == "Mix" ? first : second).value(suffix)),
                     reply(0xC006) + reply(0xC006));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 8);
    QCOMPARE(recordingAt(folder, "Mix"), first);
    QCOMPARE(recordingAt(folder, "MIX"), second);
}

void TestPcLink::pcDeleteOfTheNameItUploadsEndsTheUpload_data()
{
    QTest::addColumn<QByteArray>("storage");
    QTest::addColumn<bool>("stored");
    for (const char *storage : {"SDC", "USB"}) {
        QTest::addRow("%s: over a stored recording", storage) << QByteArray(storage) << true;
        QTest::addRow("%s: a new recording", storage) << QByteArray(storage) << false;
    }
}

// The PC deletes the name of the recording it is uploading: its unfinished upload ends (nothing
// of it is kept, now or when the connection ends) and the delete does as asked.
void TestPcLink::pcDeleteOfTheNameItUploadsEndsTheUpload()
{
    QFETCH(QByteArray, storage);
    QFETCH(bool, stored);
    std::unique_ptr<managers::UsbManager> sticks(managers::UsbManager::getInstance());
    sticks->setUsbConnected(true);
    const QString device = (storage == "USB" ? "/media/usb0p0" : "/mnt/mntuser/data") + QString("/Measurements");
    const QString folder = m_root->path(device);
    QVERIFY(QDir().mkpath(folder));
    if (stored)
        QVERIFY(Save(device, "R", "stored").run());
    managers::AbstractFileManager *lists = storage == "USB" ? static_cast<managers::AbstractFileManager *>(UsbFileManager::getInstance())
                                                            : InternalStorageFileManger::getInstance();
    lists->setParent(m_app);
    lists->exposeToQML();
    QCOMPARE(lists->getNumberOfMeasurements(), stored ? 1 : 0);
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    for (const QString &suffix : {QString("dwco"), QString("dwco.index")})
        EXCHANGE(*pc, uploadTelegrams(storage + ":MES:x:R." + suffix.toLatin1(), pattern(300, suffix.size())),
                 reply(0xC006) + reply(0xC006));
    const QByteArray storageNumber = u32(storage == "USB" ? 1 : 0);
    EXCHANGE(*pc, telegram(33, storageNumber + "MES:x:R.dwco:"), reply(0xC006));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    QCOMPARE(lists->getNumberOfMeasurements(), 0);
    QVERIFY(!NameClaims::isHeld(folder + "/R.dwco"));
    pc->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(!m_manager->currentChannel(), 30000);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    QCoreApplication::sendPostedEvents(lists, QEvent::MetaCall);
    QCOMPARE(lists->getNumberOfMeasurements(), 0);
}

// The stick's sync after a PC's upload takes 5 s: the upload's last piece is answered and a key
// of the screens is taken while it runs (both come before the sync's end is announced), and the
// recording is listed.
void TestPcLink::slowStickSyncKeepsTheScreensAndTheLinkFree()
{
    QVERIFY(m_root->writeFile("/run/command-results.json", R"({"/bin/sync": {"delay": 5000}})"));
    std::unique_ptr<managers::UsbManager> sticks(managers::UsbManager::getInstance());
    sticks->setUsbConnected(true);
    const QString folder = m_root->path("/media/usb0p0/Measurements");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(m_root->path("/scratch")));
    QVERIFY(Save("/scratch", "Slow", "the PC's").run());
    const Recording upload = recordingAt(m_root->path("/scratch"), "Slow");
    auto *usb = UsbFileManager::getInstance();
    usb->setParent(m_app);
    usb->exposeToQML();
    QSignalSpy synced(usb, &UsbFileManager::signalPopUpMessage);
    KeypadsManager keys;
    QSignalSpy pressed(&keys, &KeypadsManager::onF1Pressed);
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    for (const QString &suffix : kRecordingSuffixes)
        EXCHANGE(*pc, uploadTelegrams("USB:MES:x:Slow." + suffix.toLatin1(), upload.value(suffix)),
                 reply(0xC006) + reply(0xC006));
    QVERIFY2(synced.isEmpty(), "the last piece was answered after the sync");
    QVERIFY(QTest::qWaitFor([] {
        return platform::SystemCommandRunner::instance().recordedCommands().contains("/bin/sync");
    }, 30000));
    // A key as the co-processor's messages bring it: queued to this thread.
    QMetaObject::invokeMethod(&keys, [&keys] {
        char key = KeypadsManager::KeyF1;
        keys.handleKeyMessage(&key);
    }, Qt::QueuedConnection);
    QVERIFY(pressed.wait(30000));
    QVERIFY2(synced.isEmpty(), "the key was taken after the sync");
    QVERIFY(synced.wait(30000));
    QCOMPARE(synced.at(0).at(0).toString(), QString::fromUtf8("Messung auf USB-Stick\u00a0gespeichert"));
    QCOMPARE(usb->getNumberOfMeasurements(), 1);
    QCOMPARE(recordingAt(folder, "Slow"), upload);
}

void TestPcLink::downloadWaitsForAPeerThatDoesNotRead()
{
    // 24 MiB, sparse between a pattern at its start and at its end.
    const qint64 size = 24 * 1024 * 1024;
    QByteArray ends(64 * 1024, Qt::Uninitialized);
    for (int i = 0; i < ends.size(); ++i)
        ends[i] = char(i * 11 + i / 253);
    QVERIFY(m_root->writeFile("/mnt/mntuser/data/Measurements/Gross.dwco", ends));
    {
        QFile file(m_root->path("/mnt/mntuser/data/Measurements/Gross.dwco"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(size - ends.size()));
        QCOMPARE(file.write(ends), qint64(ends.size()));
    }
    startManager();
    auto pc = connectPc(false);
    QVERIFY(pc);
    EXCHANGE(*pc, telegram(2), reply(0xC006));
    // A keep-alive right behind the request: its answer must come after the whole transfer.
    pc->write(telegram(9, "SDC:MES:x:Gross.dwco") + telegram(20));
    CommandHandler *handler = m_manager->commandHandler();
    auto *channel = qobject_cast<CommEthChannelImpl *>(m_manager->currentChannel());
    QVERIFY(channel);
    QTRY_VERIFY_WITH_TIMEOUT(handler->transferPending(), 30000);
    // The file is read on only as the peer takes bytes: a few MiB wait for it at most.
    const qint64 batch = 64 * 1024 + 4100;
    QVERIFY2(channel->unsentBytes() <= ICommChannel::kUnsentLimit + batch,
             qPrintable(QString::number(channel->unsentBytes())));

    // Now the peer reads: the whole file arrives, then the keep-alive's answer.
    pc->setReadBufferSize(0);
    QByteArray header = readExactly(*pc, 8);
    QCOMPARE(LinkTelegram::code(header), uint16_t(16));
    QCOMPARE(LinkTelegram::readU32(header, 4), uint32_t(size));
    QByteArray first = readExactly(*pc, LinkTelegram::length(header) - 4);
    QCOMPARE(first, ends.left(first.size()));
    qint64 received = first.size();
    QByteArray last;
    while (received < size) {
        header = readExactly(*pc, 4);
        QCOMPARE(LinkTelegram::code(header), uint16_t(17));
        last = readExactly(*pc, LinkTelegram::length(header));
        QCOMPARE(last.size(), int(LinkTelegram::length(header)));
        received += last.size();
    }
    QCOMPARE(received, size);
    QVERIFY(ends.endsWith(last));
    QCOMPARE(readExactly(*pc, 8), reply(0xC006));
    QVERIFY(!handler->transferPending());
    EXCHANGE(*pc, telegram(21), reply(0xC001));
}

void TestPcLink::onlineBlocksFollowATransferAndSkipAPeerThatDoesNotRead()
{
    const qint64 size = 16 * 1024 * 1024;
    QVERIFY(m_root->writeFile("/opt/gross.bin", "g"));
    QVERIFY(QFile::resize(m_root->path("/opt/gross.bin"), size));
    startManager();
    MeasurementManager engine; // never started: only the blocks handed over here are seen
    CommandHandler *handler = m_manager->commandHandler();
    handler->setMeasurementManager(&engine);
    auto pc = connectPc(false);
    QVERIFY(pc);
    auto *channel = qobject_cast<CommEthChannelImpl *>(m_manager->currentChannel());
    QVERIFY(channel);
    EXCHANGE(*pc, telegram(1, u32(0) + u32(1000)), reply(0xC006, 1000));
    const QByteArray block(20, 'o');
    const QByteArray blockTelegram = telegram(25, u32(20) + u32(0) + block);

    // A block made while a transfer goes out follows it, never inside it.
    pc->write(telegram(6, "SMC:/opt/gross.bin"));
    QTRY_VERIFY_WITH_TIMEOUT(handler->transferPending(), 30000);
    handler->sendOnlineData(block);
    pc->setReadBufferSize(0);
    QByteArray header = readExactly(*pc, 8);
    QCOMPARE(LinkTelegram::code(header), uint16_t(16));
    qint64 received = readExactly(*pc, LinkTelegram::length(header) - 4).size();
    while (received < size) {
        header = readExactly(*pc, 4);
        QCOMPARE(LinkTelegram::code(header), uint16_t(17));
        received += readExactly(*pc, LinkTelegram::length(header)).size();
    }
    QCOMPARE(readExactly(*pc, blockTelegram.size()), blockTelegram);

    // A PC that does not read gets blocks only until about the limit waits for it.
    pc->setReadBufferSize(4096);
    const QByteArray big(60000, 'b');
    const int blocks = 200; // far more than the network and the limit take
    for (int i = 0; i < blocks; ++i) {
        handler->sendOnlineData(big);
        QCoreApplication::processEvents(); // the socket hands what it can to the network
    }
    QVERIFY2(channel->unsentBytes() <= ICommChannel::kUnsentLimit + 2 * big.size(),
             qPrintable(QString::number(channel->unsentBytes())));
    pc->write(telegram(20));
    pc->setReadBufferSize(0);
    // What arrives are whole blocks, then the answer.
    int whole = 0;
    for (;;) {
        header = readExactly(*pc, 4);
        QByteArray payload = readExactly(*pc, LinkTelegram::length(header));
        if (LinkTelegram::code(header) == 0xC006)
            break;
        QCOMPARE(LinkTelegram::code(header), uint16_t(25));
        QCOMPARE(LinkTelegram::readU32(payload, 0), uint32_t(big.size()));
        qint64 data = payload.size() - 8;
        while (data < big.size()) {
            header = readExactly(*pc, 4);
            QCOMPARE(LinkTelegram::code(header), uint16_t(32));
            data += readExactly(*pc, LinkTelegram::length(header)).size();
        }
        QCOMPARE(data, qint64(big.size()));
        ++whole;
    }
    QVERIFY2(whole > 0 && whole < blocks, qPrintable(QString::number(whole)));
    handler->setMeasurementManager(nullptr);
}

void TestPcLink::unfinishedTelegramDropsThePeer()
{
    startManager();
    auto trickler = connectPc();
    QVERIFY(trickler);
    auto *channel = qobject_cast<CommEthChannelImpl *>(m_manager->currentChannel());
    QVERIFY(channel);
    channel->setTelegramTimeout(500);
    // One byte at a time, each far within the inactivity limit, so the peer is never idle:
    // only the telegram's own time limit ends it.
    const QByteArray slow = telegram(19, QByteArray(400, 's'));
    for (int i = 0; i < slow.size() && m_manager->currentChannel(); ++i) {
        trickler->write(slow.mid(i, 1));
        trickler->flush();
        QTest::qWait(40);
    }
    QVERIFY2(!m_manager->currentChannel(), "a telegram trickled in over more than its time limit was served");
    QVERIFY(trickler->state() == QAbstractSocket::UnconnectedState || trickler->waitForDisconnected(10000));
    // The link is free for the next PC.
    auto next = connectPc();
    QVERIFY(next);
    EXCHANGE(*next, telegram(20), reply(0xC006));
}

void TestPcLink::readsNeverLeaveThroughALink_data()
{
    QTest::addColumn<QString>("link");      // a device path
    QTest::addColumn<QString>("target");    // a device path, or "@" and a path in a folder outside the root
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("refusal");       // 0: served
    const QString measurements = "/mnt/mntuser/data/Measurements";
    QTest::newRow("stored file a link out of the root")
        << measurements + "/L.dwco" << "@/L.dwco" << telegram(9, "SDC:MES:x:L.dwco") << 0xC002;
    QTest::newRow("stored file a link to a file beside it")
        << measurements + "/L.dwco" << measurements + "/echt.dwco" << telegram(9, "SDC:MES:x:L.dwco") << 0xC002;
    QTest::newRow("type folder a link out of the root")
        << measurements << "@" << telegram(9, "SDC:MES:x:L.dwco") << 0xC002;
    QTest::newRow("type folder a link to another folder")
        << measurements << "/mnt/mntuser/data/Templates" << telegram(9, "SDC:MES:x:L.dwco") << 0xC002;
    QTest::newRow("path a link out of the root")
        << "/opt/L.dwco" << "@/L.dwco" << telegram(6, "SMC:/opt/L.dwco") << 0xC004;
    QTest::newRow("path through a folder link out of the root")
        << "/opt/aussen" << "@" << telegram(6, "SMC:/opt/aussen/L.dwco") << 0xC004;
    QTest::newRow("typed path a link out of the root")
        << "/Measurements/L.dwco" << "@/L.dwco" << telegram(9, "SMC:MES:x:L.dwco") << 0xC004;
    QTest::newRow("path a link within the root")
        << "/opt/L.dwco" << "/mnt/mntuser/data/Templates/L.dwco" << telegram(6, "SMC:/opt/L.dwco") << 0;
}

void TestPcLink::readsNeverLeaveThroughALink()
{
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(QByteArray, request);
    QFETCH(int, refusal);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    QFile secret(outside.filePath("L.dwco"));
    QVERIFY(secret.open(QIODevice::WriteOnly) && secret.write("outside") == 7);
    secret.close();
    QVERIFY(m_root->writeFile("/mnt/mntuser/data/Templates/L.dwco", "inside"));
    QVERIFY(m_root->writeFile("/mnt/mntuser/data/Measurements/echt.dwco", "inside"));
    QVERIFY(QDir().mkpath(QFileInfo(m_root->path(link)).absolutePath()));
    if (QFileInfo(m_root->path(link)).isDir())
        QVERIFY(QDir(m_root->path(link)).removeRecursively());
    const QString to = target.startsWith('@') ? outside.path() + target.mid(1) : m_root->path(target);
    QVERIFY(QFile::link(to, m_root->path(link)));

    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    EXCHANGE(*pc, telegram(2), reply(0xC006));
    if (refusal) {
        EXCHANGE(*pc, request, reply(uint16_t(refusal)));
    } else {
        pc->write(request);
        QByteArray head;
        QCOMPARE(readTelegrams(*pc, 16, 17, {10}, 4, head), QByteArray("inside"));
    }
}

// The media folder is swapped for a link out of the root and back, again and again, while the
// PC uploads: each upload lands in the real folder or is refused, nothing is written outside the
// root and nothing of a refused upload stays anywhere.
void TestPcLink::uploadsStayInTheirFolderWhileItIsSwappedForALink()
{
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QString data = m_root->path("/mnt/mntuser/data");
    QVERIFY(QDir().mkpath(data + "/Media"));
    QVERIFY(QFile::link(outside.path(), data + "/Swap"));
    NameSwapper swapper(data + "/Media", data + "/Swap");
    if (!swapper.works())
        QSKIP("the file system cannot exchange two names at once");
    swapper.start();
    QMap<QString, QByteArray> stored;
    for (int i = 0; i < 500; ++i) {
        const QString name = QStringLiteral("f%1.png").arg(i);
        const QByteArray content = QByteArray::number(i).repeated(100);
        pc->write(telegram(18, u32(uint32_t(content.size())) + "SDC:MED:x:" + name.toLatin1()));
        if (readExactly(*pc, 8) != reply(0xC006))
            continue;
        pc->write(telegram(19, content));
        if (readExactly(*pc, 8) == reply(0xC006))
            stored[name] = content;
    }
    swapper.stop();
    if (QFileInfo(data + "/Media").isSymLink())
        QVERIFY(swapper.exchange());

    const auto all = QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    QCOMPARE(QDir(outside.path()).entryList(all), QStringList());
    QStringList names = stored.keys();
    QStringList inMedia = QDir(data + "/Media").entryList(all);
    names.sort();
    inMedia.sort();
    QCOMPARE(inMedia, names);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        QCOMPARE(m_root->readFile("/mnt/mntuser/data/Media/" + it.key()), it.value());
    QVERIFY2(!stored.isEmpty(), "no upload got through between the swaps");
}

void TestPcLink::temporariesAreNoStoredFiles_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("expected");
    // Downloads of a save's, a write's and an upload's; in other letter case they are the same
    // files on a FAT stick.
    for (const char *path : {"MES:x:REC.dwco.tmp", "MES:x:REC.DWCO.TMP", "TEM:x:T.dwct.tmp12_3",
                             "TEM:x:T.dwct.TMP12_3", "MED:x:.B.png.upload12_3", "MED:x:.B.png.Upload12_3"})
        QTest::newRow(path) << telegram(9, QByteArray("SDC:") + path) << reply(0xC002);
    QTest::newRow("read by path, upper case")
        << telegram(6, "SMC:/mnt/mntuser/data/Measurements/REC.DWCO.TMP") << reply(0xC004);
    // A temporary that went while a reader held it open has no name of its own any more.
    QTest::newRow("read of a temporary dropped meanwhile") << telegram(6, "SMC:/opt/dropped") << reply(0xC004);
    QTest::newRow("read by path") << telegram(6, "SMC:/mnt/mntuser/data/Measurements/REC.dwco.tmp")
                                  << reply(0xC004);
    QTest::newRow("read through a link to one") << telegram(6, "SMC:/opt/harmless.dwco") << reply(0xC004);
    QTest::newRow("upload under such a name") << telegram(18, u32(3) + "SDC:MED:x:.B.png.upload1_2")
                                              << reply(0xC004);
    // The names alike that are not the program's stay files like any other.
    QTest::newRow("a name alike is served") << telegram(9, "SDC:MES:x:REC.tmp") << QByteArray("file");
}

// The program's temporaries (half written, or about to go) are neither served nor written by the
// PC link, whatever name or link leads to them.
void TestPcLink::temporariesAreNoStoredFiles()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, expected);
    const QString measurements = "/mnt/mntuser/data/Measurements/";
    const QString dropped = "/mnt/mntuser/data/Media/.C.png.upload7_7";
    for (const QString &file : {measurements + "REC.dwco.tmp", measurements + "REC.tmp",
                                measurements + "REC.DWCO.TMP",
                                QString("/mnt/mntuser/data/Templates/T.dwct.tmp12_3"),
                                QString("/mnt/mntuser/data/Templates/T.dwct.TMP12_3"),
                                QString("/mnt/mntuser/data/Media/.B.png.upload12_3"),
                                QString("/mnt/mntuser/data/Media/.B.png.Upload12_3"), dropped})
        QVERIFY(m_root->writeFile(file, "half"));
    QVERIFY(QDir().mkpath(m_root->path("/opt")));
    QVERIFY(QFile::link(m_root->path(measurements + "REC.dwco.tmp"), m_root->path("/opt/harmless.dwco")));
    // Held open here and removed: the link leads to the open file, whose kernel name now ends
    // in " (deleted)".
    const int held = ::open(QFile::encodeName(m_root->path(dropped)).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(held >= 0);
    const auto closeHeld = qScopeGuard([held] { ::close(held); });
    QVERIFY(QFile::remove(m_root->path(dropped)));
    QVERIFY(QFile::link(QStringLiteral("/proc/self/fd/%1").arg(held), m_root->path("/opt/dropped")));
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    EXCHANGE(*pc, telegram(2), reply(0xC006));
    if (expected == "file") {
        pc->write(request);
        QByteArray head;
        QCOMPARE(readTelegrams(*pc, 16, 17, {8}, 4, head), QByteArray("half"));
    } else {
        EXCHANGE(*pc, request, expected);
    }
    QCOMPARE(m_root->readFile(measurements + "REC.dwco.tmp"), QByteArray("half"));
    QVERIFY(QDir(m_root->path("/mnt/mntuser/data/Media")).exists(".B.png.upload12_3"));
}

void TestPcLink::uploadsTheListsWouldNotShowAreRefused_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("taken");
    // Other files of the folders, the measurement suffix in another letter case, hidden names.
    for (const char *path : {"SDC:MES:x:x.bin", "SDC:MES:x:y.DWCO", "SDC:MES:x:.y.dwco", "SDC:TEM:x:t.txt",
                             "SDC:TEM:x:.t.dwct", "SDC:MED:x:b.gif", "SDC:MED:x:b.png.txt",
                             "SDC:MED:x:.b.png", "USB:MED:x:b.bmp"})
        QTest::newRow(path) << QByteArray(path) << false;
    // Templates and pictures are listed in any letter case.
    for (const char *path : {"SDC:MES:x:y.dwco.preview", "SDC:TEM:x:T.DWCT", "SDC:MED:x:B.JPEG", "USB:MED:x:b.jpg"})
        QTest::newRow(path) << QByteArray(path) << true;
    // Names of up to 229 bytes (UTF-8), a recording's counted by its longest file: the upload's
    // temporary adds up to 26 bytes to the name, and no storage takes more than 255.
    const auto named = [](const char *what, const char *root, const char *token, const QByteArray &stem,
                          const char *suffix, bool taken) {
        const QByteArray path = QByteArray(root) + ':' + token + ":x:" + stem + suffix;
        QTest::addRow("%s %s (%d bytes)", token, what, int(stem.size() + qstrlen(suffix))) << path << taken;
    };
    const QByteArray e = "\xc3\xa9"; // é, two bytes
    named("of 229 bytes", "SDC", "TEM", QByteArray(224, 't'), ".dwct", true);
    named("of 230 bytes", "SDC", "TEM", QByteArray(225, 't'), ".dwct", false);
    named("of 250 bytes", "USB", "TEM", QByteArray(245, 't'), ".dwct", false);
    named("of 229 bytes in 112 two-byte letters", "SDC", "TEM", e.repeated(112), ".dwct", true);
    named("of 232 bytes in 113 two-byte letters", "SDC", "TEM", e.repeated(113) + 't', ".dwct", false);
    named("of 229 bytes", "SDC", "MED", QByteArray(225, 'p'), ".png", true);
    named("of 235 bytes", "USB", "MED", QByteArray(231, 'p'), ".png", false);
    named("whose longest file has 229 bytes", "SDC", "MES", QByteArray(210, 'm'), ".dwco", true);
    named("whose longest file has 230 bytes", "SDC", "MES", QByteArray(211, 'm'), ".dwco", false);
    named("whose longest file has 230 bytes", "SDC", "MES", QByteArray(211, 'm'), ".dwco.preview.index", false);
}

// What the PC uploads must show in a list, where it is counted and the PC can delete it: a name
// that no list of its folder shows is refused as an invalid path, and nothing is stored.
void TestPcLink::uploadsTheListsWouldNotShowAreRefused()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, taken);
    std::unique_ptr<managers::UsbManager> sticks(managers::UsbManager::getInstance());
    sticks->setUsbConnected(true);
    const auto all = QDir::Files | QDir::Hidden | QDir::System;
    const QString data = m_root->path("/mnt/mntuser/data");
    const QString stick = m_root->path("/media/usb0p0");
    for (const QString &folder : {"/Measurements", "/Templates", "/Media"}) {
        QVERIFY(QDir().mkpath(data + folder));
        QVERIFY(QDir().mkpath(stick + folder));
    }
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    EXCHANGE(*pc, telegram(18, u32(3) + path) + telegram(19, "abc"),
             taken ? reply(0xC006) + reply(0xC006) : reply(0xC004) + reply(0xC005));
    const QString name = QString::fromUtf8(path.mid(path.lastIndexOf(':') + 1));
    const QString folder = (path.startsWith("USB") ? stick : data)
                           + PcCommand::folderOfToken(QString::fromLatin1(path.mid(4, 3)));
    const QStringList entries = QDir(folder).entryList(all);
    if (taken && path.startsWith("SDC:MES")) {
        // A measurement's piece waits hidden for the other three of its recording.
        QCOMPARE(entries.size(), 1);
        QCOMPARE(QString::fromStdString(util::FileUtils::uploadTarget(entries.at(0).toStdString())), name);
    } else {
        QCOMPARE(entries, taken ? QStringList{name} : QStringList());
    }
}

void TestPcLink::uploadWhoseFolderLeavesTheStorageIsRefused_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("folder");
    QTest::newRow("template") << QByteArray("SDC:TEM:x:a.dwct") << "/mnt/mntuser/data/Templates";
    QTest::newRow("picture") << QByteArray("SDC:MED:x:a.png") << "/mnt/mntuser/data/Media";
}

// The type folder is moved out of the storage while the upload's content is forced to disk: the
// upload is refused, its file is nowhere, and no list names it.
void TestPcLink::uploadWhoseFolderLeavesTheStorageIsRefused()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, folder);
    QVERIFY(QDir().mkpath(m_root->path(folder)));
    auto *internal = InternalStorageFileManger::getInstance();
    internal->exposeToQML();
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    const QString from = m_root->path(folder);
    const QString to = m_root->path("/moved");
    bool moved = false;
    // Moved while the upload's own content is synced, nothing else's.
    util::FileUtils::setSyncObserver([&](const std::string &synced) {
        if (!moved && QString::fromStdString(synced).contains(QLatin1String(".upload")))
            moved = ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    });
    const auto endObservation = qScopeGuard([] { util::FileUtils::setSyncObserver({}); });
    EXCHANGE(*pc, telegram(18, u32(3) + path) + telegram(19, "abc"), reply(0xC006) + reply(0xC004));
    QVERIFY(moved);
    const auto all = QDir::Files | QDir::Hidden | QDir::System;
    QCOMPARE(QDir(to).entryList(all), QStringList());
    QVERIFY(!QFile::exists(from));
    // Whatever the upload queued for the lists has run by the reply to the next command.
    EXCHANGE(*pc, telegram(20), reply(0xC006));
    QCoreApplication::processEvents();
    QCOMPARE(internal->getNumberOfTemplates(), 0);
    QCOMPARE(internal->getNumberOfMediaData(), 0);
}

void TestPcLink::uploadLeavesASavesRecordingAlone_data()
{
    QTest::addColumn<QByteArray>("storage");
    QTest::addColumn<int>("step");
    for (const char *storage : {"USB", "SDC"}) {
        QTest::addRow("%s: a save writes it when the pieces come", storage) << QByteArray(storage) << 0;
        QTest::addRow("%s: the data piece waits, the connection ends while a save would put it in place", storage)
            << QByteArray(storage) << 1;
        QTest::addRow("%s: three pieces wait when a save is asked, the fourth comes", storage)
            << QByteArray(storage) << 2;
    }
}

// The user's save of a name and the PC's upload of it: whichever takes the name first keeps it
// until its files are in place, the other is refused. What either was told is stored is there
// as it was sent or saved, and nothing else.
void TestPcLink::uploadLeavesASavesRecordingAlone()
{
    QFETCH(QByteArray, storage);
    QFETCH(int, step);
    std::unique_ptr<managers::UsbManager> sticks(managers::UsbManager::getInstance());
    sticks->setUsbConnected(true);
    const QString device = storage == "USB" ? "/media/usb0p0/Measurements" : "/mnt/mntuser/data/Measurements";
    const QString folder = m_root->path(device);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(m_root->path("/scratch")));
    QVERIFY(Save("/scratch", "R_07", "the PC's").run());
    const Recording upload = recordingAt(m_root->path("/scratch"), "R_07");
    QCOMPARE(upload.size(), 4);
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    Save save(device, "R_07", "the user's");
    const auto piece = [&](const QString &suffix) {
        return uploadTelegrams(storage + ":MES:x:R_07." + suffix.toLatin1(), upload.value(suffix));
    };
    const QByteArray held = reply(0xC006) + reply(0xC006);
    bool saved = false; // the user was told the recording is stored
    Recording acknowledged; // what the PC was told is stored
    if (step == 0) {
        QVERIFY(save.open());
        for (const QString &suffix : kRecordingSuffixes)
            EXCHANGE(*pc, piece(suffix), reply(0xC004) + reply(0xC005));
        saved = save.close();
    } else if (step == 1) {
        for (const QString &suffix : {"dwco", "dwco.preview"}) {
            EXCHANGE(*pc, piece(suffix), held);
            acknowledged.insert(suffix, upload.value(suffix));
        }
        // A save that may write the name has the connection end once its preview is in place
        // and its data file is not yet.
        bool ended = false;
        const auto endConnection = [&] {
            ended = true;
            pc->disconnectFromHost();
            QTRY_VERIFY_WITH_TIMEOUT(!m_manager->currentChannel(), 30000);
        };
        util::FileUtils::setSyncObserver([&](const std::string &synced) {
            const QString preview = folder + "/R_07.dwco.preview";
            if (ended || QDir::cleanPath(QString::fromStdString(synced)) != QDir::cleanPath(folder)
                || !QFileInfo::exists(preview) || QFileInfo::exists(folder + "/R_07.dwco")
                || recordingAt(folder, "R_07").value("dwco.preview") == upload.value("dwco.preview"))
                return;
            endConnection();
        });
        const auto end = qScopeGuard([] { util::FileUtils::setSyncObserver({}); });
        saved = save.open() && save.close();
        util::FileUtils::setSyncObserver({});
        if (!ended)
            endConnection();
    } else {
        for (const char *suffix : {"dwco", "dwco.index", "dwco.preview"})
            EXCHANGE(*pc, piece(suffix), held);
        saved = save.run();
        EXCHANGE(*pc, piece("dwco.preview.index"), held);
        acknowledged = upload;
    }
    const Recording found = recordingAt(folder, "R_07");
    if (step == 0) {
        QCOMPARE(found.keys(), kRecordingSuffixes);
        QVERIFY(wholeAt(folder, "R_07"));
        QVERIFY(found.value("dwco") != upload.value("dwco"));
        QVERIFY(found.value("dwco.preview") != upload.value("dwco.preview"));
    } else {
        // The PC's pieces, as it sent them: an unfinished recording with its data file is kept.
        QCOMPARE(found.keys(), acknowledged.keys());
        QCOMPARE(found, acknowledged);
    }
    // The save is refused while the upload holds the name: the user is never told a recording
    // is stored that the PC's replaced.
    QCOMPARE(saved, step == 0);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), found.size());
}

void TestPcLink::uploadOfWhichNoPieceCameFreesItsName_data()
{
    QTest::addColumn<QByteArray>("storage");
    QTest::addColumn<bool>("refused");
    for (const char *storage : {"SDC", "USB"}) {
        QTest::addRow("%s: the first piece is refused", storage) << QByteArray(storage) << true;
        QTest::addRow("%s: the first piece is left for a template", storage) << QByteArray(storage) << false;
    }
}

// The PC asks for a recording's first piece, and nothing of it comes (the piece is refused, or
// the PC goes on to another file): its name is free again at once, for a save of the user's
// while the PC stays connected.
void TestPcLink::uploadOfWhichNoPieceCameFreesItsName()
{
    QFETCH(QByteArray, storage);
    QFETCH(bool, refused);
    std::unique_ptr<managers::UsbManager> sticks(managers::UsbManager::getInstance());
    sticks->setUsbConnected(true);
    const QString device = (storage == "USB" ? "/media/usb0p0" : "/mnt/mntuser/data") + QString("/Measurements");
    const QString folder = m_root->path(device);
    QVERIFY(QDir().mkpath(folder));
    // A name the save's temporaries still fit, the upload's hidden temporary of a preview index
    // no longer: the upload cannot start it.
    const QString name = refused ? QString(232, 'L') : QString("Frei");
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    const QByteArray first = telegram(18, u32(5) + storage + ":MES:x:" + name.toLatin1() + ".dwco.preview.index");
    if (refused) {
        EXCHANGE(*pc, first, reply(0xC004));
    } else {
        EXCHANGE(*pc, first, reply(0xC006));
        EXCHANGE(*pc, uploadTelegrams(storage + ":TEM:x:T.dwct", "abc"), reply(0xC006) + reply(0xC006));
    }
    QVERIFY(Save(device, name, "the user's").run());
    QVERIFY(wholeAt(folder, name));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 4);
}

void TestPcLink::heldNameRefusesAnUpload_data()
{
    QTest::addColumn<QByteArray>("storage");
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("held");
    QTest::newRow("internal template") << QByteArray("SDC") << QByteArray("TEM") << "T.dwct" << "T.dwct";
    QTest::newRow("internal picture") << QByteArray("SDC") << QByteArray("MED") << "Bild.png" << "Bild.png";
    QTest::newRow("stick template") << QByteArray("USB") << QByteArray("TEM") << "T.dwct" << "T.dwct";
    QTest::newRow("stick picture") << QByteArray("USB") << QByteArray("MED") << "Bild.png" << "Bild.png";
    QTest::newRow("stick picture in other letter case") << QByteArray("USB") << QByteArray("MED") << "bild.PNG"
                                                        << "Bild.png";
}

// A template or picture whose name another writer holds (the move copying it onto the stick, a
// rename onto it) is not uploaded: the PC is refused and the file stays the other writer's.
// Once the name is free, the same upload is stored.
void TestPcLink::heldNameRefusesAnUpload()
{
    QFETCH(QByteArray, storage);
    QFETCH(QByteArray, token);
    QFETCH(QString, name);
    QFETCH(QString, held);
    std::unique_ptr<managers::UsbManager> sticks(managers::UsbManager::getInstance());
    sticks->setUsbConnected(true);
    const QString device = (storage == "USB" ? "/media/usb0p0" : "/mnt/mntuser/data")
                           + PcCommand::folderOfToken(QString::fromLatin1(token));
    const QString folder = m_root->path(device);
    QVERIFY(m_root->writeFile(device + '/' + held, "the user's"));
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    const QByteArray upload = uploadTelegrams(storage + ':' + token + ":x:" + name.toLatin1(), "the PC's");
    {
        const NameClaims::Claim claim = NameClaims::claim(NameClaims::Writer::Move, folder + '/' + held);
        QVERIFY(claim);
        EXCHANGE(*pc, upload, reply(0xC004) + reply(0xC005));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{held});
        QCOMPARE(m_root->readFile(device + '/' + held), QByteArray("the user's"));
    }
    // Stored under the spelling the folder has for it: on the stick, the stored file's.
    EXCHANGE(*pc, upload, reply(0xC006) + reply(0xC006));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{held});
    QCOMPARE(m_root->readFile(device + '/' + held), QByteArray("the PC's"));
}

void TestPcLink::uploadHoldsItsNameUntilStoredOrDropped_data()
{
    QTest::addColumn<QByteArray>("storage");
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("end");
    QTest::newRow("internal template, stored") << QByteArray("SDC") << QByteArray("TEM") << "T.dwct" << 0;
    QTest::newRow("stick picture, stored") << QByteArray("USB") << QByteArray("MED") << "Bild.png" << 0;
    QTest::newRow("internal picture, the connection ends") << QByteArray("SDC") << QByteArray("MED") << "Bild.png"
                                                           << 1;
    QTest::newRow("stick template, another upload asked") << QByteArray("USB") << QByteArray("TEM") << "T.dwct" << 2;
}

// A template's or picture's upload holds its name from the request on until the file is stored
// or dropped: no other writer takes the name meanwhile, and it is free again after.
void TestPcLink::uploadHoldsItsNameUntilStoredOrDropped()
{
    QFETCH(QByteArray, storage);
    QFETCH(QByteArray, token);
    QFETCH(QString, name);
    QFETCH(int, end);
    std::unique_ptr<managers::UsbManager> sticks(managers::UsbManager::getInstance());
    sticks->setUsbConnected(true);
    const QString device = (storage == "USB" ? "/media/usb0p0" : "/mnt/mntuser/data")
                           + PcCommand::folderOfToken(QString::fromLatin1(token));
    const QString folder = m_root->path(device);
    QVERIFY(QDir().mkpath(folder));
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    const auto request = [&](const QString &file) {
        return telegram(18, u32(8) + storage + ':' + token + ":x:" + file.toLatin1());
    };
    EXCHANGE(*pc, request(name), reply(0xC006));
    for (const auto writer : {NameClaims::Writer::Move, NameClaims::Writer::Save, NameClaims::Writer::Rename})
        QVERIFY(!NameClaims::claim(writer, folder + '/' + name));
    if (end == 0) {
        EXCHANGE(*pc, telegram(19, "the PC's"), reply(0xC006));
    } else if (end == 1) {
        pc->disconnectFromHost();
        QTRY_VERIFY_WITH_TIMEOUT(!m_manager->currentChannel(), 30000);
    } else {
        EXCHANGE(*pc, request("Z" + name), reply(0xC006));
    }
    QVERIFY(NameClaims::claim(NameClaims::Writer::Move, folder + '/' + name));
    if (end == 0)
        QCOMPARE(m_root->readFile(device + '/' + name), QByteArray("the PC's"));
    else
        QVERIFY(!QFileInfo::exists(folder + '/' + name));
}

void TestPcLink::moveLeavesARecordingBeingUploadedAlone_data()
{
    QTest::addColumn<int>("step");
    QTest::newRow("new recording, moved between its pieces") << 0;
    QTest::newRow("over a stored one, moved between its pieces") << 1;
    QTest::newRow("asked while the move takes the stored one") << 2;
}

// A stick plugged while the PC uploads a recording into internal storage: the move neither
// takes pieces of it away nor moves a recording being replaced; a recording the move is taking
// is not the PC's meanwhile.
void TestPcLink::moveLeavesARecordingBeingUploadedAlone()
{
    QFETCH(int, step);
    std::unique_ptr<managers::UsbManager> sticks(managers::UsbManager::getInstance());
    sticks->setUsbConnected(true);
    const QString internalDevice = "/mnt/mntuser/data/Measurements";
    const QString internal = m_root->path(internalDevice);
    const QString stick = m_root->path("/media/usb0p0/Measurements");
    for (const QString &folder : {internal, stick, m_root->path("/scratch")})
        QVERIFY(QDir().mkpath(folder));
    // What the PC uploads: a whole recording of its own.
    QVERIFY(Save("/scratch", "PC", "the PC's").run());
    const Recording upload = recordingAt(m_root->path("/scratch"), "PC");
    QCOMPARE(upload.size(), 4);
    Recording stored;
    if (step > 0) {
        QVERIFY(Save(internalDevice, "G", "stored").run());
        stored = recordingAt(internal, "G");
    }
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    const auto piece = [&](const QString &suffix) {
        return uploadTelegrams("SDC:MES:x:G." + suffix.toLatin1(), upload.value(suffix));
    };
    const auto moveAll = [this] {
        return managers::FileCopyer::moveStorage(m_root->path("/mnt/mntuser/data"), m_root->path("/media/usb0p0"));
    };
    const QByteArray held = reply(0xC006) + reply(0xC006);
    if (step < 2) {
        EXCHANGE(*pc, piece("dwco"), held);
        EXCHANGE(*pc, piece("dwco.preview"), held);
        QVERIFY(moveAll().complete);
        QVERIFY(recordingAt(stick, "G").isEmpty());
        QCOMPARE(recordingAt(internal, "G"), stored);
        EXCHANGE(*pc, piece("dwco.index"), held);
        EXCHANGE(*pc, piece("dwco.preview.index"), held);
        QCOMPARE(recordingAt(internal, "G"), upload);
        QVERIFY(wholeAt(internal, "G"));
        // The next start keeps it as it is.
        InternalStorageFileManger::getInstance()->repairInterruptedSaves();
        QCOMPARE(recordingAt(internal, "G"), upload);
        return;
    }
    // The move holds at its first copy onto the stick, with the recording in its hands.
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool release = false;
    util::FileUtils::setSyncObserver([&](const std::string &path) {
        if (!QString::fromStdString(path).startsWith(stick))
            return;
        std::unique_lock<std::mutex> lock(mutex);
        if (holding)
            return;
        holding = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    managers::FileCopyer::Outcome out;
    std::thread mover([&] { out = moveAll(); });
    const auto releaseMove = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
        }
        changed.notify_all();
        if (mover.joinable())
            mover.join();
    };
    const auto end = qScopeGuard([&] {
        releaseMove();
        util::FileUtils::setSyncObserver({});
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return holding; });
    }
    EXCHANGE(*pc, piece("dwco"), reply(0xC004) + reply(0xC005));
    releaseMove();
    QVERIFY(out.complete);
    QCOMPARE(recordingAt(stick, "G"), stored);
    QCOMPARE(QDir(internal).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

void TestPcLink::uploadOverAStoredRecordingIsWholeOrNothing_data()
{
    QTest::addColumn<int>("pieces");
    QTest::newRow("connection ends after two pieces") << 2;
    QTest::newRow("all four, cut at every sync") << 4;
}

// A stored recording that the PC uploads anew is replaced whole or not at all: after a cut
// connection, and at a power cut or kill at any step (what the folder held then, repaired as
// the next start does), it is the old recording or the new one, never a mix.
void TestPcLink::uploadOverAStoredRecordingIsWholeOrNothing()
{
    QFETCH(int, pieces);
    const QString device = "/mnt/mntuser/data/Measurements";
    const QString internal = m_root->path(device);
    QVERIFY(QDir().mkpath(internal));
    QVERIFY(QDir().mkpath(m_root->path("/scratch")));
    QVERIFY(Save("/scratch", "Alt", "the PC's").run());
    const Recording upload = recordingAt(m_root->path("/scratch"), "Alt");
    QVERIFY(Save(device, "Alt", "stored").run());
    const Recording stored = recordingAt(internal, "Alt");
    QVERIFY(stored != upload);
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);

    // Every state the folder passes through at a sync, as a cut there leaves it.
    QList<QString> cuts;
    util::FileUtils::setSyncObserver([&](const std::string &) {
        const QString cut = m_root->path(QStringLiteral("/cuts/%1").arg(cuts.size()));
        QDir().mkpath(cut);
        for (const QString &name : QDir(internal).entryList(QDir::Files | QDir::Hidden | QDir::System))
            QFile::copy(internal + '/' + name, cut + '/' + name);
        cuts << cut;
    });
    const auto end = qScopeGuard([] { util::FileUtils::setSyncObserver({}); });
    for (int i = 0; i < pieces; ++i) {
        const QString suffix = kRecordingSuffixes.at(i);
        EXCHANGE(*pc, uploadTelegrams("SDC:MES:x:Alt." + suffix.toLatin1(), upload.value(suffix)),
                 reply(0xC006) + reply(0xC006));
    }
    util::FileUtils::setSyncObserver({});
    if (pieces < 4) {
        pc->disconnectFromHost();
        QTRY_VERIFY_WITH_TIMEOUT(!m_manager->currentChannel(), 30000);
        QCOMPARE(recordingAt(internal, "Alt"), stored);
    } else {
        QCOMPARE(recordingAt(internal, "Alt"), upload);
    }
    QVERIFY(wholeAt(internal, "Alt"));
    QVERIFY(!cuts.isEmpty());
    for (const QString &cut : cuts) {
        MeasurementSaveRecovery::repairFolder(cut);
        util::FileUtils::removeStaleTemporaries(cut.toStdString(), [](const std::string &) { return false; });
        MeasurementSaveRecovery::removeLoosePieces(cut);
        const Recording after = recordingAt(cut, "Alt");
        QVERIFY2(after == stored || after == upload, qPrintable(cut));
        QVERIFY2(wholeAt(cut, "Alt"), qPrintable(cut));
        QCOMPARE(QDir(cut).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 4);
    }
}

void TestPcLink::tenFileLimitCountsWhatIsInFlight_data()
{
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("burst");
    QTest::newRow("templates in one burst") << QByteArray("TEM") << "T%1.dwct" << true;
    QTest::newRow("pictures in one burst") << QByteArray("MED") << "B%1.png" << true;
    QTest::newRow("data-only recordings in one burst") << QByteArray("MES") << "R%1.dwco" << true;
    QTest::newRow("data-only recordings one by one") << QByteArray("MES") << "R%1.dwco" << false;
}

// Internal storage takes ten files of a kind from the PC, however fast it sends: the eleventh
// and all after it are refused, and ten are stored and listed.
void TestPcLink::tenFileLimitCountsWhatIsInFlight()
{
    QFETCH(QByteArray, token);
    QFETCH(QString, name);
    QFETCH(bool, burst);
    const QString folder = m_root->path("/mnt/mntuser/data" + PcCommand::folderOfToken(QString::fromLatin1(token)));
    QVERIFY(QDir().mkpath(folder));
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    QByteArray telegrams;
    QByteArray wanted;
    for (int i = 1; i <= 25; ++i) {
        const QByteArray upload = uploadTelegrams("SDC:" + token + ":x:" + name.arg(i).toLatin1(), "abc");
        const QByteArray answer = i <= 10 ? reply(0xC006) + reply(0xC006) : reply(0xC000) + reply(0xC005);
        if (burst) {
            telegrams += upload;
            wanted += answer;
        } else {
            EXCHANGE(*pc, upload, answer);
        }
    }
    if (burst)
        EXCHANGE(*pc, telegrams, wanted);
    pc->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(!m_manager->currentChannel(), 30000);
    auto *internal = InternalStorageFileManger::getInstance();
    const auto listed = [&] {
        return token == "TEM" ? internal->getNumberOfTemplates()
               : token == "MED" ? internal->getNumberOfMediaData()
                                : internal->getNumberOfMeasurements();
    };
    QTRY_COMPARE_WITH_TIMEOUT(listed(), 10, 30000);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 10);
    // Nothing is queued that would list more.
    QCoreApplication::sendPostedEvents(internal, QEvent::MetaCall);
    QCOMPARE(listed(), 10);
}

void TestPcLink::fullStorageKeepsNothingOfAnUnfinishedRecording_data()
{
    // The steps, in order:
    //   d i v w  the PC's data, index, preview, preview index piece: acknowledged; in upper
    //            case answered "full" (0xC000)
    //   r        the request of the preview index piece alone, acknowledged; b / B its bytes,
    //            acknowledged / answered "full"
    //   S        the user saves a recording; o / c the save opens / closes
    //   X        the PC deletes a stored recording
    //   L        the PC's connection ends
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("kept"); // of the PC's pieces
    const QStringList none;
    QTest::newRow("full at the fourth piece after a save, the PC leaves") << 9 << "divSWL" << none;
    QTest::newRow("full at the fourth piece after a save, a place freed, the PC leaves") << 9 << "divSWXL" << none;
    QTest::newRow("the PC leaves after three pieces and a save") << 9 << "divSL" << none;
    QTest::newRow("a save begins between the fourth piece's request and its bytes") << 9 << "divroBcL" << none;
    QTest::newRow("a save is under way when the first piece comes") << 9 << "oDcL" << none;
    QTest::newRow("room left: the PC leaves after three pieces and a save")
        << 8 << "divSL" << QStringList{"dwco", "dwco.index", "dwco.preview"};
    QTest::newRow("room left: all four pieces, then a save") << 8 << "divwSL" << kRecordingSuffixes;
}

// Internal storage holds ten recordings. A recording of the PC's that the limit refuses keeps
// none of its pieces, and what an unfinished upload puts in place, or a save under way, takes a
// place: the stored recordings, the user's save and what the PC was told is stored are all
// there as they were, and never more than ten.
void TestPcLink::fullStorageKeepsNothingOfAnUnfinishedRecording()
{
    QFETCH(int, stored);
    QFETCH(QString, steps);
    QFETCH(QStringList, kept);
    const QString device = "/mnt/mntuser/data/Measurements";
    const QString folder = m_root->path(device);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(m_root->path("/scratch")));
    QVERIFY(Save("/scratch", "Held", "the PC's").run());
    const Recording upload = recordingAt(m_root->path("/scratch"), "Held");
    QMap<QString, Recording> before;
    for (int i = 1; i <= stored; ++i) {
        const QString name = QStringLiteral("S%1").arg(i);
        for (const QString &suffix : kRecordingSuffixes)
            QVERIFY(m_root->writeFile(device + '/' + name + '.' + suffix, (name + ' ' + suffix).toLatin1()));
        before.insert(name, recordingAt(folder, name));
    }
    auto *internal = InternalStorageFileManger::getInstance();
    internal->setParent(m_app);
    internal->exposeToQML();
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    Save save(device, "Zehn", "the user's");
    bool saved = false;
    const QByteArray lastPiece = upload.value("dwco.preview.index");
    for (const QChar step : steps) {
        const int bit = QString("divw").indexOf(step.toLower());
        if (bit >= 0) {
            const QString suffix = kRecordingSuffixes.at(bit);
            EXCHANGE(*pc, uploadTelegrams("SDC:MES:x:Held." + suffix.toLatin1(), upload.value(suffix)),
                     step.isUpper() ? reply(0xC000) + reply(0xC005) : reply(0xC006) + reply(0xC006));
        } else if (step == 'r') {
            EXCHANGE(*pc, telegram(18, u32(uint32_t(lastPiece.size())) + "SDC:MES:x:Held.dwco.preview.index"),
                     reply(0xC006));
        } else if (step == 'b' || step == 'B') {
            EXCHANGE(*pc, telegram(19, lastPiece), reply(step == 'b' ? 0xC006 : 0xC000));
        } else if (step == 'S') {
            QVERIFY(save.run());
            saved = true;
        } else if (step == 'o') {
            QVERIFY(save.open());
        } else if (step == 'c') {
            QVERIFY(save.close());
            saved = true;
        } else if (step == 'X') {
            EXCHANGE(*pc, telegram(33, u32(0) + "MES:x:S1.dwco:"), reply(0xC006));
            before.remove("S1");
        } else if (step == 'L') {
            pc->disconnectFromHost();
            QTRY_VERIFY_WITH_TIMEOUT(!m_manager->currentChannel(), 30000);
        }
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(recordingAt(folder, it.key()), it.value());
    QVERIFY(saved);
    QVERIFY(wholeAt(folder, "Zehn"));
    Recording pcs;
    for (const QString &suffix : kept)
        pcs.insert(suffix, upload.value(suffix));
    QCOMPARE(QStringList(recordingAt(folder, "Held").keys()), kept);
    QCOMPARE(recordingAt(folder, "Held"), pcs);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
             4 * (before.size() + 1) + kept.size());
}

void TestPcLink::fileStoredWhileAnUploadComesTakesTheLastPlace_data()
{
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("uploaded"); // the number of the PC's file
    QTest::addColumn<int>("answer");
    QTest::newRow("template") << QByteArray("TEM") << "T%1.dwct" << 10 << 0xC000;
    QTest::newRow("picture") << QByteArray("MED") << "B%1.png" << 10 << 0xC000;
    QTest::newRow("picture replacing a stored one") << QByteArray("MED") << "B%1.png" << 5 << 0xC006;
}

// Nine templates or pictures in internal storage; the PC asks to upload one and, before its
// bytes come, the user stores a tenth: the PC's new file is refused as "full", one that
// replaces a stored file is not.
void TestPcLink::fileStoredWhileAnUploadComesTakesTheLastPlace()
{
    QFETCH(QByteArray, token);
    QFETCH(QString, name);
    QFETCH(int, uploaded);
    QFETCH(int, answer);
    const QString device = "/mnt/mntuser/data" + PcCommand::folderOfToken(QString::fromLatin1(token));
    const QString folder = m_root->path(device);
    for (int i = 1; i <= 9; ++i)
        QVERIFY(m_root->writeFile(device + '/' + name.arg(i), "stored"));
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    EXCHANGE(*pc, telegram(18, u32(8) + "SDC:" + token + ":x:" + name.arg(uploaded).toLatin1()), reply(0xC006));
    QVERIFY(m_root->writeFile(device + '/' + name.arg(11), "the user's"));
    EXCHANGE(*pc, telegram(19, "the PC's"), reply(uint16_t(answer)));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 10);
    QCOMPARE(m_root->readFile(device + '/' + name.arg(uploaded)),
             answer == 0xC006 ? QByteArray("the PC's") : QByteArray());
    QCOMPARE(m_root->readFile(device + '/' + name.arg(11)), QByteArray("the user's"));
}

// A piece uploaded to a stick that is pulled before the connection ends: nothing of it is
// found when the stick is plugged again.
void TestPcLink::cutStickUploadLeavesNothingAfterThePlug()
{
    std::unique_ptr<managers::UsbManager> sticks(managers::UsbManager::getInstance());
    sticks->setUsbConnected(true);
    const QString stick = m_root->path("/media/usb0p0/Measurements");
    QVERIFY(QDir().mkpath(stick));
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    EXCHANGE(*pc, uploadTelegrams("USB:MES:x:Orphan.dwco.index", "i"), reply(0xC006) + reply(0xC006));
    sticks->setUsbConnected(false);
    pc->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(!m_manager->currentChannel(), 30000);
    sticks->setUsbConnected(true);
    UsbFileManager::getInstance()->repairInterruptedSaves();
    QCOMPARE(QDir(stick).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

void TestPcLink::killedUploadLeavesNothingAfterTheStart_data()
{
    QTest::addColumn<QByteArray>("storage");
    QTest::addColumn<QStringList>("pieces");
    // The sets the start keeps internally for the stick that holds their data file, as a cut
    // move of earlier versions left them; and any piece on the stick.
    QTest::newRow("index, preview, preview index") << QByteArray("SDC")
                                                   << QStringList{"dwco.index", "dwco.preview", "dwco.preview.index"};
    QTest::newRow("preview, preview index") << QByteArray("SDC") << QStringList{"dwco.preview", "dwco.preview.index"};
    QTest::newRow("preview index") << QByteArray("SDC") << QStringList{"dwco.preview.index"};
    QTest::newRow("stick: index") << QByteArray("USB") << QStringList{"dwco.index"};
}

// The program killed while the PC uploads a recording: what the folder holds then is gone after
// the next start (internal storage) or mount (the stick), whichever pieces had arrived.
void TestPcLink::killedUploadLeavesNothingAfterTheStart()
{
    QFETCH(QByteArray, storage);
    QFETCH(QStringList, pieces);
    std::unique_ptr<managers::UsbManager> sticks(managers::UsbManager::getInstance());
    sticks->setUsbConnected(true);
    const QString folder = m_root->path(storage == "USB" ? "/media/usb0p0/Measurements" : "/mnt/mntuser/data/Measurements");
    QVERIFY(QDir().mkpath(folder));
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    for (const QString &suffix : pieces)
        EXCHANGE(*pc, uploadTelegrams(storage + ":MES:x:Cut." + suffix.toLatin1(), "piece"),
                 reply(0xC006) + reply(0xC006));
    // The folder as the kill leaves it, repaired as the start or the mount does.
    if (storage == "USB")
        UsbFileManager::getInstance()->repairInterruptedSaves();
    else
        InternalStorageFileManger::getInstance()->repairInterruptedSaves();
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

void TestPcLink::deleteThatLeavesTheFileIsRefused_data()
{
    QTest::addColumn<int>("storage");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("unlisted");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("remaining");
    const QString stick = "/media/usb0p0/Measurements";
    const QStringList orphan{"Orphan.dwco.index"};
    QTest::newRow("unlisted piece, by its recording") << 1 << stick << QStringList() << orphan
                                                      << QByteArray("MES:x:Orphan.dwco:") << 0xC002 << orphan;
    QTest::newRow("unlisted piece, by its name") << 2 << stick << QStringList() << orphan
                                                 << QByteArray("MES:x:Orphan.dwco.index:") << 0xC002 << orphan;
    QTest::newRow("listed recording") << 1 << stick << QStringList{"Weg.dwco", "Weg.dwco.index"} << QStringList()
                                      << QByteArray("MES:x:Weg.dwco:") << 0xC006 << QStringList();
    // Deleted, its data file gone: a file that will not go (a folder in its place) stops the
    // delete there, the index (which tells whose the rest is) and the delete's mark stay, and
    // the repair at the next mount removes what it can.
    QTest::newRow("listed recording, a file that will not go")
            << 1 << stick << QStringList{"Weg.dwco", "Weg.dwco.index", "Weg.dwco.preview", "Weg.dwco.preview.index/in"}
            << QStringList() << QByteArray("MES:x:Weg.dwco:") << 0xC006
            << QStringList{".Weg.dwco.deleting", "Weg.dwco.index"};
    QTest::newRow("no such file") << 1 << stick << QStringList() << QStringList() << QByteArray("MES:x:Nie.dwco:")
                                  << 0xC006 << QStringList();
    QTest::newRow("internal template no list shows") << 0 << "/mnt/mntuser/data/Templates" << QStringList{"T.dwct"}
                                                     << QStringList{"U.dwct"} << QByteArray("TEM:x:U.dwct:")
                                                     << 0xC002 << QStringList{"T.dwct", "U.dwct"};
    QTest::newRow("internal listed picture") << 0 << "/mnt/mntuser/data/Media" << QStringList{"B.png", "C.png"}
                                             << QStringList() << QByteArray("MED:x:B.png:") << 0xC006
                                             << QStringList{"C.png"};
}

// A delete is answered as done only when no file of what it names is left, or the recording
// it names is deleted.
void TestPcLink::deleteThatLeavesTheFileIsRefused()
{
    QFETCH(int, storage);
    QFETCH(QString, folder);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, unlisted);
    QFETCH(QByteArray, request);
    QFETCH(int, answer);
    QFETCH(QStringList, remaining);
    std::unique_ptr<managers::UsbManager> sticks(managers::UsbManager::getInstance());
    sticks->setUsbConnected(true);
    for (const QString &sub : {"/Measurements", "/Templates", "/Media"}) {
        QVERIFY(QDir().mkpath(m_root->path("/mnt/mntuser/data" + sub)));
        QVERIFY(QDir().mkpath(m_root->path("/media/usb0p0" + sub)));
    }
    for (const QString &name : listed)
        writeFile(folder + '/' + name);
    auto *internal = InternalStorageFileManger::getInstance();
    auto *usb = UsbFileManager::getInstance();
    internal->setParent(m_app);
    usb->setParent(m_app);
    internal->exposeToQML();
    usb->exposeToQML();
    for (const QString &name : unlisted)
        writeFile(folder + '/' + name);
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    EXCHANGE(*pc, telegram(33, u32(uint32_t(storage)) + request), reply(uint16_t(answer)));
    QCOMPARE(QDir(m_root->path(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System), remaining);
}

void TestPcLink::moveAndStickUploadKeepEveryStoredFile_data()
{
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QString>("pcName");
    QTest::addColumn<bool>("duringCopy");
    // The user's files are "M1" and "Bild.png"; the stick is FAT, so a name in other letter
    // case is the same file there.
    for (const bool duringCopy : {false, true}) {
        const char *when = duringCopy ? "sent while the move copies" : "under way when the move comes";
        QTest::addRow("recording, %s", when) << false << "M1" << duringCopy;
        QTest::addRow("recording in other letter case, %s", when) << false << "m1" << duringCopy;
        QTest::addRow("picture, %s", when) << true << "Bild.png" << duringCopy;
        QTest::addRow("picture in other letter case, %s", when) << true << "bild.png" << duringCopy;
    }
}

// The move to the stick and the PC's upload of the same name onto the stick: whichever comes
// first, the user's file and the PC's acknowledged one are each on the stick exactly once and
// whole; nothing the PC was refused is left.
void TestPcLink::moveAndStickUploadKeepEveryStoredFile()
{
    QFETCH(bool, picture);
    QFETCH(QString, pcName);
    QFETCH(bool, duringCopy);
    std::unique_ptr<managers::UsbManager> sticks(managers::UsbManager::getInstance());
    sticks->setUsbConnected(true);
    const QString sub = picture ? "/Media" : "/Measurements";
    const QString internal = m_root->path("/mnt/mntuser/data" + sub);
    const QString stick = m_root->path("/media/usb0p0" + sub);
    for (const QString &folder : {internal, stick, m_root->path("/scratch")})
        QVERIFY(QDir().mkpath(folder));
    // The user's file, and what the PC sends.
    const QByteArray usersPicture(200000, 'u');
    const QByteArray pcPicture(3000, 'p');
    Recording users;
    Recording pcs;
    if (picture) {
        QVERIFY(m_root->writeFile("/mnt/mntuser/data/Media/Bild.png", usersPicture));
    } else {
        QVERIFY(Save("/mnt/mntuser/data/Measurements", "M1", "the user's").run());
        QVERIFY(Save("/scratch", "PC", "the PC's").run());
        users = recordingAt(internal, "M1");
        pcs = recordingAt(m_root->path("/scratch"), "PC");
        QVERIFY(users.size() == 4 && pcs.size() == 4 && users != pcs);
    }
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    const QByteArray ok = reply(0xC006);
    // Sends telegrams; whether every answer is an acknowledgement.
    const auto acknowledged = [&](const QByteArray &telegrams, int answers) {
        pc->write(telegrams);
        return readExactly(*pc, answers * ok.size()) == ok.repeated(answers);
    };
    const QByteArray prefix = (picture ? "USB:MED:x:" : "USB:MES:x:") + pcName.toLatin1();
    const auto piece = [&](int i) {
        const QString suffix = kRecordingSuffixes.at(i);
        return uploadTelegrams(prefix + '.' + suffix.toLatin1(), pcs.value(suffix));
    };
    const auto moveAll = [this] {
        return managers::FileCopyer::moveStorage(m_root->path("/mnt/mntuser/data"), m_root->path("/media/usb0p0"));
    };
    bool stored = true; // what the PC was told
    if (!duringCopy) {
        // The PC has begun: the picture's command, three pieces of the recording.
        if (picture)
            stored = acknowledged(telegram(18, u32(uint32_t(pcPicture.size())) + prefix), 1);
        else
            for (int i = 0; i < 3; ++i)
                stored = acknowledged(piece(i), 2) && stored;
        QVERIFY(stored);
        QVERIFY(moveAll().complete);
        stored = picture ? acknowledged(telegram(19, pcPicture), 1) : acknowledged(piece(3), 2);
    } else {
        // The move holds at its first copy onto the stick while the PC sends all of it.
        Gate gate;
        util::FileUtils::setSyncObserver([&](const std::string &path) {
            if (QString::fromStdString(path).startsWith(stick))
                gate.hold();
        });
        managers::FileCopyer::Outcome out;
        std::thread mover([&] { out = moveAll(); });
        const auto end = qScopeGuard([&] {
            gate.release();
            if (mover.joinable())
                mover.join();
            util::FileUtils::setSyncObserver({});
        });
        QVERIFY(gate.reached());
        if (picture)
            stored = acknowledged(uploadTelegrams(prefix, pcPicture), 2);
        else
            for (int i = 0; i < 4; ++i)
                stored = acknowledged(piece(i), 2) && stored;
        gate.release();
        mover.join();
        QVERIFY(out.complete);
    }
    const QStringList both{internal, stick};
    if (picture) {
        QCOMPARE(storedFiles(both, usersPicture), 1);
        QCOMPARE(storedFiles(both, pcPicture), stored ? 1 : 0);
        QCOMPARE(fileCount(both), stored ? 2 : 1);
    } else {
        QCOMPARE(storedRecordings(both, users), 1);
        QCOMPARE(storedRecordings(both, pcs), stored ? 1 : 0);
        QCOMPARE(fileCount(both), stored ? 8 : 4);
    }
    QCOMPARE(namesOneOnFat(stick), QStringList());
    QCOMPARE(fileCount({internal}), 0); // the user's file went to the stick
}

void TestPcLink::moveHoldsTheInternalNameUntilItsFileWent_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("template") << "/mnt/mntuser/data/Templates/T.dwct" << QByteArray("SDC:TEM:x:T.dwct");
    QTest::newRow("picture") << "/mnt/mntuser/data/Media/Bild.png" << QByteArray("SDC:MED:x:Bild.png");
}

// A template or picture the move has copied to the stick and not yet removed internally is the
// move's: an upload of its name then is refused, and the user's file is on the stick once.
void TestPcLink::moveHoldsTheInternalNameUntilItsFileWent()
{
    QFETCH(QString, device);
    QFETCH(QByteArray, path);
    const QByteArray users("the user's");
    QVERIFY(m_root->writeFile(device, users));
    const QString internal = QFileInfo(m_root->path(device)).absolutePath();
    const QString stick = m_root->path("/media/usb0p0/" + QFileInfo(internal).fileName());
    QVERIFY(QDir().mkpath(stick));
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    // Held where the lists let go of the file: its copy is on the stick, its source not gone.
    Gate gate;
    managers::FileCopyer::Outcome out;
    std::thread mover([&] {
        out = managers::FileCopyer::moveStorage(m_root->path("/mnt/mntuser/data"), m_root->path("/media/usb0p0"), {},
                                                [&](const QString &) {
                                                    gate.hold();
                                                    return true;
                                                });
    });
    const auto end = qScopeGuard([&] {
        gate.release();
        if (mover.joinable())
            mover.join();
    });
    QVERIFY(gate.reached());
    pc->write(uploadTelegrams(path, "the PC's"));
    const QByteArray answers = readExactly(*pc, 2 * reply(0xC004).size());
    gate.release();
    mover.join();
    QCOMPARE(answers.toHex(' '), (reply(0xC004) + reply(0xC005)).toHex(' '));
    QCOMPARE(out.moved, 1);
    QCOMPARE(storedFiles({internal, stick}, users), 1);
    QCOMPARE(fileCount({internal, stick}), 1);
}

void TestPcLink::whatAMoveLeavesStaysListed_data()
{
    QTest::addColumn<bool>("finishedDuringTheMove");
    QTest::newRow("a stored recording whose upload the PC leaves unfinished") << false;
    QTest::newRow("a new recording whose upload ends during the move") << true;
}

// The move leaves a recording that an upload holds internal, and the internal list shows it
// after the move, as it shows one that the upload puts in place meanwhile.
void TestPcLink::whatAMoveLeavesStaysListed()
{
    QFETCH(bool, finishedDuringTheMove);
    const QString device = "/mnt/mntuser/data/Measurements";
    const QString internal = m_root->path(device);
    const QString stick = m_root->path("/media/usb0p0/Measurements");
    for (const QString &folder : {internal, stick, m_root->path("/scratch")})
        QVERIFY(QDir().mkpath(folder));
    QVERIFY(Save(device, "OTHER", "moves").run());
    QVERIFY(Save("/scratch", "HELD", "the PC's").run());
    const Recording pcs = recordingAt(m_root->path("/scratch"), "HELD");
    if (!finishedDuringTheMove)
        QVERIFY(Save(device, "HELD", "stored").run());
    const Recording before = recordingAt(internal, "HELD");
    auto *lists = InternalStorageFileManger::getInstance();
    lists->exposeToQML();
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    const auto send = [&](int i) {
        const QString suffix = kRecordingSuffixes.at(i);
        return exchange(*pc, uploadTelegrams("SDC:MES:x:HELD." + suffix.toLatin1(), pcs.value(suffix)),
                        reply(0xC006) + reply(0xC006), __FILE__, __LINE__);
    };
    for (int i = 0; i < (finishedDuringTheMove ? 3 : 1); ++i)
        QVERIFY(send(i));

    // The move of a plugged stick, held at its copy of OTHER.
    Gate gate;
    util::FileUtils::setSyncObserver([&](const std::string &path) {
        if (QThread::currentThread()->objectName() == QLatin1String(managers::HandleMoveFilesToUSB::kThreadName)
            && QString::fromStdString(path).startsWith(stick))
            gate.hold();
    });
    auto *move = managers::HandleMoveFilesToUSB::getInstance();
    const auto end = qScopeGuard([&] {
        gate.release();
        QTRY_VERIFY_WITH_TIMEOUT(!move->moveRunning(), 30000);
        util::FileUtils::setSyncObserver({});
        delete move;
    });
    QSignalSpy finished(move, &managers::HandleMoveFilesToUSB::moveFinished);
    move->setUsbConnected(true);
    move->handleMoveFiles();
    QVERIFY(gate.reached());
    if (finishedDuringTheMove) {
        QVERIFY(send(3));
        QTRY_COMPARE_WITH_TIMEOUT(lists->getNumberOfMeasurements(), 2, 30000);
    }
    gate.release();
    QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 30000));
    QVERIFY(finished.at(0).at(0).toBool());
    pc->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(!m_manager->currentChannel(), 30000);
    QCoreApplication::processEvents();

    QCOMPARE(recordingAt(internal, "HELD"), finishedDuringTheMove ? pcs : before);
    QVERIFY(wholeAt(internal, "HELD"));
    QVERIFY(wholeAt(stick, "OTHER"));
    QStringList listed;
    for (const managers::Measurement *entry : lists->getMeasurementList())
        listed << entry->getMeasurementName();
    QCOMPARE(listed, QStringList{"HELD"});
}

void TestPcLink::placingCutAtEveryStepKeepsOldOrNew_data()
{
    QTest::addColumn<QByteArray>("storage");
    QTest::addColumn<bool>("twoSaves");
    QTest::newRow("internal, pattern bytes") << QByteArray("SDC") << false;
    QTest::newRow("internal, pieces of two saves") << QByteArray("SDC") << true;
    QTest::newRow("stick, pattern bytes") << QByteArray("USB") << false;
    QTest::newRow("stick, pieces of two saves") << QByteArray("USB") << true;
}

// The PC's four pieces over a stored recording need not make a recording: a cut at any step of
// their placing (what the folder held at each sync), repaired as the next start or mount does,
// leaves the stored recording or the PC's pieces, each whole by content, and nothing else.
void TestPcLink::placingCutAtEveryStepKeepsOldOrNew()
{
    QFETCH(QByteArray, storage);
    QFETCH(bool, twoSaves);
    const bool internal = storage == "SDC";
    std::unique_ptr<managers::UsbManager> sticks(managers::UsbManager::getInstance());
    sticks->setUsbConnected(true);
    const QString device = internal ? "/mnt/mntuser/data/Measurements" : "/media/usb0p0/Measurements";
    const QString folder = m_root->path(device);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(m_root->path("/scratch")));
    QVERIFY(Save(device, "Alt", "stored").run());
    const Recording stored = recordingAt(folder, "Alt");
    Recording upload;
    if (twoSaves) {
        QVERIFY(Save("/scratch", "A", "one").run());
        QVERIFY(Save("/scratch", "B", "another").run());
        const Recording a = recordingAt(m_root->path("/scratch"), "A");
        const Recording b = recordingAt(m_root->path("/scratch"), "B");
        upload = {{"dwco", a.value("dwco")}, {"dwco.index", b.value("dwco.index")},
                  {"dwco.preview", a.value("dwco.preview")}, {"dwco.preview.index", b.value("dwco.preview.index")}};
    } else {
        for (int i = 0; i < kRecordingSuffixes.size(); ++i)
            upload.insert(kRecordingSuffixes.at(i), pattern(3000 + i, i));
    }
    QVERIFY(stored.size() == 4 && upload.size() == 4 && stored != upload);
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);

    QList<QMap<QString, QByteArray>> cuts;
    std::mutex cutsMutex;
    util::FileUtils::setSyncObserver([&](const std::string &) {
        const std::lock_guard<std::mutex> lock(cutsMutex);
        cuts << filesIn(folder);
    });
    const auto end = qScopeGuard([] { util::FileUtils::setSyncObserver({}); });
    for (const QString &suffix : kRecordingSuffixes)
        EXCHANGE(*pc, uploadTelegrams(storage + ":MES:x:Alt." + suffix.toLatin1(), upload.value(suffix)),
                 reply(0xC006) + reply(0xC006));
    util::FileUtils::setSyncObserver({});
    QCOMPARE(filesIn(folder).size(), 4);
    QCOMPARE(recordingAt(folder, "Alt"), upload);

    bool finished = false;
    for (int i = 0; i < cuts.size(); ++i) {
        const QString cut = m_root->path(QStringLiteral("/cuts/%1").arg(i));
        QVERIFY(QDir().mkpath(cut));
        for (auto file = cuts.at(i).cbegin(); file != cuts.at(i).cend(); ++file)
            QVERIFY(m_root->writeFile(QStringLiteral("/cuts/%1/").arg(i) + file.key(), file.value()));
        repairAsAtStart(cut, internal);
        const Recording after = recordingAt(cut, "Alt");
        const QString files = QStringList(cuts.at(i).keys()).join(' ');
        QVERIFY2(after == stored || after == upload, qPrintable(QStringLiteral("cut %1 of %2: %3").arg(i).arg(cuts.size()).arg(files)));
        QVERIFY2(QDir(cut).entryList(QDir::Files | QDir::Hidden | QDir::System).size() == 4, qPrintable(files));
        finished = finished || after == upload;
    }
    // A placing once decided is finished, whatever its pieces hold.
    QVERIFY(finished);
}

// A file upload is renamed into place and its folder synced before 0xC006: where that sync
// fails, a power cut may still take the file back, so the answer is 0xC004, though the file is
// in place (and listed). The same upload again is answered stored.
void TestPcLink::uploadWhoseFolderSyncFailsIsAnsweredFailed()
{
    QVERIFY(QDir().mkpath(m_root->path("/mnt/mntuser/data/Media")));
    QVERIFY(m_root->writeFile("/mnt/mntuser/data/Media/Bild.png", "old"));
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    const std::string folder =
        QFileInfo(m_root->path("/mnt/mntuser/data/Media")).canonicalFilePath().toStdString();
    util::FileCalls::setHook([&](util::FileCalls::Call call, const std::string &where) {
        return call == util::FileCalls::Call::Fsync && where == folder ? EIO : 0;
    });
    auto end = qScopeGuard([] { util::FileCalls::setHook({}); });
    EXCHANGE(*pc, telegram(18, u32(3) + "SDC:MED:x:Bild.png"), reply(0xC006));
    EXCHANGE(*pc, telegram(19, "new"), reply(0xC004));
    util::FileCalls::setHook({});
    QCOMPARE(m_root->readFile("/mnt/mntuser/data/Media/Bild.png"), QByteArray("new"));
    EXCHANGE(*pc, telegram(18, u32(4) + "SDC:MED:x:Bild.png"), reply(0xC006));
    EXCHANGE(*pc, telegram(19, "new2"), reply(0xC006));
    QCOMPARE(m_root->readFile("/mnt/mntuser/data/Media/Bild.png"), QByteArray("new2"));
}

void TestPcLink::placingWhoseTakeBackFailsIsNeverMixed_data()
{
    QTest::addColumn<QByteArray>("storage");
    QTest::newRow("internal") << QByteArray("SDC");
    QTest::newRow("stick") << QByteArray("USB");
}

// Two steps of a placing over a stored recording fail (an I/O error at every pair of its renames,
// removals and syncs: the first sets off the take-back, the second fails one of its steps, or a
// step of the placing finished instead): the answer tells which recording the folder keeps, a
// recording in place meanwhile is one of the two, whole, and once repaired as the next start or
// mount does, the folder holds the one answered, whole, and nothing else.
void TestPcLink::placingWhoseTakeBackFailsIsNeverMixed()
{
    QFETCH(QByteArray, storage);
    const bool internal = storage == "SDC";
    std::unique_ptr<managers::UsbManager> sticks(managers::UsbManager::getInstance());
    sticks->setUsbConnected(true);
    const QString folder = m_root->path(internal ? "/mnt/mntuser/data/Measurements" : "/media/usb0p0/Measurements");
    QVERIFY(QDir().mkpath(folder));
    Recording stored;
    Recording upload;
    storedAndUploaded(stored, upload);
    QVERIFY(stored.size() == 4 && upload.size() == 4 && stored != upload);
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);

    // The placing's steps in order (the pieces' own syncs before it are not counted), and the
    // two that fail.
    std::atomic<int> steps{0};
    std::atomic<int> first{-1};
    std::atomic<int> second{-1};
    util::FileUtils::setStepHook([&](const char *step, const std::string &name) {
        if (QLatin1String(step) == QLatin1String("fsync") && QString::fromStdString(name).contains(".upload"))
            return 0;
        const int n = steps++;
        return n == first || n == second ? EIO : 0;
    });
    const auto end = qScopeGuard([] { util::FileUtils::setStepHook({}); });
    const QByteArray stored6 = reply(0xC006) + reply(0xC006);
    const QByteArray failed = reply(0xC006) + reply(0xC004);
    // The stored recording, then the upload over it; the last piece's answer.
    const auto place = [&](int a, int b) {
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
            QFile::remove(folder + '/' + name);
        for (const QString &suffix : kRecordingSuffixes) {
            QFile file(folder + "/Alt." + suffix);
            if (!file.open(QIODevice::WriteOnly) || file.write(stored.value(suffix)) != stored.value(suffix).size())
                return QByteArray("unwritten");
        }
        steps = 0;
        first = a;
        second = b;
        QByteArray answer;
        for (const QString &suffix : kRecordingSuffixes) {
            pc->write(uploadTelegrams(storage + ":MES:x:Alt." + suffix.toLatin1(), upload.value(suffix)));
            answer = readExactly(*pc, stored6.size());
            if (suffix != kRecordingSuffixes.last() && answer != stored6)
                return answer;
        }
        return answer;
    };
    QCOMPARE(place(-1, -1), stored6);
    const int count = steps;
    QVERIFY(count > 10);
    for (int a = 0; a < count; ++a) {
        for (int b = a + 1; b <= a + 16; ++b) {
            const QByteArray answer = place(a, b);
            const QString at = QStringLiteral("steps %1 and %2 of %3 failed; ").arg(a).arg(b).arg(count);
            QVERIFY2(answer == stored6 || answer == failed, qPrintable(at + answer.toHex(' ')));
            const QString left = QStringList(filesIn(folder).keys()).join(' ');
            if (QFileInfo::exists(folder + "/Alt.dwco")) {
                const Recording listed = recordingAt(folder, "Alt");
                QVERIFY2(listed == stored || listed == upload, qPrintable(at + "listed meanwhile: " + left));
            }
            // The two failures were the placing's: the repair's own steps work.
            first = -1;
            second = -1;
            repairAsAtStart(folder, internal);
            const Recording after = recordingAt(folder, "Alt");
            QVERIFY2(after == (answer == stored6 ? upload : stored),
                     qPrintable(at + (answer == stored6 ? "stored" : "failed") + ", left " + left + ", repaired "
                                + (after == upload ? "new" : after == stored ? "old" : "mixed")));
            QVERIFY2(filesIn(folder).size() == 4, qPrintable(at + "left " + left + ", repaired "
                                                             + QStringList(filesIn(folder).keys()).join(' ')));
        }
    }
}

void TestPcLink::placingLeftByErrorsIsSettledOnceTheStorageAnswers_data()
{
    placingWhoseTakeBackFailsIsNeverMixed_data();
}

// A placing over a listed recording meets a run of errors from some step on (a stick going bad
// for a while), so that what it left (files aside, its journal) cannot be settled now. Once the
// storage answers again the list settles it by itself, as the next start or mount would: the
// folder holds one whole recording (the upload where it was answered stored), nothing else, and
// the list shows it, read anew.
void TestPcLink::placingLeftByErrorsIsSettledOnceTheStorageAnswers()
{
    QFETCH(QByteArray, storage);
    const bool internal = storage == "SDC";
    const QString folder = m_root->path(internal ? "/mnt/mntuser/data/Measurements" : "/media/usb0p0/Measurements");
    QVERIFY(QDir().mkpath(folder));
    Recording stored;
    Recording upload;
    storedAndUploaded(stored, upload);
    QVERIFY(stored.size() == 4 && upload.size() == 4 && stored != upload);
    const auto storeOld = [&] {
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
            QFile::remove(folder + '/' + name);
        for (const QString &suffix : kRecordingSuffixes) {
            QFile file(folder + "/Alt." + suffix);
            if (!file.open(QIODevice::WriteOnly) || file.write(stored.value(suffix)) != stored.value(suffix).size())
                return false;
        }
        return true;
    };
    QVERIFY(storeOld());
    const auto sticks = showStorage(!internal);
    managers::AbstractFileManager *manager = internal ? static_cast<managers::AbstractFileManager *>(InternalStorageFileManger::getInstance())
                                                      : static_cast<managers::AbstractFileManager *>(UsbFileManager::getInstance());
    managers::MeasurementFileManager &list = *manager->measurementFileManager();
    QTRY_COMPARE(list.numberOfMeasurements(), 1);
    managers::StoredFileManager::setFirstLookAgainMs(5);
    const auto pace = qScopeGuard([] { managers::StoredFileManager::setFirstLookAgainMs(250); });
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);

    // Every step of the placing from the failing one on fails while the storage is bad.
    std::atomic<int> steps{0};
    std::atomic<int> failing{-1};
    util::FileUtils::setStepHook([&](const char *step, const std::string &name) {
        if (QLatin1String(step) == QLatin1String("fsync") && QString::fromStdString(name).contains(".upload"))
            return 0;
        const int n = steps++;
        return failing >= 0 && n >= failing ? EIO : 0;
    });
    const auto end = qScopeGuard([] { util::FileUtils::setStepHook({}); });
    const QByteArray stored6 = reply(0xC006) + reply(0xC006);
    const auto place = [&](int from) {
        steps = 0;
        failing = from;
        QByteArray answer;
        for (const QString &suffix : kRecordingSuffixes) {
            pc->write(uploadTelegrams(storage + ":MES:x:Alt." + suffix.toLatin1(), upload.value(suffix)));
            answer = readExactly(*pc, stored6.size());
            if (suffix != kRecordingSuffixes.last() && answer != stored6)
                break;
        }
        failing = -1; // the storage answers again
        return answer;
    };
    QCOMPARE(place(-1), stored6);
    const int count = steps;
    QVERIFY(count > 10);
    int leftBehind = 0;
    for (int from = 0; from < count; ++from) {
        QVERIFY(storeOld());
        const QByteArray answer = place(from);
        const QString at = QStringLiteral("steps from %1 of %2 failed, answer %3; ").arg(from).arg(count).arg(QString(answer.toHex(' ')));
        QVERIFY2(answer == stored6 || answer == reply(0xC006) + reply(0xC004), qPrintable(at));
        leftBehind += filesIn(folder).size() != 4 ? 1 : 0;
        QTRY_VERIFY2_WITH_TIMEOUT(filesIn(folder).size() == 4 && !list.lookAgainScheduled(),
                                  qPrintable(at + "left " + QStringList(filesIn(folder).keys()).join(' ')), 20000);
        const Recording after = recordingAt(folder, "Alt");
        QVERIFY2(after == upload || (after == stored && answer != stored6), qPrintable(at));
        const int index = list.indexOfMeasurement("Alt");
        QVERIFY2(index >= 0 && list.numberOfMeasurements() == 1, qPrintable(at));
        QVERIFY2(!list.getMeasurement(index)->getMeasurementMethodQString().isEmpty(), qPrintable(at));
    }
    // Some of the runs left steps behind: the settle had work to do.
    QVERIFY(leftBehind > 0);
}

void TestPcLink::placingAndItsRepairCutAtEveryStep_data()
{
    QTest::addColumn<QByteArray>("storage");
    QTest::addColumn<QString>("stored");  // what the folder holds of Alt: nothing, "partial" (no preview index), "whole"
    QTest::addColumn<bool>("recording"); // the PC's pieces make a recording
    for (const QByteArray &storage : {QByteArray("SDC"), QByteArray("USB")}) {
        for (const QString &stored : {QString(), QStringLiteral("partial"), QStringLiteral("whole")}) {
            QTest::newRow(qPrintable(storage + ", pieces of no recording over " + (stored.isEmpty() ? "nothing" : stored)))
                    << storage << stored << false;
        }
        QTest::newRow(qPrintable(storage + ", a recording over a whole one")) << storage << "whole" << true;
    }
}

// An upload's placing cut at any step (what the folder held at each sync), repaired as the next
// start or mount does, and that repair cut again at any step of its own (each change of the
// folder) and repaired once more: the folder holds exactly what it held before the upload or
// exactly what the upload left, whatever the pieces hold, with no step file left; once a cut
// gives the new recording, every later one does. On the stick the PC spells the name otherwise
// (one name there).
void TestPcLink::placingAndItsRepairCutAtEveryStep()
{
    QFETCH(QByteArray, storage);
    QFETCH(QString, stored);
    QFETCH(bool, recording);
    const bool internal = storage == "SDC";
    std::unique_ptr<managers::UsbManager> sticks(managers::UsbManager::getInstance());
    sticks->setUsbConnected(true);
    const QString device = internal ? "/mnt/mntuser/data/Measurements" : "/media/usb0p0/Measurements";
    const QString folder = m_root->path(device);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(m_root->path("/scratch")));
    if (!stored.isEmpty())
        QVERIFY(Save(device, "Alt", "stored").run());
    if (stored == "partial")
        QVERIFY(QFile::remove(folder + "/Alt.dwco.preview.index"));
    Recording upload;
    if (recording) {
        QVERIFY(Save("/scratch", "Alt", "uploaded").run());
        upload = recordingAt(m_root->path("/scratch"), "Alt");
    } else {
        for (int i = 0; i < kRecordingSuffixes.size(); ++i)
            upload.insert(kRecordingSuffixes.at(i), pattern(3000 + i, i));
    }
    const QMap<QString, QByteArray> before = filesIn(folder);
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);

    QList<QMap<QString, QByteArray>> cuts{before};
    std::mutex cutsMutex;
    util::FileUtils::setSyncObserver([&](const std::string &) {
        const std::lock_guard<std::mutex> lock(cutsMutex);
        cuts << filesIn(folder);
    });
    const auto end = qScopeGuard([] { util::FileUtils::setSyncObserver({}); });
    const QByteArray spelled = internal ? "Alt" : "ALT";
    for (const QString &suffix : kRecordingSuffixes)
        EXCHANGE(*pc, uploadTelegrams(storage + ":MES:x:" + spelled + '.' + suffix.toLatin1(), upload.value(suffix)),
                 reply(0xC006) + reply(0xC006));
    util::FileUtils::setSyncObserver({});
    const QMap<QString, QByteArray> after = filesIn(folder);
    const QString name = stored.isEmpty() ? QString::fromLatin1(spelled) : QStringLiteral("Alt");
    QCOMPARE(after.keys(), QStringList({name + ".dwco", name + ".dwco.index", name + ".dwco.preview",
                                        name + ".dwco.preview.index"}));
    QCOMPARE(recordingAt(folder, name), upload);

    const auto described = [](const QMap<QString, QByteArray> &files) { return QStringList(files.keys()).join(' '); };
    int firstNew = -1;
    for (int i = 0; i < cuts.size(); ++i) {
        const QString cut = m_root->path(QStringLiteral("/cuts/%1").arg(i));
        QVERIFY(folderchanges::restore(cut, cuts.at(i)));
        QString error;
        const QList<folderchanges::Content> repairSteps =
                folderchanges::statesDuring(cut, [&] { repairAsAtStart(cut, internal); }, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QMap<QString, QByteArray> repaired = filesIn(cut);
        const QString at = QStringLiteral("cut %1 of %2 (%3)").arg(i).arg(cuts.size()).arg(described(cuts.at(i)));
        QVERIFY2(repaired == before || repaired == after, qPrintable(at + " -> " + described(repaired)));
        if (repaired == after && firstNew < 0)
            firstNew = i;
        QVERIFY2(firstNew < 0 || repaired == after, qPrintable(at + " taken back after a cut that finished it"));
        for (int r = 0; r < repairSteps.size(); ++r) {
            QVERIFY(folderchanges::restore(cut, repairSteps.at(r)));
            repairAsAtStart(cut, internal);
            QVERIFY2(filesIn(cut) == repaired, qPrintable(at + QStringLiteral(", its repair cut at step %1 (%2) -> ").arg(r).arg(described(repairSteps.at(r))) + described(filesIn(cut))));
        }
    }
    QVERIFY(firstNew > 0);
}

// A placing, a list rename and a delete whose folder cannot be synced after a step: the step is
// a failed one (the answer says so, the files are as the answer tells), not one taken as done.
void TestPcLink::placingWhoseSyncFailsIsAFailedStep()
{
    const QString device = "/mnt/mntuser/data/Measurements";
    const QString folder = m_root->path(device);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(Save(device, "Alt", "stored").run());
    const Recording stored = recordingAt(folder, "Alt");
    // Every folder sync from the first rename of a recording's file on fails.
    std::atomic<bool> failing{false};
    std::atomic<int> failed{0};
    util::FileUtils::setStepHook([&](const char *step, const std::string &name) {
        const QString file = QString::fromStdString(name);
        if (QLatin1String(step) == QLatin1String("renameat") && file.contains(".dwco") && !file.contains(".storing")
            && !file.contains(".renaming"))
            failing = true;
        if (failing && QLatin1String(step) == QLatin1String("fsync") && QFileInfo(file).isDir()) {
            ++failed;
            return EIO;
        }
        return 0;
    });
    const auto end = qScopeGuard([] { util::FileUtils::setStepHook({}); });

    // The file rename itself.
    QVERIFY(m_root->writeFile(device + "/a.txt", "a"));
    const bool renamed = util::FileUtils::renameNoReplaceDurably((folder + "/a.txt").toStdString(),
                                                                 (folder + "/b.dwco.txt").toStdString());
    QVERIFY(failed > 0);
    QCOMPARE(renamed, false);
    QVERIFY(QFileInfo::exists(folder + "/a.txt") && !QFileInfo::exists(folder + "/b.dwco.txt"));
    QVERIFY(QFile::remove(folder + "/a.txt"));

    // A list rename: not done, the recording whole under its name.
    failing = false;
    failed = 0;
    QCOMPARE(MeasurementSaveRecovery::renameFamily(folder, "Alt", "Neu"), false);
    QVERIFY(failed > 0);
    QCOMPARE(recordingAt(folder, "Alt"), stored);
    QVERIFY(recordingAt(folder, "Neu").isEmpty());

    // A PC's upload over it: refused, the stored recording kept.
    failing = false;
    failed = 0;
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    for (int i = 0; i < kRecordingSuffixes.size(); ++i)
        EXCHANGE(*pc, uploadTelegrams("SDC:MES:x:Alt." + kRecordingSuffixes.at(i).toLatin1(), pattern(500 + i, i)),
                 reply(0xC006) + reply(i + 1 < kRecordingSuffixes.size() ? 0xC006 : 0xC004));
    QVERIFY(failed > 0);
    util::FileUtils::setStepHook({});
    repairAsAtStart(folder, true);
    QCOMPARE(filesIn(folder).size(), 4);
    QCOMPARE(recordingAt(folder, "Alt"), stored);
}

void TestPcLink::placingRenameWhoseSyncFailsIsTakenBack_data()
{
    QTest::addColumn<QString>("target"); // the name the rename goes to
    QTest::newRow("the stored data file steps aside") << ".Alt.dwco.replaced";
    QTest::newRow("the first piece into place") << "Alt.dwco.preview";
    QTest::newRow("the data file into place") << "Alt.dwco";
}

// A rename of a placing whose folder sync fails both tries is taken back at once: by the next
// step the file is under its former name again; the upload is refused and the folder holds the
// stored recording as it was, with no step file, before any repair.
void TestPcLink::placingRenameWhoseSyncFailsIsTakenBack()
{
    QFETCH(QString, target);
    const QString device = "/mnt/mntuser/data/Measurements";
    const QString folder = m_root->path(device);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(Save(device, "Alt", "stored").run());
    const QMap<QString, QByteArray> before = filesIn(folder);
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);

    // 0: before the rename, 1 and 2: its syncs failed, 3: the next step seen (on the placing's
    // thread, the folder's syncs only).
    std::atomic<int> stage{0};
    std::atomic<bool> leftThere{false};
    std::thread::id placing;
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    util::FileUtils::setStepHook([&](const char *step, const std::string &name) {
        const QString file = QString::fromStdString(name);
        if (stage == 0 && QLatin1String(step) == QLatin1String("renameat") && QFileInfo(file).fileName() == target) {
            placing = std::this_thread::get_id();
            stage = 1;
        } else if (stage == 0 || std::this_thread::get_id() != placing) {
            return 0;
        } else if ((stage == 1 || stage == 2) && QLatin1String(step) == QLatin1String("fsync")
                   && QFileInfo(file).canonicalFilePath() == canonical) {
            ++stage;
            return EIO;
        } else if (stage == 3) {
            stage = 4;
            leftThere = QFileInfo::exists(folder + '/' + target);
        }
        return 0;
    });
    const auto end = qScopeGuard([] { util::FileUtils::setStepHook({}); });
    for (int i = 0; i < kRecordingSuffixes.size(); ++i)
        EXCHANGE(*pc, uploadTelegrams("SDC:MES:x:Alt." + kRecordingSuffixes.at(i).toLatin1(), pattern(500 + i, i)),
                 reply(0xC006) + reply(i + 1 < kRecordingSuffixes.size() ? 0xC006 : 0xC004));
    util::FileUtils::setStepHook({});
    QCOMPARE(stage.load(), 4);
    QVERIFY2(!leftThere, "the rename was not taken back");
    QCOMPARE(QStringList(filesIn(folder).keys()), QStringList(before.keys()));
    QVERIFY(filesIn(folder) == before);
}

void TestPcLink::repairWithAnErrorAtAnyStepKeepsOldOrNew_data()
{
    QTest::addColumn<QByteArray>("storage");
    // What changes in the folder after the cut, before the next start or mount.
    QTest::addColumn<QString>("meanwhile");
    for (const QByteArray &storage : {QByteArray("SDC"), QByteArray("USB")}) {
        for (const QString &meanwhile : {QString(), QStringLiteral("data piece removed"), QStringLiteral("preview piece removed"),
                                         QStringLiteral("stored preview rewritten"),
                                         QStringLiteral("a file at the free preview index"),
                                         QStringLiteral("a file where the stored preview was")})
            QTest::newRow(qPrintable(storage + ", " + (meanwhile.isEmpty() ? QStringLiteral("nothing else") : meanwhile)))
                    << storage << meanwhile;
    }
}

// An upload of a recording over a stored one, cut at every change of the folder; the next start's
// or mount's repair meets an I/O error at one of its steps, or at two in a row (both tries of a
// folder sync), and the one after it none. Whatever the errors, the end is the one an unfailing
// repair gives: the stored recording or the new one, listed, whole and with no step file. A new
// piece gone from its placing name, or a file of other bytes at a name a file goes to, takes the
// placing back: the stored recording stays (with that file) however far the placing had come.
// A file at the name a stored file had left keeps that one aside, the rest listed.
void TestPcLink::repairWithAnErrorAtAnyStepKeepsOldOrNew()
{
    QFETCH(QByteArray, storage);
    QFETCH(QString, meanwhile);
    rootOnTmpfs();
    const bool internal = storage == "SDC";
    std::unique_ptr<managers::UsbManager> sticks(managers::UsbManager::getInstance());
    sticks->setUsbConnected(true);
    const QString device = internal ? "/mnt/mntuser/data/Measurements" : "/media/usb0p0/Measurements";
    const QString folder = m_root->path(device);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(m_root->path("/scratch")));
    QVERIFY(Save(device, "Alt", "stored").run());
    if (meanwhile == "a file at the free preview index")
        QVERIFY(QFile::remove(folder + "/Alt.dwco.preview.index"));
    QVERIFY(Save("/scratch", "Alt", "uploaded").run());
    const Recording upload = recordingAt(m_root->path("/scratch"), "Alt");
    const folderchanges::Content before = filesIn(folder);
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);

    // On the stick the PC spells the name otherwise (one name there).
    const QByteArray spelled = internal ? "Alt" : "ALT";
    // What the folder held at each sync: every state a cut can leave.
    QList<folderchanges::Content> cuts{before};
    std::mutex cutsMutex;
    util::FileUtils::setSyncObserver([&](const std::string &) {
        const std::lock_guard<std::mutex> lock(cutsMutex);
        cuts << filesIn(folder);
    });
    const auto observed = qScopeGuard([] { util::FileUtils::setSyncObserver({}); });
    for (const QString &suffix : kRecordingSuffixes)
        EXCHANGE(*pc, uploadTelegrams(storage + ":MES:x:" + spelled + '.' + suffix.toLatin1(), upload.value(suffix)),
                 reply(0xC006) + reply(0xC006));
    util::FileUtils::setSyncObserver({});
    const folderchanges::Content after = filesIn(folder);
    QCOMPARE(after.size(), 4);
    QCOMPARE(recordingAt(folder, "Alt"), upload);

    // The change after the cut; false where the state offers nothing to change.
    const QByteArray foreign = pattern(1500, 9);
    const auto change = [&](folderchanges::Content &files) {
        if (meanwhile.endsWith(QLatin1String("piece removed"))) {
            const QByteArray piece = upload.value(meanwhile.startsWith(QLatin1String("data")) ? "dwco" : "dwco.preview");
            for (auto it = files.begin(); it != files.end(); ++it) {
                if (it.key().endsWith(QLatin1String(".placing"), Qt::CaseInsensitive) && it.value() == piece) {
                    files.erase(it);
                    return true;
                }
            }
        } else if (meanwhile == "stored preview rewritten") {
            if (files.value("Alt.dwco.preview") == before.value("Alt.dwco.preview")) {
                files.insert("Alt.dwco.preview", foreign);
                return true;
            }
        } else if (meanwhile == "a file at the free preview index") {
            if (!files.contains("Alt.dwco.preview.index")) {
                files.insert("Alt.dwco.preview.index", foreign);
                return true;
            }
        } else if (meanwhile == "a file where the stored preview was") {
            if (!files.contains("Alt.dwco.preview") && files.contains(".Alt.dwco.preview.replaced")) {
                files.insert("Alt.dwco.preview", foreign);
                return true;
            }
        }
        return false;
    };
    // The stored recording as the change leaves it. Where its preview's name is taken, the stored
    // preview stays aside, the journal naming it, for a start after that file went, and so does
    // the stored data file: never listed beside a preview not its own.
    folderchanges::Content stored = before;
    change(stored);
    const bool held = meanwhile == "a file where the stored preview was";
    if (held) {
        stored.insert("Alt.dwco.preview", foreign);
        stored.insert(".Alt.dwco.preview.replaced", before.value("Alt.dwco.preview"));
        stored.remove("Alt.dwco");
        stored.insert(".Alt.dwco.replaced", before.value("Alt.dwco"));
    }
    const auto isStored = [&](folderchanges::Content files) {
        return (!held || files.remove(".Alt.dwco.storing") == 1) && files == stored;
    };

    // The repair's steps counted on this thread; those at the given counts fail.
    const std::thread::id tester = std::this_thread::get_id();
    int steps = 0;
    QList<int> failing;
    util::FileUtils::setStepHook([&](const char *, const std::string &) {
        if (std::this_thread::get_id() != tester)
            return 0;
        return failing.contains(steps++) ? EIO : 0;
    });
    const auto end = qScopeGuard([] { util::FileUtils::setStepHook({}); });
    const auto described = [](const folderchanges::Content &files) { return QStringList(files.keys()).join(' '); };
    const QString cut = m_root->path("/cut");
    int changed = 0;
    for (int i = 0; i < cuts.size(); ++i) {
        folderchanges::Content state = cuts.at(i);
        if (!change(state) && !meanwhile.isEmpty())
            continue; // the same as without the change
        changed += meanwhile.isEmpty() ? 0 : 1;
        const QString at = QStringLiteral("cut %1 of %2 (%3)").arg(i).arg(cuts.size()).arg(described(state));
        QVERIFY(folderchanges::restore(cut, state));
        failing.clear();
        steps = 0;
        repairAsAtStart(cut, internal);
        const int count = steps;
        const folderchanges::Content repaired = filesIn(cut);
        QVERIFY2(meanwhile.isEmpty() ? repaired == before || repaired == after : isStored(repaired),
                 qPrintable(at + " -> " + described(repaired)));
        for (int first = 0; first < count; ++first) {
            for (const int second : {-1, first + 1}) {
                QVERIFY(folderchanges::restore(cut, state));
                failing = {first, second};
                steps = 0;
                repairAsAtStart(cut, internal);
                const folderchanges::Content left = filesIn(cut);
                failing.clear();
                repairAsAtStart(cut, internal);
                QVERIFY2(filesIn(cut) == repaired,
                         qPrintable(at + QStringLiteral(", step %1%2 of %3 of its repair failed (left %4) -> ")
                                                 .arg(first)
                                                 .arg(second < 0 ? QString() : QStringLiteral(" and %1").arg(second))
                                                 .arg(count)
                                                 .arg(described(left))
                                    + described(filesIn(cut))));
            }
        }
    }
    QVERIFY(meanwhile.isEmpty() || changed > 0);
}

void TestPcLink::repairLeavesAStrangersStepFileAlone_data()
{
    QTest::addColumn<bool>("internal");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("uploadBeside"); // an upload's temporary of the data file beside it
    for (const bool internal : {true, false}) {
        for (const QString &name : {".Alt.dwco.placing", ".alt.DWCO.Placing", ".Alt.DWCO.INDEX.PLACING",
                                    ".Alt.dwco.replaced", ".Alt.dwco.Preview.Replaced"})
            QTest::newRow(qPrintable((internal ? "internal " : "stick ") + name)) << internal << name << false;
        for (const QString &name : {".Alt.dwco.preview.placing", ".Alt.dwco.index.replaced", ".Alt.dwco.storing"})
            QTest::newRow(qPrintable((internal ? "internal " : "stick ") + name + " beside an upload's temporary"))
                    << internal << name << true;
    }
}

// A user's or a PC's file named like a placing's step, of other bytes, beside a stored recording
// of that name: the repair at start or mount neither puts it in place nor removes it, and the
// recording stays whole.
void TestPcLink::repairLeavesAStrangersStepFileAlone()
{
    QFETCH(bool, internal);
    QFETCH(QString, name);
    QFETCH(bool, uploadBeside);
    const QString device = internal ? "/mnt/mntuser/data/Measurements" : "/media/usb0p0/Measurements";
    const QString folder = m_root->path(device);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(Save(device, "Alt", "stored").run());
    QMap<QString, QByteArray> expected = filesIn(folder);
    QCOMPARE(expected.size(), 4);
    expected.insert(name, pattern(2000, 5));
    QVERIFY(m_root->writeFile(device + '/' + name, pattern(2000, 5)));
    // The temporary itself goes (the start removes every upload's).
    if (uploadBeside)
        QVERIFY(m_root->writeFile(device + "/.Alt.dwco.upload4242_0", pattern(100, 1)));
    repairAsAtStart(folder, internal);
    QCOMPARE(filesIn(folder).keys(), expected.keys());
    QVERIFY2(filesIn(folder) == expected, "a file's bytes changed");
    QVERIFY(wholeAt(folder, "Alt"));
}

void TestPcLink::placingThatFailsKeepsTheStoredRecording_data()
{
    QTest::addColumn<QString>("failing");
    QTest::newRow("the first piece into place") << "dwco.preview";
    QTest::newRow("the data file, last into place") << "dwco";
}

// A placing that fails once the stored recording's data file has left its name (its piece is
// no longer the upload's own file) is answered as failed, and the stored recording is there
// again, whole.
void TestPcLink::placingThatFailsKeepsTheStoredRecording()
{
    QFETCH(QString, failing);
    const QString device = "/mnt/mntuser/data/Measurements";
    const QString folder = m_root->path(device);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(Save(device, "Alt", "stored").run());
    const Recording stored = recordingAt(folder, "Alt");
    Recording upload;
    for (int i = 0; i < kRecordingSuffixes.size(); ++i)
        upload.insert(kRecordingSuffixes.at(i), pattern(3000 + i, i));
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);

    bool swapped = false;
    util::FileUtils::setSyncObserver([&](const std::string &) {
        if (swapped || QFileInfo::exists(folder + "/Alt.dwco"))
            return;
        const QMap<QString, QByteArray> files = filesIn(folder);
        for (auto file = files.cbegin(); file != files.cend(); ++file) {
            if (kRecordingSuffixes.contains(file.key().mid(4)) || file.value() != upload.value(failing))
                continue;
            // Another file of the same bytes takes the piece's name.
            QFile other(folder + "/other");
            swapped = other.open(QIODevice::WriteOnly) && other.write(file.value()) == file.value().size()
                      && other.flush() && ::rename(QFile::encodeName(other.fileName()).constData(),
                                                   QFile::encodeName(folder + '/' + file.key()).constData())
                                                  == 0;
            return;
        }
    });
    const auto end = qScopeGuard([] { util::FileUtils::setSyncObserver({}); });
    for (int i = 0; i < kRecordingSuffixes.size(); ++i) {
        const QString suffix = kRecordingSuffixes.at(i);
        EXCHANGE(*pc, uploadTelegrams("SDC:MES:x:Alt." + suffix.toLatin1(), upload.value(suffix)),
                 reply(0xC006) + reply(i < 3 ? 0xC006 : 0xC004));
    }
    util::FileUtils::setSyncObserver({});
    QVERIFY(swapped);
    const QString left = QStringList(filesIn(folder).keys()).join(' ');
    QVERIFY2(recordingAt(folder, "Alt") == stored, qPrintable("the folder holds " + left));
}

// The stick connected, the upload "Alt" made aside and, with over, a recording of that name
// stored on the addressed storage ("SDC" or "USB"): where the upload tests on other file systems
// start.
void TestPcLink::startForUpload(const QByteArray &storage, bool over, UploadStart &start)
{
    start.sticks.reset(managers::UsbManager::getInstance());
    start.sticks->setUsbConnected(true);
    const QString device = storage == "SDC" ? "/mnt/mntuser/data/Measurements" : "/media/usb0p0/Measurements";
    start.folder = m_root->path(device);
    QVERIFY(QDir().mkpath(start.folder) && QDir().mkpath(m_root->path("/new")));
    QVERIFY(Save("/new", "Alt", "uploaded").run());
    start.upload = recordingAt(m_root->path("/new"), "Alt");
    if (over)
        QVERIFY(Save(device, "Alt", "stored").run());
}

void TestPcLink::uploadOntoAFileSystemWithoutNoReplaceIsStored_data()
{
    QTest::addColumn<QByteArray>("storage");
    QTest::addColumn<util::FileUtils::RenameSupport>("support");
    QTest::addColumn<bool>("over"); // a recording of that name is stored already
    const std::pair<const char *, util::FileUtils::RenameSupport> kinds[] = {
        {"without the flag", util::FileUtils::RenameSupport::WithoutNoReplace},
        {"without the flag or hard links", util::FileUtils::RenameSupport::WithoutNoReplaceOrLinks}};
    for (const QByteArray storage : {"SDC", "USB"})
        for (const auto &kind : kinds)
            for (const bool over : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2%3").arg(storage == "SDC" ? "internal" : "stick", kind.first,
                                                                        over ? ", over a stored recording" : "")))
                        << storage << kind.second << over;
}

// A file system that refuses renameat2's RENAME_NOREPLACE (FUSE ones answer EINVAL), with hard
// links or without (FAT): a PC's upload of a recording is stored there whole, over a stored one
// too, and nothing of its steps is left.
void TestPcLink::uploadOntoAFileSystemWithoutNoReplaceIsStored()
{
    QFETCH(QByteArray, storage);
    QFETCH(util::FileUtils::RenameSupport, support);
    QFETCH(bool, over);
    UploadStart start;
    startForUpload(storage, over, start);
    if (QTest::currentTestFailed())
        return;
    const QString &folder = start.folder;
    const Recording &upload = start.upload;
    std::atomic<int> refused{0};
    util::FileUtils::setRenameSupportHook([&](const std::string &target) {
        if (!QString::fromStdString(target).startsWith(folder + '/'))
            return util::FileUtils::RenameSupport::Full;
        ++refused;
        return support;
    });
    const auto end = qScopeGuard([] { util::FileUtils::setRenameSupportHook({}); });
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    for (const QString &suffix : kRecordingSuffixes)
        EXCHANGE(*pc, uploadTelegrams(storage + ":MES:x:Alt." + suffix.toLatin1(), upload.value(suffix)),
                 reply(0xC006) + reply(0xC006));
    QVERIFY(refused > 0);
    QCOMPARE(recordingAt(folder, "Alt"), upload);
    QCOMPARE(filesIn(folder).size(), 4);
}

void TestPcLink::uploadUnreadAtItsListingIsListedWhole_data()
{
    storageAndOverRows();
}

// A whole upload whose listing meets one I/O error at the read of its preview index: the
// recording is listed (once), without a method for now and never as damaged ("InvalidValue"),
// and whole once the list has read it again; the PC's listing shows it so.
void TestPcLink::uploadUnreadAtItsListingIsListedWhole()
{
    QFETCH(QByteArray, storage);
    QFETCH(bool, over);
    UploadStart start;
    startForUpload(storage, over, start);
    if (QTest::currentTestFailed())
        return;
    const QString &folder = start.folder;
    // A recording the recorder made (its preview names its method), saved aside from the stored
    // Alt.
    QVERIFY(QDir().mkpath(m_root->path("/mnt/mntuser/data/Measurements")));
    const Recording upload = recorderfixtures::recordAndTake(*m_root, "Made", std::vector<int16_t>(40, 7));
    QCOMPARE(upload.keys(), QStringList({"dwco", "dwco.index", "dwco.preview", "dwco.preview.index"}));
    auto *internal = InternalStorageFileManger::getInstance();
    internal->setParent(m_app);
    internal->exposeToQML();
    // The PC's listing shows the stick alone while it is shown.
    if (storage == "USB") {
        auto *usb = UsbFileManager::getInstance();
        usb->setParent(m_app);
        usb->exposeToQML();
    }
    const QString tag = storage == "SDC" ? "DeviceMemory" : "USB";
    // The methods the PC's listing shows for Alt.dwco on the addressed storage.
    const auto methods = [&tag] {
        QDomDocument doc;
        doc.setContent(LumitabFileManager::getInstance()->getFileListXml());
        QStringList out;
        const QDomNodeList rows = doc.documentElement().firstChildElement(tag).firstChildElement("Measurements").childNodes();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i).toElement().attribute("Name") == "Alt.dwco")
                out << rows.at(i).toElement().attribute("Method");
        return out;
    };
    QCOMPARE(methods().size(), over ? 1 : 0);
    // The placing's own reads are made before the data file is in place: a read after that is
    // the list's.
    const std::string data = QFile::encodeName(folder + "/Alt.dwco").toStdString();
    const std::string index = QFile::encodeName(folder + "/Alt.dwco.preview.index").toStdString();
    std::atomic<bool> placed{false};
    std::atomic<int> failed{0};
    util::FileCalls::setHook([&](util::FileCalls::Call call, const std::string &path) {
        if (call == util::FileCalls::Call::Rename && path == data)
            placed = true;
        int none = 0;
        return call == util::FileCalls::Call::Read && path == index && placed && failed.compare_exchange_strong(none, 1)
                       ? EIO
                       : 0;
    });
    const auto end = qScopeGuard([] { util::FileCalls::setHook({}); });
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    for (const QString &suffix : kRecordingSuffixes)
        EXCHANGE(*pc, uploadTelegrams(storage + ":MES:x:Alt." + suffix.toLatin1(), upload.value(suffix)),
                 reply(0xC006) + reply(0xC006));
    QCOMPARE(recordingAt(folder, "Alt"), upload);
    QTRY_COMPARE_WITH_TIMEOUT(failed.load(), 1, 10000);
    QVERIFY2(!methods().contains("InvalidValue"), qPrintable(methods().join(", ")));
    QTRY_COMPARE_WITH_TIMEOUT(methods(), QStringList{"Start/Stop"}, 10000);
}

void TestPcLink::deleteCutAtEveryStepLeavesWholeOrGone_data()
{
    QTest::addColumn<int>("storage");
    QTest::newRow("internal") << 0;
    QTest::newRow("stick") << 1;
}

// Both storages exposed, the stick connected, "Weg" stored on the addressed one (0 internal, 1
// the stick) and a PC connected: where the delete tests start.
void TestPcLink::startForDelete(int storage, DeleteStart &start)
{
    start.sticks.reset(managers::UsbManager::getInstance());
    start.sticks->setUsbConnected(true);
    for (const QString &sub : {"/Measurements", "/Templates", "/Media"}) {
        QVERIFY(QDir().mkpath(m_root->path("/mnt/mntuser/data" + sub)));
        QVERIFY(QDir().mkpath(m_root->path("/media/usb0p0" + sub)));
    }
    const QString device = storage == 0 ? "/mnt/mntuser/data/Measurements" : "/media/usb0p0/Measurements";
    start.folder = m_root->path(device);
    QVERIFY(Save(device, "Weg", "stored").run());
    start.stored = recordingAt(start.folder, "Weg");
    QCOMPARE(start.stored.size(), 4);
    auto *internal = InternalStorageFileManger::getInstance();
    auto *usb = UsbFileManager::getInstance();
    internal->setParent(m_app);
    usb->setParent(m_app);
    internal->exposeToQML();
    usb->exposeToQML();
    startManager();
    start.pc = connectPc();
    QVERIFY(start.pc);
}

// A PC delete cut at any step (each change of the folder, in order, as its change events tell
// them), repaired as the next start or mount does: the recording is whole or gone.
void TestPcLink::deleteCutAtEveryStepLeavesWholeOrGone()
{
    QFETCH(int, storage);
    DeleteStart start;
    startForDelete(storage, start);
    if (QTest::currentTestFailed())
        return;
    const QString &folder = start.folder;
    const Recording &stored = start.stored;
    auto &pc = start.pc;

    // The folder after each change: a rename is one change.
    QString error;
    const QList<folderchanges::Content> steps = folderchanges::statesDuring(folder, [&] {
        EXCHANGE(*pc, telegram(33, u32(uint32_t(storage)) + "MES:x:Weg.dwco:"), reply(0xC006));
    }, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(filesIn(folder), (QMap<QString, QByteArray>()));
    for (int i = 0; i < steps.size(); ++i) {
        const QString cut = QStringLiteral("/cuts/%1").arg(i);
        QVERIFY(QDir().mkpath(m_root->path(cut)));
        for (auto file = steps.at(i).cbegin(); file != steps.at(i).cend(); ++file)
            QVERIFY(m_root->writeFile(cut + '/' + file.key(), file.value()));
        repairAsAtStart(m_root->path(cut), storage == 0);
        const Recording after = recordingAt(m_root->path(cut), "Weg");
        const QString files = QStringList(steps.at(i).keys()).join(' ');
        QVERIFY2(after == stored || after.isEmpty(), qPrintable(QStringLiteral("step %1: %2").arg(i).arg(files)));
        QVERIFY2(filesIn(m_root->path(cut)).size() == after.size(), qPrintable(files));
    }
}


void TestPcLink::uploadOntoFatThroughFuseIsWhole_data()
{
    storageAndOverRows();
}

// A FAT file system served through FUSE: no RENAME_NOREPLACE and no hard links, a read through a
// descriptor still open for writing answers zeros, and a rename gives the renamed file the time
// of the rename (so pieces that came seconds apart have times other than their renames give
// them). A PC's upload is stored there whole and nothing of its steps is left; cut at any sync
// and repaired on that file system as the next start or mount does, the folder holds the stored
// recording or the upload, whole, and no other file.
void TestPcLink::uploadOntoFatThroughFuseIsWhole()
{
    QFETCH(QByteArray, storage);
    QFETCH(bool, over);
    UploadStart start;
    startForUpload(storage, over, start);
    if (QTest::currentTestFailed())
        return;
    const QString &folder = start.folder;
    const Recording &upload = start.upload;
    const Recording stored = recordingAt(folder, "Alt");
    const QString cuts = m_root->path("/cuts");
    util::FileCalls::setModeHook([&](const std::string &path) {
        const QString at = QString::fromStdString(path);
        return at.startsWith(folder + '/') || at.startsWith(cuts + '/') ? util::FileCalls::Mode::FuseFat
                                                                        : util::FileCalls::Mode::Full;
    });
    const auto end = qScopeGuard([] {
        util::FileUtils::setSyncObserver({});
        util::FileCalls::setModeHook({});
    });
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    // Every state the folder passes through at a sync, as a cut there leaves it.
    QStringList states;
    util::FileUtils::setSyncObserver([&](const std::string &) {
        const QString cut = cuts + QStringLiteral("/%1").arg(states.size());
        QDir().mkpath(cut);
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
            QFile::copy(folder + '/' + name, cut + '/' + name);
        states << cut;
    });
    for (const QString &suffix : kRecordingSuffixes)
        EXCHANGE(*pc, uploadTelegrams(storage + ":MES:x:Alt." + suffix.toLatin1(), upload.value(suffix)),
                 reply(0xC006) + reply(0xC006));
    util::FileUtils::setSyncObserver({});
    QCOMPARE(recordingAt(folder, "Alt"), upload);
    QCOMPARE(QStringList(filesIn(folder).keys()),
             (QStringList{"Alt.dwco", "Alt.dwco.index", "Alt.dwco.preview", "Alt.dwco.preview.index"}));
    QVERIFY(states.size() > 4);
    for (const QString &cut : states) {
        repairAsAtStart(cut, storage == "SDC");
        const Recording after = recordingAt(cut, "Alt");
        const QString files = QStringList(filesIn(cut).keys()).join(' ');
        QVERIFY2(after == upload || after == stored, qPrintable(cut + ": " + files));
        QVERIFY2(after.isEmpty() || wholeAt(cut, "Alt"), qPrintable(cut + ": " + files));
        QVERIFY2(filesIn(cut).size() == after.size(), qPrintable(cut + ": " + files));
    }
}

void TestPcLink::uploadCutAtEveryCallKeepsWhatWasAnswered_data()
{
    QTest::addColumn<QByteArray>("storage");
    QTest::addColumn<QByteArray>("kind");
    for (const QByteArray storage : {"SDC", "USB"})
        for (const QByteArray kind : {"MES", "TEM", "MED"})
            QTest::newRow(qPrintable(QStringLiteral("%1 onto %2").arg(kind == "MES" ? "recording" : kind == "TEM" ? "template" : "picture",
                                                                      storage == "SDC" ? "internal storage" : "a fresh stick")))
                    << storage << kind;
}

// An upload (a recording's four pieces, a template, a picture) onto internal storage and onto a
// fresh stick, whose type folder it makes, cut by a power cut at every file call: after the
// start's or the mount's repair the upload is whole or absent until its last piece was answered,
// and whole from then on.
void TestPcLink::uploadCutAtEveryCallKeepsWhatWasAnswered()
{
    QFETCH(QByteArray, storage);
    QFETCH(QByteArray, kind);
    std::unique_ptr<managers::UsbManager> sticks(managers::UsbManager::getInstance());
    sticks->setUsbConnected(true);
    const QString top = m_root->path(storage == "SDC" ? "/mnt/mntuser/data" : "/media/usb0p0");
    const QString folder = top + (kind == "MES" ? "/Measurements" : kind == "TEM" ? "/Templates" : "/Media");
    QVERIFY(QDir().mkpath(top));
    if (storage == "SDC")
        QVERIFY(QDir().mkpath(folder));
    QVERIFY(!QFileInfo::exists(folder) || storage == "SDC");
    QMap<QString, QByteArray> upload;
    QStringList order;
    if (kind == "MES") {
        QVERIFY(QDir().mkpath(m_root->path("/new")) && Save("/new", "Alt", "uploaded").run());
        const Recording recording = recordingAt(m_root->path("/new"), "Alt");
        for (const QString &suffix : kRecordingSuffixes) {
            order << "Alt." + suffix;
            upload.insert(order.last(), recording.value(suffix));
        }
    } else {
        order << (kind == "TEM" ? "T.dwct" : "P.png");
        upload.insert(order.last(), pattern(3000, 5));
    }
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    CrashStates cuts({top.toStdString(), folder.toStdString()});
    bool exchanged = false;
    cuts.record([&] {
        for (const QString &name : order)
            EXCHANGE(*pc, uploadTelegrams(storage + ':' + kind + ":x:" + name.toLatin1(), upload.value(name)),
                     reply(0xC006) + reply(0xC006));
        cuts.answered();
        exchanged = true;
    });
    QVERIFY(exchanged);
    QCOMPARE(filesIn(folder), upload);
    pc.reset();
    const QStringList failures = cuts.judge([&](int answers) {
        if (kind == "MES")
            repairAsAtStart(folder, storage == "SDC");
        else
            util::FileUtils::removeStaleTemporaries(folder.toStdString(), [](const std::string &) { return false; });
        const QMap<QString, QByteArray> there = filesIn(folder);
        if (there == upload || (answers == 0 && there.isEmpty()))
            return QString();
        return QStringLiteral("%1 holds %2").arg(QFileInfo::exists(folder) ? "the folder" : "no folder",
                                                 QStringList(there.keys()).join(' '));
    });
    qInfo("%d cut points, %d distinct crash states", cuts.points(), cuts.trials());
    QVERIFY2(failures.isEmpty(), qPrintable(CrashStates::told(failures, cuts.trials())));
}

// A save onto a fresh stick makes its measurement folder there: cut at every file call, the
// mount's repair leaves the recording whole or absent, and whole once the save answered.
void TestPcLink::saveOntoAFreshStickCutAtEveryCallKeepsTheRecording()
{
    const QString top = m_root->path("/media/usb0p0");
    const QString folder = m_root->path(MeasurementNames::kUsbFolder);
    QVERIFY(QDir().mkpath(top) && !QFileInfo::exists(folder));
    CrashStates cuts({top.toStdString(), folder.toStdString()});
    bool saved = false;
    cuts.record([&] {
        saved = MeasurementNames::saveFolder(true, true) == MeasurementNames::kUsbFolder
                && Save(MeasurementNames::kUsbFolder, "Rec", "saved").run();
        cuts.answered();
    });
    QVERIFY(saved);
    const Recording recording = recordingAt(folder, "Rec");
    QCOMPARE(recording.size(), 4);
    const QStringList failures = cuts.judge([&](int answers) {
        repairAsAtStart(folder, false);
        const Recording there = recordingAt(folder, "Rec");
        if ((there == recording && wholeAt(folder, "Rec")) || (answers == 0 && there.isEmpty()))
            return QString();
        return QStringLiteral("%1 holds %2").arg(QFileInfo::exists(folder) ? "the folder" : "no folder",
                                                 QStringList(filesIn(folder).keys()).join(' '));
    });
    qInfo("%d cut points, %d distinct crash states", cuts.points(), cuts.trials());
    QVERIFY2(failures.isEmpty(), qPrintable(CrashStates::told(failures, cuts.trials())));
}

// A cut placing whose journal names its pieces by hashes no piece has: what an earlier version
// wrote on a FAT file system through FUSE (the hash of as many zeros as the piece has bytes, read
// through the descriptor still writing it). Repaired at every state a cut can leave, the folder
// never lists a mixed recording (the stored data file beside the upload's index or preview):
// the stored recording, the upload, or none while the journal waits.
void TestPcLink::cutPlacingWhosePiecesTheJournalDoesNotKnowIsNeverMixed()
{
    const QString device = "/mnt/mntuser/data/Measurements";
    const QString folder = m_root->path(device);
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(m_root->path("/new")));
    QVERIFY(Save("/new", "Alt", "uploaded").run());
    const Recording upload = recordingAt(m_root->path("/new"), "Alt");
    QVERIFY(Save(device, "Alt", "stored").run());
    const Recording stored = recordingAt(folder, "Alt");
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    QStringList states;
    util::FileUtils::setSyncObserver([&](const std::string &) {
        const QString cut = m_root->path(QStringLiteral("/cuts/%1").arg(states.size()));
        QDir().mkpath(cut);
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
            QFile::copy(folder + '/' + name, cut + '/' + name);
        states << cut;
    });
    const auto end = qScopeGuard([] { util::FileUtils::setSyncObserver({}); });
    for (const QString &suffix : kRecordingSuffixes)
        EXCHANGE(*pc, uploadTelegrams("SDC:MES:x:Alt." + suffix.toLatin1(), upload.value(suffix)),
                 reply(0xC006) + reply(0xC006));
    util::FileUtils::setSyncObserver({});
    // The journal's files by member: data, preview, data index, preview index.
    const QStringList members{"dwco", "dwco.preview", "dwco.index", "dwco.preview.index"};
    int journals = 0;
    for (const QString &cut : states) {
        QFile journal(cut + "/.Alt.dwco.storing");
        if (journal.open(QIODevice::ReadOnly)) {
            QCborMap map = QCborValue::fromCbor(journal.readAll()).toMap();
            journal.close();
            QCborArray files = map.value(QStringLiteral("files")).toArray();
            QCOMPARE(files.size(), 4);
            for (int m = 0; m < 4; ++m) {
                QCborArray file = files.at(m).toArray();
                file[2] = QCryptographicHash::hash(QByteArray(upload.value(members.at(m)).size(), '\0'),
                                                   QCryptographicHash::Sha256);
                files[m] = file;
            }
            map[QStringLiteral("files")] = files;
            QVERIFY(journal.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(journal.write(QCborValue(map).toCbor()) > 0);
            journal.close();
            ++journals;
        }
        repairAsAtStart(cut, true);
        const Recording after = recordingAt(cut, "Alt");
        const QString files = QStringList(filesIn(cut).keys()).join(' ');
        QVERIFY2(!after.contains("dwco") || after == stored || after == upload, qPrintable(cut + ": " + files));
    }
    QVERIFY(journals > 4);
}

void TestPcLink::deleteWithOneFailedRemovalIsFinishedAtTheNextStart_data()
{
    QTest::addColumn<int>("storage");
    QTest::addColumn<QString>("failing"); // the file whose removal fails once (EIO)
    // What follows in the same run: nothing, or the PC's upload of another recording of the name
    // (with that removal failing still, or not).
    QTest::addColumn<QString>("then");
    for (int storage : {0, 1})
        for (const QString &extension : kRecordingSuffixes)
            for (const QString &then : {QStringLiteral("nothing"), QStringLiteral("re-upload"), QStringLiteral("re-upload, failing still")})
                if (then == "nothing" || extension != "dwco")
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3").arg(storage == 0 ? "internal" : "stick", extension, then)))
                            << storage << extension << then;
}

// A PC delete of a recording where one removal fails. The data file's: nothing is deleted, the
// PC is told so (0xC002), the recording stays whole and listed. Any other: the recording is
// deleted (0xC006, no list shows it), its index (which tells whose the rest is) stays with the
// delete's mark until the rest went, and the next start or mount removes all of it. A re-upload
// of the name in that run finishes that delete first (its mark goes, never to stay beside the new
// recording), or is refused (0xC004) while it cannot; the recording the PC was last told stored
// is listed whole, and the next start leaves nothing else.
void TestPcLink::deleteWithOneFailedRemovalIsFinishedAtTheNextStart()
{
    QFETCH(int, storage);
    QFETCH(QString, failing);
    QFETCH(QString, then);
    DeleteStart start;
    startForDelete(storage, start);
    if (QTest::currentTestFailed())
        return;
    const QString &folder = start.folder;
    const Recording &stored = start.stored;
    auto &pc = start.pc;
    std::atomic<int> failed{0};
    const std::string target = QFile::encodeName(folder + "/Weg." + failing).toStdString();
    util::FileCalls::setHook([&](util::FileCalls::Call call, const std::string &path) {
        return call == util::FileCalls::Call::Unlink && path == target && failed++ == 0 ? EIO : 0;
    });
    const auto end = qScopeGuard([] { util::FileCalls::setHook({}); });
    const bool dataFile = failing == "dwco";
    EXCHANGE(*pc, telegram(33, u32(uint32_t(storage)) + "MES:x:Weg.dwco:"), reply(dataFile ? 0xC002 : 0xC006));
    QCOMPARE(failed.load(), 1);
    util::FileCalls::setHook({});
    const QMap<QString, QByteArray> left = filesIn(folder);
    if (dataFile) {
        QCOMPARE(recordingAt(folder, "Weg"), stored);
        QCOMPARE(left.size(), 4);
    } else {
        QVERIFY(!left.contains("Weg.dwco"));
        QVERIFY2(left.contains(".Weg.dwco.deleting") && left.contains("Weg.dwco.index"),
                 qPrintable(QStringList(left.keys()).join(' ')));
    }
    auto *manager = storage == 0
                            ? static_cast<managers::AbstractFileManager *>(InternalStorageFileManger::getInstance())
                            : static_cast<managers::AbstractFileManager *>(UsbFileManager::getInstance());
    QTRY_COMPARE(manager->measurementFileManager()->indexOfMeasurement("Weg") >= 0, dataFile);

    if (then != "nothing") {
        QVERIFY(QDir().mkpath(m_root->path("/scratch")));
        QVERIFY(Save("/scratch", "Weg", "uploaded").run());
        const Recording upload = recordingAt(m_root->path("/scratch"), "Weg");
        const bool still = then == "re-upload, failing still";
        if (still)
            util::FileCalls::setHook([&](util::FileCalls::Call call, const std::string &path) {
                return call == util::FileCalls::Call::Unlink && QFile::decodeName(path.c_str()).endsWith("/Weg." + failing) ? EIO : 0;
            });
        const QByteArray area = storage == 0 ? "SDC" : "USB";
        for (int i = 0; i < kRecordingSuffixes.size(); ++i)
            EXCHANGE(*pc, uploadTelegrams(area + ":MES:x:Weg." + kRecordingSuffixes.at(i).toLatin1(), upload.value(kRecordingSuffixes.at(i))),
                     reply(0xC006) + reply(still && i + 1 == kRecordingSuffixes.size() ? 0xC004 : 0xC006));
        util::FileCalls::setHook({});
        const QMap<QString, QByteArray> there = filesIn(folder);
        QVERIFY2(still ? !there.contains("Weg.dwco") : recordingAt(folder, "Weg") == upload,
                 qPrintable(QStringList(there.keys()).join(' ')));
        QVERIFY2(still || there.size() == 4, qPrintable(QStringList(there.keys()).join(' ')));
        QTRY_COMPARE(manager->measurementFileManager()->indexOfMeasurement("Weg") >= 0, !still);
        repairAsAtStart(folder, storage == 0);
        repairAsAtStart(folder, storage == 0);
        if (still)
            QCOMPARE(QStringList(filesIn(folder).keys()), QStringList());
        else
            QCOMPARE(filesIn(folder), there);
        return;
    }

    repairAsAtStart(folder, storage == 0);
    const QMap<QString, QByteArray> after = filesIn(folder);
    if (dataFile) {
        QCOMPARE(recordingAt(folder, "Weg"), stored);
        QCOMPARE(after.size(), 4);
    } else {
        QCOMPARE(QStringList(after.keys()), QStringList());
    }
}

namespace {


// The recordings of a folder (host path): each name with its four files, and whether any
// other file (a piece, a temporary) lies there.
QMap<QString, Recording> recordingsIn(const QString &folder, bool *othersThere)
{
    QMap<QString, Recording> out;
    *othersThere = false;
    for (const QString &file : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!file.endsWith(".dwco")) {
            const QString family = file.left(file.indexOf(".dwco."));
            *othersThere = *othersThere || file.startsWith('.') || !QFileInfo::exists(folder + '/' + family + ".dwco");
            continue;
        }
        const QString name = file.chopped(5);
        out.insert(name, recordingAt(folder, name));
    }
    return out;
}


} // namespace

namespace {

// The engine on its own thread as in the program, the control on this one, and a recording of
// one block that waits to be saved.
struct RecordingToSave
{
    managers::ChannelsManager channels;
    RecorderTestChannel ina{AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS, 1000,
                            QStringLiteral("INA-1")};
    MeasurementSettings control;
    QThread thread;
    MeasurementManager *engine = new MeasurementManager;

    RecordingToSave()
    {
        channels.appendChannel(&ina);
        control.setFrameSink([](int, const QByteArray &) {});
        engine->setMeasurementSettings(&control);
        engine->setChannelsManager(&channels);
        engine->moveToThread(&thread);
        QObject::connect(&thread, &QThread::started, engine, &MeasurementManager::initialize);
        thread.start();
    }
    ~RecordingToSave()
    {
        QMetaObject::invokeMethod(engine, [this] { delete engine; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    // Records one block and stops; false when the engine did not follow.
    bool record()
    {
        if (!QTest::qWaitFor([this] { return engine->writer() != nullptr; }))
            return false;
        control.measurementButtonPressed();
        if (!QTest::qWaitFor([this] { return engine->isMeasurementRunning(); }))
            return false;
        ina.push(uint64_t(engine->writer()->referenceStart()), std::vector<int16_t>{1, 2, 3});
        control.measurementButtonPressed();
        return QTest::qWaitFor([this] { return !engine->isMeasurementRunning(); });
    }
};

} // namespace

void TestPcLink::saveAndUploadOfTheLastPlace_data()
{
    QTest::addColumn<bool>("saveAskedFirst");
    QTest::newRow("the screens let the save go at nine, the upload takes the last place before it is written") << true;
    QTest::newRow("the upload counts nine, the save takes the last place meanwhile") << false;
}

// Nine recordings in internal storage; the user's save of UserTen and the PC's upload of PcTen
// both find nine, one held before its place is taken: the save asked for by a screen that saw
// nine, held before the engine takes it, or the upload held between its count and its place.
// One is stored, the other is told the storage is full (the PC 0xC000, the user the save's
// message), ten are stored.
void TestPcLink::saveAndUploadOfTheLastPlace()
{
    QFETCH(bool, saveAskedFirst);
    const QString device = "/mnt/mntuser/data/Measurements";
    const QString folder = m_root->path(device);
    QVERIFY(QDir().mkpath(m_root->path("/scratch")));
    QVERIFY(Save("/scratch", "PcTen", "the PC's").run());
    const Recording upload = recordingAt(m_root->path("/scratch"), "PcTen");
    QStringList tenth;
    for (int i = 1; i <= 9; ++i) {
        tenth << QStringLiteral("S%1").arg(i);
        for (const QString &suffix : kRecordingSuffixes)
            QVERIFY(m_root->writeFile(device + '/' + tenth.last() + '.' + suffix, "stored"));
    }

    RecordingToSave user;
    QVERIFY(user.record());
    user.control.setMeasurementName(QStringLiteral("UserTen"));
    QObject collector;
    QStringList saved;
    QStringList messages;
    QObject::connect(user.engine, &MeasurementManager::populateInternalStorage, &collector,
                     [&saved](const QString &path) { saved << path; });
    QObject::connect(user.engine, &MeasurementManager::signalPopUpMessage, &collector,
                     [&messages](const QString &text) { messages << text; });
    QSignalSpy saveScreen(&user.control, &MeasurementSettings::loadMeasurementSaveScreen);
    // The engine's answer, seen on its own thread.
    std::promise<void> saveEnded;
    std::atomic<bool> ended{false};
    const auto end = [&] {
        if (!ended.exchange(true))
            saveEnded.set_value();
    };
    QObject::connect(user.engine, &MeasurementManager::populateInternalStorage, user.engine, end, Qt::DirectConnection);
    QObject::connect(user.engine, &MeasurementManager::measurementSaveFailed, user.engine, end, Qt::DirectConnection);
    const std::shared_future<void> saveDone = saveEnded.get_future().share();

    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    // Both storages' screens let the save go: nine are stored.
    QVERIFY(user.control.checkMeasurementPosbile());

    Gate gate;
    const QString pcKey = NameClaims::keyOf(folder + "/PcTen.dwco");
    bool pcHeld = false;
    NameClaims::setRoomCountObserver([&](const QString &key) {
        if (!saveAskedFirst && key == pcKey && !pcHeld) {
            // The link's thread is this one: the save runs to its end meanwhile, without this
            // thread's events.
            pcHeld = true;
            user.control.confirmMeasurementSave();
            saveDone.wait_for(std::chrono::seconds(30));
        }
    });
    const auto cleanup = qScopeGuard([&] {
        NameClaims::setRoomCountObserver({});
        gate.release();
    });
    const QByteArray ack = reply(0xC006) + reply(0xC006);
    if (saveAskedFirst) {
        // The engine's thread is held by a job of the test's own: the save asked for comes after
        // it, whatever the save does once it runs.
        QMetaObject::invokeMethod(user.engine, [&gate] { gate.hold(); }, Qt::QueuedConnection);
        user.control.confirmMeasurementSave();
        QVERIFY(gate.reached());
        for (const QString &suffix : kRecordingSuffixes)
            EXCHANGE(*pc, uploadTelegrams("SDC:MES:x:PcTen." + suffix.toLatin1(), upload.value(suffix)), ack);
        gate.release();
        QVERIFY(saveDone.wait_for(std::chrono::seconds(30)) == std::future_status::ready);
        QTRY_VERIFY(!saved.isEmpty() || !saveScreen.isEmpty());
        QCOMPARE(saved, QStringList());
        QCOMPARE(saveScreen.size(), 1);
        QTRY_VERIFY(messages.contains(QStringLiteral("max. Anzahl Messung auf internem Speicher überschritten")));
        QCOMPARE(saved, QStringList());
        QCOMPARE(user.control.measurementName(), QStringLiteral("UserTen"));
        QVERIFY(user.engine->isRecordingPending());
        tenth << "PcTen";
    } else {
        EXCHANGE(*pc, uploadTelegrams("SDC:MES:x:PcTen.dwco.index", upload.value("dwco.index")),
                 reply(0xC000) + reply(0xC005));
        QVERIFY(pcHeld);
        QTRY_COMPARE(saved, QStringList{folder + "/UserTen.dwco"});
        tenth << "UserTen";
    }
    bool othersThere = true;
    const QMap<QString, Recording> stored = recordingsIn(folder, &othersThere);
    QVERIFY(!othersThere);
    tenth.sort();
    QCOMPARE(stored.keys(), tenth);
    if (saveAskedFirst)
        QCOMPARE(stored.value("PcTen"), upload);
    else
        QVERIFY(wholeAt(folder, "UserTen"));
}

void TestPcLink::saveAndUploadOfOneNameKeepBoth_data()
{
    QTest::addColumn<int>("point");
    QTest::newRow("the PC's recording is in place before the save is asked") << 0;
    QTest::newRow("three pieces wait when the save is asked, the fourth comes after it") << 1;
    QTest::newRow("the fourth piece lands after the save is asked, before the engine takes it") << 2;
    QTest::newRow("the fourth piece lands while the save writes") << 3;
}

// The user's save and the PC's upload of one name, the fourth piece at every point between the
// save's request and its files: both recordings are stored once and whole, neither over the
// other.
void TestPcLink::saveAndUploadOfOneNameKeepBoth()
{
    QFETCH(int, point);
    const QString folder = m_root->path("/mnt/mntuser/data/Measurements");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(m_root->path("/scratch")));
    QVERIFY(Save("/scratch", "PC", "the PC's").run());
    const Recording upload = recordingAt(m_root->path("/scratch"), "PC");
    QCOMPARE(upload.size(), 4);

    RecordingToSave user;
    MeasurementSettings &control = user.control;
    MeasurementManager *const engine = user.engine;
    const QThread &thread = user.thread;
    Gate gate;
    const auto end = qScopeGuard([&] {
        util::FileUtils::setSyncObserver({});
        gate.release();
    });
    QObject collector;
    QStringList saved;
    QObject::connect(engine, &MeasurementManager::populateInternalStorage, &collector,
                     [&saved](const QString &path) { saved << path; });
    QVERIFY(user.record());
    control.setMeasurementName(QStringLiteral("Target"));
    control.setMeasurementComment(QStringLiteral("the user's"));

    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    const QByteArray held = reply(0xC006) + reply(0xC006);
    const auto send = [&](const QString &suffix) {
        return exchange(*pc, uploadTelegrams("SDC:MES:x:Target." + suffix.toLatin1(), upload.value(suffix)), held, __FILE__, __LINE__);
    };
    for (const char *suffix : {"dwco.index", "dwco.preview", "dwco"})
        QVERIFY(send(suffix));
    if (point == 0)
        QVERIFY(send("dwco.preview.index"));
    if (point == 2) {
        // The engine is busy when the save is asked.
        QMetaObject::invokeMethod(engine, [&gate] { gate.hold(); }, Qt::QueuedConnection);
        QVERIFY(gate.reached());
    } else if (point == 3) {
        // The engine holds at its first sync, its name chosen.
        util::FileUtils::setSyncObserver([&](const std::string &) {
            if (QThread::currentThread() == &thread)
                gate.hold();
        });
    }
    control.confirmMeasurementSave();
    if (point == 3)
        QVERIFY(gate.reached());
    if (point > 0) {
        if (point == 1)
            QTRY_COMPARE(saved.size(), 1);
        QVERIFY(send("dwco.preview.index"));
        gate.release();
    }
    QTRY_COMPARE(saved.size(), 1);
    util::FileUtils::setSyncObserver({});

    bool othersThere = true;
    const QMap<QString, Recording> stored = recordingsIn(folder, &othersThere);
    QVERIFY(!othersThere);
    QCOMPARE(stored.keys(), (QStringList{"Target", "Target(1)"}));
    QCOMPARE(stored.value("Target"), upload);
    const QString savedName = QFileInfo(saved.first()).completeBaseName();
    QCOMPARE(savedName, QStringLiteral("Target(1)"));
    QVERIFY(wholeAt(folder, "Target"));
    QVERIFY(wholeAt(folder, savedName));
    QVERIFY(stored.value(savedName).value("dwco.preview").contains("the user's"));
}

void TestPcLink::renameAndUploadOfOneNameKeepBoth_data()
{
    QTest::addColumn<QByteArray>("storage");
    QTest::addColumn<QString>("uploaded");
    QTest::addColumn<QString>("newName");
    for (const char *storage : {"SDC", "USB"}) {
        QTest::addRow("%s: onto the name of an upload", storage) << QByteArray(storage) << "Target" << "Target";
        QTest::addRow("%s: of the name an upload replaces", storage) << QByteArray(storage) << "UserRec" << "Other";
    }
    // The stick holds one file for both spellings.
    QTest::newRow("USB: onto the name of an upload in other letter case") << QByteArray("USB") << "Target"
                                                                          << "TARGET";
}

// The user renames a stored recording in the list while the PC uploads the old or the new name:
// the rename is refused with its reason, and the user's and the PC's recordings are both stored
// whole once the PC's fourth piece is in.
void TestPcLink::renameAndUploadOfOneNameKeepBoth()
{
    QFETCH(QByteArray, storage);
    QFETCH(QString, uploaded);
    QFETCH(QString, newName);
    std::unique_ptr<managers::UsbManager> sticks(managers::UsbManager::getInstance());
    sticks->setUsbConnected(true);
    const QString device = storage == "USB" ? "/media/usb0p0/Measurements" : "/mnt/mntuser/data/Measurements";
    const QString folder = m_root->path(device);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(m_root->path("/scratch")));
    QVERIFY(Save("/scratch", "PC", "the PC's").run());
    const Recording upload = recordingAt(m_root->path("/scratch"), "PC");
    QVERIFY(Save(device, "UserRec", "the user's").run());
    const Recording user = recordingAt(folder, "UserRec");
    QCOMPARE(user.size(), 4);
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    const QByteArray held = reply(0xC006) + reply(0xC006);
    const auto send = [&](const QString &suffix) {
        return exchange(*pc, uploadTelegrams(storage + ":MES:x:" + uploaded.toLatin1() + '.' + suffix.toLatin1(),
                                             upload.value(suffix)),
                        held, __FILE__, __LINE__);
    };
    for (const char *suffix : {"dwco", "dwco.index", "dwco.preview"})
        QVERIFY(send(suffix));

    managers::MeasurementFileManager list(storage == "USB" ? 1 : 0);
    list.populateMeasurements();
    QCOMPARE(list.numberOfMeasurements(), 1);
    list.setMeasurementSelected(list.getMeasurement(0), true);
    list.setMeasurementFileManagerRenameEnable(true);
    list.setMeasurementFileManagerSelectedFileName(newName);
    QCOMPARE(list.renameRefusal(), QStringLiteral("taken"));
    QCOMPARE(list.getMeasurement(0)->getMeasurementName(), QStringLiteral("UserRec"));

    QVERIFY(send("dwco.preview.index"));
    bool othersThere = true;
    const QMap<QString, Recording> stored = recordingsIn(folder, &othersThere);
    QVERIFY(!othersThere);
    if (uploaded == "UserRec") {
        // The PC's upload replaces the recording of its name, as it was told.
        QCOMPARE(stored.keys(), QStringList{"UserRec"});
        QCOMPARE(stored.value("UserRec"), upload);
    } else {
        QCOMPARE(stored.keys(), (QStringList{uploaded, "UserRec"}));
        QCOMPARE(stored.value(uploaded), upload);
        QCOMPARE(stored.value("UserRec"), user);
    }
    for (const QString &name : stored.keys())
        QVERIFY(wholeAt(folder, name));
}

// The user deletes a stored recording from the list while the PC's upload over it puts its
// pieces in place: the delete is refused with a message, and the PC's recording, acknowledged,
// is stored whole.
void TestPcLink::deleteFromTheListLeavesAnUploadBeingPlaced()
{
    const QString device = "/mnt/mntuser/data/Measurements";
    const QString folder = m_root->path(device);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(m_root->path("/scratch")));
    QVERIFY(Save("/scratch", "PC", "the PC's").run());
    const Recording upload = recordingAt(m_root->path("/scratch"), "PC");
    QVERIFY(Save(device, "G", "the user's").run());
    const bool ownPopUps = !managers::PopUpManager::existingInstance();
    managers::PopUpManager *popUps = managers::PopUpManager::getInstance();
    const auto dropPopUps = qScopeGuard([&] {
        if (ownPopUps)
            delete popUps;
    });
    managers::MeasurementFileManager list(0);
    list.populateMeasurements();
    QCOMPARE(list.numberOfMeasurements(), 1);
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    const QByteArray held = reply(0xC006) + reply(0xC006);
    const auto send = [&](const QString &suffix, const QByteArray &answer) {
        return exchange(*pc, uploadTelegrams("SDC:MES:x:G." + suffix.toLatin1(), upload.value(suffix)), answer, __FILE__, __LINE__);
    };
    for (const char *suffix : {"dwco", "dwco.index", "dwco.preview"})
        QVERIFY(send(suffix, held));
    // The delete comes once a piece of the PC's is in place.
    bool deleted = false;
    util::FileUtils::setSyncObserver([&](const std::string &synced) {
        if (deleted || QDir::cleanPath(QString::fromStdString(synced)) != QDir::cleanPath(folder))
            return;
        const Recording now = recordingAt(folder, "G");
        bool placed = false;
        for (const QString &suffix : now.keys())
            placed = placed || now.value(suffix) == upload.value(suffix);
        if (!placed)
            return;
        deleted = true;
        list.setMeasurementSelected(list.getMeasurement(0), true);
        list.handleDeleteMeasurements();
    });
    const auto end = qScopeGuard([] { util::FileUtils::setSyncObserver({}); });
    QVERIFY(send("dwco.preview.index", held));
    QVERIFY(deleted);
    QCOMPARE(list.numberOfMeasurements(), 1);
    QCOMPARE(recordingAt(folder, "G"), upload);
    QVERIFY(wholeAt(folder, "G"));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 4);
    QTRY_COMPARE(popUps->message(), QStringLiteral("Die Datei wird gerade verwendet und wurde nicht gelöscht."));
}

// The PC deletes a recording while the move takes it onto the stick: the delete is refused
// (0xC002) and the recording arrives whole on the stick.
void TestPcLink::pcDeleteOfARecordingTheMoveTakesIsRefused()
{
    std::unique_ptr<managers::UsbManager> sticks(managers::UsbManager::getInstance());
    sticks->setUsbConnected(true);
    const QString internalDevice = "/mnt/mntuser/data/Measurements";
    const QString internal = m_root->path(internalDevice);
    const QString stick = m_root->path("/media/usb0p0/Measurements");
    QVERIFY(QDir().mkpath(internal));
    QVERIFY(QDir().mkpath(stick));
    QVERIFY(Save(internalDevice, "G", "stored").run());
    const Recording stored = recordingAt(internal, "G");
    auto *storage = InternalStorageFileManger::getInstance();
    storage->setParent(m_app);
    storage->exposeToQML();
    QCOMPARE(storage->getNumberOfMeasurements(), 1);
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    // The move holds at its first sync on the stick, the recording in its hands.
    Gate gate;
    util::FileUtils::setSyncObserver([&](const std::string &path) {
        if (QString::fromStdString(path).startsWith(stick))
            gate.hold();
    });
    managers::FileCopyer::Outcome out;
    std::thread mover([&] {
        out = managers::FileCopyer::moveStorage(m_root->path("/mnt/mntuser/data"), m_root->path("/media/usb0p0"));
    });
    const auto end = qScopeGuard([&] {
        gate.release();
        if (mover.joinable())
            mover.join();
        util::FileUtils::setSyncObserver({});
    });
    QVERIFY(gate.reached());
    QVERIFY(exchange(*pc, telegram(33, u32(0) + QByteArray("MES:x:G.dwco:")), reply(0xC002), __FILE__, __LINE__));
    gate.release();
    mover.join();
    QVERIFY(out.complete);
    QCOMPARE(recordingAt(stick, "G"), stored);
    QVERIFY(wholeAt(stick, "G"));
    QCOMPARE(QDir(internal).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

void TestPcLink::everyListedFileIsReachedByItsListedName_data()
{
    QTest::addColumn<QByteArray>("root");
    QTest::addColumn<QStringList>("stored"); // files there before, each holding its own name
    QTest::addColumn<QStringList>("uploads"); // then uploaded, each holding "up:" and its name
    QTest::addColumn<QString>("listed"); // the one entry the listing shows
    QTest::addColumn<QByteArray>("asked"); // the name a download and a delete send
    QTest::addColumn<QByteArray>("content");
    const QStringList none;
    QTest::newRow("template uploaded as T9.DWCT") << QByteArray("SDC") << none << QStringList{"T9.DWCT"} << "T9.DWCT"
                                                 << QByteArray("T9.DWCT") << QByteArray("up:T9.DWCT");
    QTest::newRow("stick: Case.dwct, then CASE.DWCT")
            << QByteArray("USB") << none << QStringList{"Case.dwct", "CASE.DWCT"} << "Case.dwct"
            << QByteArray("Case.dwct") << QByteArray("up:CASE.DWCT");
    QTest::newRow("stick: picture Bild.png, then BILD.PNG")
            << QByteArray("USB") << none << QStringList{"Bild.png", "BILD.PNG"} << "Bild.png" << QByteArray("Bild.png")
            << QByteArray("up:BILD.PNG");
    QTest::newRow("stick: stored case.DWCT, uploaded as Case.dwct")
            << QByteArray("USB") << QStringList{"case.DWCT"} << QStringList{"Case.dwct"} << "case.DWCT"
            << QByteArray("CASE.dwct") << QByteArray("up:Case.dwct");
    QTest::newRow("name beyond Latin-1: euro sign")
            << QByteArray("SDC") << QStringList{QString::fromUtf8("€uro.dwct")} << none << QString::fromUtf8("€uro.dwct")
            << QString::fromUtf8("€uro.dwct").toUtf8() << QString::fromUtf8("€uro.dwct").toUtf8();
    QTest::newRow("name beyond Latin-1: CJK")
            << QByteArray("SDC") << QStringList{QString::fromUtf8("日本.dwct")} << none << QString::fromUtf8("日本.dwct")
            << QString::fromUtf8("日本.dwct").toUtf8() << QString::fromUtf8("日本.dwct").toUtf8();
    QTest::newRow("Latin-1 name sent in Latin-1")
            << QByteArray("SDC") << QStringList{QString::fromUtf8("Über.png")} << none << QString::fromUtf8("Über.png")
            << QString::fromUtf8("Über.png").toLatin1() << QString::fromUtf8("Über.png").toUtf8();
    QTest::newRow("a folder in front of the name") << QByteArray("SDC") << QStringList{"Z.dwct"} << none << "Z.dwct"
                                                   << QByteArray("sub/Z.dwct") << QByteArray("Z.dwct");
}

// What the listing names is what a download and a delete reach: an upload takes the spelling the
// folder shows, a name beyond Latin-1 comes back as the listing gives it, and a delete reads a
// name as the upload and the download do. The delete answers "deleted" and the file is gone.
void TestPcLink::everyListedFileIsReachedByItsListedName()
{
    QFETCH(QByteArray, root);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, uploads);
    QFETCH(QString, listed);
    QFETCH(QByteArray, asked);
    QFETCH(QByteArray, content);
    const bool stick = root == "USB";
    const bool picture = listed.endsWith(".png");
    const QByteArray kind = picture ? "MED" : "TEM";
    const QString folder = m_root->path((stick ? "/media/usb0p0" : "/mnt/mntuser/data") + QString(picture ? "/Media" : "/Templates"));
    QVERIFY(QDir().mkpath(folder));
    for (const QString &name : stored) {
        QFile file(folder + '/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(name.toUtf8()) > 0);
    }
    const auto sticks = showStorage(stick);
    const auto listing = [] {
        QDomDocument doc;
        doc.setContent(LumitabFileManager::getInstance()->getFileListXml());
        QStringList names;
        const QDomElement storage = doc.documentElement().firstChildElement();
        for (const char *kind : {"Templates", "Media"})
            for (QDomElement e = storage.firstChildElement(kind).firstChildElement(); !e.isNull();
                 e = e.nextSiblingElement())
                names << e.attribute("Name");
        return names;
    };
    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    for (const QString &name : uploads)
        EXCHANGE(*pc, uploadTelegrams(root + ':' + kind + ":x:" + name.toUtf8(), "up:" + name.toUtf8()),
                 reply(0xC006) + reply(0xC006));
    // Each answered upload's entry was queued to the lists before its answer.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(listing(), QStringList{listed});
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{listed});

    EXCHANGE(*pc, telegram(2), reply(0xC006));
    EXCHANGE(*pc, telegram(9, root + ':' + kind + ":x:" + asked), telegram(16, u32(uint32_t(content.size())) + content));
    EXCHANGE(*pc, telegram(33, u32(stick ? 1 : 0) + kind + ":x:" + asked + ":x"), reply(0xC006));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(listing(), QStringList());
}

// Command 37 answers that no block follows: blocks the engine made before it took the stop,
// still on their way, go nowhere.
void TestPcLink::noBlockFollowsTheAnswerToAStop()
{
    startManager();
    MeasurementManager engine; // never started: only the blocks handed over here are seen
    CommandHandler *handler = m_manager->commandHandler();
    handler->setMeasurementManager(&engine);
    auto pc = connectPc();
    QVERIFY(pc);
    EXCHANGE(*pc, telegram(1, u32(0) + u32(1000)), reply(0xC006, 1000));
    QPointer<OnlineModeHandler> online = handler->onlineHandler();
    QVERIFY(online);
    const QByteArray block(20, 'o');
    handler->sendOnlineData(block);
    EXCHANGE(*pc, telegram(20), telegram(25, u32(20) + u32(0) + block) + reply(0xC006));

    EXCHANGE(*pc, telegram(37), reply(0xC006));
    emit online->sendData(block);
    handler->sendOnlineData(block);
    EXCHANGE(*pc, telegram(20), reply(0xC006));
    // Ended, the measurement makes way for a new one, whose blocks come again.
    EXCHANGE(*pc, telegram(5), reply(0xC006));
    EXCHANGE(*pc, telegram(1, u32(0) + u32(1000)), reply(0xC006, 1000));
    handler->sendOnlineData(block);
    EXCHANGE(*pc, telegram(20), telegram(25, u32(20) + u32(0) + block) + reply(0xC006));
    handler->setMeasurementManager(nullptr);
}

// A stop answers that a measurement ran and stops now; once stopped (or ended) there is none.
void TestPcLink::stopAnswersWhetherAMeasurementRuns()
{
    startManager();
    MeasurementManager engine; // never started: the handler's own state answers
    CommandHandler *handler = m_manager->commandHandler();
    handler->setMeasurementManager(&engine);
    auto pc = connectPc();
    QVERIFY(pc);
    EXCHANGE(*pc, telegram(37), reply(0xC003));
    EXCHANGE(*pc, telegram(1, u32(0) + u32(1000)), reply(0xC006, 1000));
    EXCHANGE(*pc, telegram(37), reply(0xC006));
    EXCHANGE(*pc, telegram(37), reply(0xC003));
    EXCHANGE(*pc, telegram(5) + telegram(37), reply(0xC006) + reply(0xC003));
    // A new one is stopped once again.
    EXCHANGE(*pc, telegram(1, u32(0) + u32(1000)) + telegram(37) + telegram(37),
             reply(0xC006, 1000) + reply(0xC006) + reply(0xC003));
    handler->setMeasurementManager(nullptr);
}

void TestPcLink::namesTheListingCannotCarry_data()
{
    QTest::addColumn<QByteArray>("root");
    QTest::addColumn<QByteArray>("name"); // as the PC sends it and the file system holds it
    QTest::addColumn<bool>("listed"); // a user's file of that name is listed
    QTest::addColumn<bool>("uploaded"); // an upload of that name is taken
    struct Name { const char *row; QByteArray bytes; bool listed; bool uploaded; };
    const Name names[] = {
        {"U+FFFE", "x\xEF\xBF\xBE", false, false},
        {"U+FFFF", "\xEF\xBF\xBFx", false, false},
        {"control character 0x01", "a\x01" "b", false, false},
        {"control character 0x1F", "a\x1F", false, false},
        {"escape 0x1B", "\x1B[0m", false, false},
        // XML takes these, but no request can name them.
        {"tab", "a\tb", false, false},
        {"line feed and carriage return", "a\n\rb", false, false},
        {"backslash", "a\\b", false, false},
        {"colon", "a:b", false, false},
        {"DEL", "a\x7F", true, true},
        {"C1 control U+0085", "a\xC2\x85", true, true},
        {"U+FFFD", "\xEF\xBF\xBD", true, true},
        {"beyond U+FFFF", "\xF0\x9F\x98\x80", true, true},
        {"markup", "<a href=\"&amp;\">'", true, true},
    };
    for (const char *root : {"SDC", "USB"})
        for (const Name &n : names)
            QTest::addRow("%s, %s", root, n.row) << QByteArray(root) << n.bytes << n.listed << n.uploaded;
}

// The listing is XML that a conforming parser reads whatever the folders hold: a file whose name
// has a character XML 1.0 does not allow, or one no request can name, is left out of it, the
// others are listed by their names, which a download and a delete reach, and the PC cannot
// upload a name the listing would leave out.
void TestPcLink::namesTheListingCannotCarry()
{
    QFETCH(QByteArray, root);
    QFETCH(QByteArray, name);
    QFETCH(bool, listed);
    QFETCH(bool, uploaded);
    const bool stick = root == "USB";
    const QString folder = m_root->path(stick ? "/media/usb0p0/Templates" : "/mnt/mntuser/data/Templates");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray stored = name + ".dwct";
    const QByteArray upload = "up" + name + ".dwct";
    const QByteArray hostFolder = QFile::encodeName(folder) + '/';
    for (const QByteArray &file : {stored, QByteArray("plain.dwct")}) {
        const int fd = ::open((hostFolder + file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "abc", 3), ssize_t(3));
        ::close(fd);
    }
    const auto sticks = showStorage(stick);
    // The templates' names as a conforming parser reads the listing; "not XML" when it refuses it.
    const auto listing = [] {
        QXmlStreamReader xml(LumitabFileManager::getInstance()->getFileListXml().toUtf8());
        QStringList names;
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Template"))
                names << xml.attributes().value(QLatin1String("Name")).toString();
        }
        names.sort(Qt::CaseInsensitive); // an upload joins its list at the end
        return xml.hasError() ? QStringList{"not XML: " + xml.errorString()} : names;
    };
    QStringList wanted{"plain.dwct"};
    if (listed)
        wanted << QFile::decodeName(stored);
    wanted.sort(Qt::CaseInsensitive);
    QCOMPARE(listing(), wanted);

    startManager();
    auto pc = connectPc();
    QVERIFY(pc);
    EXCHANGE(*pc, uploadTelegrams(root + ":TEM:x:" + upload, "up"),
             uploaded ? reply(0xC006) + reply(0xC006) : reply(0xC004) + reply(0xC005));
    if (uploaded) {
        wanted << QString::fromUtf8(upload);
        wanted.sort(Qt::CaseInsensitive);
        QVERIFY(QFileInfo::exists(folder + '/' + QString::fromUtf8(upload)));
        // The stored upload joins the list from the storage's thread.
        QVERIFY(QTest::qWaitFor([&] { return listing().size() == wanted.size(); }, 30000));
    }
    QCOMPARE(listing(), wanted);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), uploaded ? 3 : 2);

    // Every listed name, sent back as the listing gives it, downloads its file and deletes it.
    EXCHANGE(*pc, telegram(2), reply(0xC006));
    for (const QString &listed : wanted) {
        const QByteArray sent = listed.toUtf8();
        const QByteArray content = sent.startsWith("up") ? QByteArray("up") : QByteArray("abc");
        EXCHANGE(*pc, telegram(9, root + ":TEM:x:" + sent),
                 telegram(16, u32(uint32_t(content.size())) + content));
        EXCHANGE(*pc, telegram(33, u32(stick ? 1 : 0) + "TEM:x:" + sent + ":x"), reply(0xC006));
    }
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), listed ? 0 : 1);
}

namespace {

constexpr int kSlowPcBytesPerTick = 32 * 1024 * CommEthChannelImpl::kInactivityMs / 1000;

struct PlainSocket
{
    ~PlainSocket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
};

// The receive buffer the system gave the socket (Linux doubles what was asked for).
int receiveBufferOf(int fd)
{
    int size = 0;
    socklen_t length = sizeof size;
    return ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &length) == 0 ? size : -1;
}

// The device's side sees the PC's window closed: its system takes nothing more for now.
bool peerWindowClosed(QTcpSocket *device)
{
    tcp_info info{};
    socklen_t size = sizeof info;
    return ::getsockopt(int(device->socketDescriptor()), IPPROTO_TCP, TCP_INFO, &info, &size) == 0
        && size >= offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd && info.tcpi_snd_wnd == 0
        && info.tcpi_unacked == 0;
}

// Reads exactly bytes from a plain socket while the device's side runs; fewer when none come
// for 20 s.
qint64 readPlain(int fd, qint64 bytes)
{
    static char sink[1 << 16];
    qint64 got = 0;
    QElapsedTimer quiet;
    quiet.start();
    while (got < bytes && quiet.elapsed() < 20000) {
        const ssize_t n = ::recv(fd, sink, size_t(std::min<qint64>(sizeof sink, bytes - got)), MSG_DONTWAIT);
        if (n > 0) {
            got += n;
            quiet.restart();
            continue;
        }
        if (n == 0)
            break;
        QCoreApplication::processEvents();
        pollfd ready{fd, POLLIN, 0};
        ::poll(&ready, 1, 5);
    }
    return got;
}

} // namespace

int TestPcLink::connectPlainPc(int receiveBuffer, QTcpSocket *&server)
{
    server = nullptr;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_server.serverPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Before the connection: the window scale it agrees on then covers the buffer.
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer) != 0
        || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || !(m_server.hasPendingConnections() || m_server.waitForNewConnection(10000))
        || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    server = m_server.nextPendingConnection();
    return fd;
}

void TestPcLink::pcThatNeverReadsIsDroppedWithinItsBound_data()
{
    QTest::addColumn<int>("receiveBuffer");
    QTest::newRow("16 KiB buffer") << 16 * 1024;
    // The most an unprivileged program may set here (net.core.rmem_max).
    QTest::newRow("4 MiB buffer") << 4 * 1024 * 1024;
}

// A PC whose system acknowledges but whose program never reads keeps its transfer while a PC
// reading at 32 KiB/s might still be emptying a buffer of that size (at least 30 s), and is
// dropped once even its whole buffer would have been read. Ticks of 3 s, driven here.
void TestPcLink::pcThatNeverReadsIsDroppedWithinItsBound()
{
    QFETCH(int, receiveBuffer);
    QTcpSocket *server = nullptr;
    PlainSocket pc{connectPlainPc(receiveBuffer, server)};
    QVERIFY(pc.fd >= 0 && server);
    const int granted = receiveBufferOf(pc.fd);
    QVERIFY(granted >= receiveBuffer);
    CommEthChannelImpl channel;
    channel.setSocket(server);
    channel.setInactivityTick(std::numeric_limits<int>::max());
    QSignalSpy dropped(&channel, &ICommChannel::disconnectSignal);
    channel.open();
    channel.write(QByteArray(24 * 1024 * 1024, 't'));
    QTRY_VERIFY_WITH_TIMEOUT(peerWindowClosed(server), 30000);
    int ticks = 0;
    while (dropped.isEmpty() && ticks < 2000) {
        channel.checkTimeout();
        ++ticks;
    }
    QVERIFY2(!dropped.isEmpty(), "never dropped");
    // The first tick still sees the transfer going out, the last one drops.
    const int kept = ticks - 2;
    const auto ticksToRead = [](qint64 bytes) { return int((bytes + kSlowPcBytesPerTick - 1) / kSlowPcBytesPerTick); };
    const QByteArray figures = QStringLiteral("kept %1 ticks; buffer asked %2, granted %3, held %4")
                                   .arg(kept).arg(receiveBuffer).arg(granted).arg(unreadIn(pc.fd)).toUtf8();
    QVERIFY2(kept >= std::max(CommEthChannelImpl::kStalledTicks, ticksToRead(receiveBuffer)), figures.constData());
    QVERIFY2(kept <= std::max(CommEthChannelImpl::kStalledTicks, ticksToRead(granted)), figures.constData());
}

void TestPcLink::pcWithALargeBufferKeepsItsDownload_data()
{
    QTest::addColumn<bool>("reopensAtHalf");
    // This system's own window updates: a step every few hundred KiB read.
    QTest::newRow("window reopened as it reads") << false;
    // Some systems announce room only once half the buffer is free: at 32 KiB/s the device sees
    // nothing taken for minutes, then a step of half the buffer. The reads come in such steps.
    QTest::newRow("window reopened at half its buffer") << true;
}

// A PC with a 4 MiB receive buffer reads 10 MB fast, then 32 KiB/s: while its system
// acknowledges, it keeps its download however rarely the device sees it take bytes.
void TestPcLink::pcWithALargeBufferKeepsItsDownload()
{
    QFETCH(bool, reopensAtHalf);
    QTcpSocket *server = nullptr;
    PlainSocket pc{connectPlainPc(4 * 1024 * 1024, server)};
    QVERIFY(pc.fd >= 0 && server);
    CommEthChannelImpl channel;
    channel.setSocket(server);
    channel.setInactivityTick(std::numeric_limits<int>::max());
    QPointer<QTcpSocket> device = server;
    QSignalSpy dropped(&channel, &ICommChannel::disconnectSignal);
    channel.open();
    channel.write(QByteArray(64 * 1024 * 1024, 't'));
    for (int megabyte = 0; megabyte < 10; ++megabyte) {
        QCOMPARE(readPlain(pc.fd, 1000 * 1000), qint64(1000 * 1000));
        channel.checkTimeout();
    }
    QTRY_VERIFY_WITH_TIMEOUT(peerWindowClosed(server), 30000);
    const int held = unreadIn(pc.fd);
    const qint64 step = reopensAtHalf ? held / 2 : kSlowPcBytesPerTick;
    // Three steps of half the buffer.
    const int ticks = 3 * int((held / 2 + kSlowPcBytesPerTick - 1) / kSlowPcBytesPerTick);
    qint64 owed = 0;
    for (int tick = 1; tick <= ticks; ++tick) {
        QCoreApplication::processEvents(); // the device writes on as its system takes bytes
        channel.checkTimeout();
        QVERIFY2(dropped.isEmpty(), qPrintable(QStringLiteral("dropped after %1 of %2 slow ticks (held %3, limit %4)")
                                                   .arg(tick).arg(ticks).arg(held).arg(channel.stalledTickLimit())));
        owed += kSlowPcBytesPerTick;
        if (owed < step)
            continue;
        const int before = unreadIn(pc.fd);
        QCOMPARE(readPlain(pc.fd, owed), owed);
        // A step that reopens the window: the device's next bytes arrive before the next tick.
        if (reopensAtHalf)
            QTRY_VERIFY_WITH_TIMEOUT(unreadIn(pc.fd) > before - owed, 30000);
        owed = 0;
    }
    QVERIFY(device);
    QVERIFY(channel.unsentBytes() > 0);
}

int main(int argc, char **argv)
{
    TestApp app(argc, argv);
    TestPcLink test;
    const int result = QTest::qExec(&test, argc, argv);
    return result;
}

#include "tst_pclink.moc"
