/*
 * Exercises the firmware update from finding an archive to switching the boot environment, with
 * real openssl, sha256sum and tar runs preparing signed archives inside a device root made for the
 * test. One pair of key sets serves the whole run, while the device root, the running partition
 * and the co-processor's file are set up afresh before each row. A test first puts archives, boot
 * environment and scripted program results in place, then lets a manager search, then starts the
 * update; the manager reads that state, so the order counts. Results are read from signals,
 * recorded program calls and files left in the root.
 */
#include "CrashStates.h"
#include "PipeWriter.h"
#include "TestDeviceRoot.h"
#include "platform/SystemCommandRunner.h"
#include "storage/SignatureVerifier.h"
#include "storage/UpdateManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <openssl/evp.h>

using managers::UpdateManager;

namespace {
// Paths are written as the device knows them, and m_root->path() maps them into the test's root.
// Both folders end in a slash because file names are appended to them directly.
const QString kStick = QStringLiteral("/media/usb0p0/");
const QString kInternal = QStringLiteral("/mnt/mntuser/config/firmwareUpdate/");
// The leading slash lets the same constant serve twice: alone it is the running root's file, and
// behind a mount point it is the new root's, as in
// /mnt/mntrootfs2/cm33_fw/cm33_persistent_data.bin.
const QString kCm33 = QStringLiteral("/cm33_fw/cm33_persistent_data.bin");

// Version 25.22.00 gives firmware_qov_v25.22.00.tar.gz. The part before the ending is 14 + 8 = 22
// characters long, which search() uses to cut out the expected software name.
QString archiveName(const QString &version)
{
    return QStringLiteral("firmware_qov_v%1.tar.gz").arg(version);
}

// Runs a real program of the development machine, without a shell, and blocks for up to 60
// seconds. A program that cannot be started, crashes, runs too long or returns non-zero gives
// false, and output is then left as it was.
bool runTool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    // The exit code means something only after a normal exit, so the exit status is asked before
    // it.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}
} // namespace

// The firmware update: signature check, the search for the newest archive, the running root,
// the start's gates (battery, a held recording) and the installation into the other root with its failure path, against the
// simulated system programs (tar really unpacks, inside the test's device root only).
class TestUpdateManager : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase() once, but init() and cleanup() around each data row, so no row
    // sees the files of the row before it. A slot ending in _data fills the table for the slot of
    // the same name.
    void initTestCase();
    void init();
    void cleanup();
    void signatureCheck_data();
    void signatureCheck();
    void builtInKeyHoldsOnTheDevice();
    void search_data();
    void search();
    void searchWithoutSignatureKeepsTheOffer();
    void activePartition_data();
    void activePartition();
    void startGates_data();
    void startGates();
    void progressCountsSeconds();
    void install_data();
    void install();
    void failurePath_data();
    void failurePath();
    void stickPulled_data();
    void stickPulled();
    void archiveChangedAfterTheCheck_data();
    void archiveChangedAfterTheCheck();
    void carriedFileCutAtEveryCall_data();
    void carriedFileCutAtEveryCall();

private:
    // A signed archive in a folder of the device root with the files of a new root.
    // A null cm33 leaves the co-processor's folder out of the archive.
    void makeArchive(const QString &folder, const QString &version, const QByteArray &cm33 = "archive's own");
    // The version goes into the signed text and need not be read from the path. The key is the
    // path of a private key file; left empty, the test key signs. An existing signature file is
    // replaced.
    void sign(const QString &archivePath, const QString &version, const QString &signaturePath,
              const QString &key = QString());
    void script(const QJsonObject &results);
    void setRunningRoot(int partition);
    // Starts the offered update and waits for its end; true for the restart, false for the
    // failure path.
    bool runUpdate(UpdateManager &manager);
    // The recorded program calls in order, without the reading of the boot environment.
    QStringList installCommands() const;

    // The key folder lasts as long as the test object because making RSA keys is slow; the device
    // root is replaced for each row.
    QTemporaryDir m_keys;
    TestDeviceRoot *m_root = nullptr;
};

// Backend 1 has to be chosen before any manager runs, so that mount and fw_setenv are simulated
// and the machine's own disks and boot settings stay out of it.
void TestUpdateManager::initTestCase()
{
    platform::SystemCommandRunner::instance().setBackendOverride(1);
    // The pair named test signs the archives and its public half goes into each device root. The
    // pair named other serves as the wrong key: a well-formed signature that the installed public
    // key must not accept.
    for (const char *name : {"test", "other"}) {
        const QString key = m_keys.filePath(QString::fromLatin1(name) + ".key");
        QVERIFY(runTool("openssl", {"genpkey", "-algorithm", "RSA", "-pkeyopt",
                                    "rsa_keygen_bits:2048", "-out", key}));
        QVERIFY(runTool("openssl", {"pkey", "-in", key, "-pubout", "-out",
                                    m_keys.filePath(QString::fromLatin1(name) + ".pem")}));
    }
}

// The root comes first because all that follows is written into it. Copying the test key in makes
// the simulated platform accept archives signed by sign().
void TestUpdateManager::init()
{
    m_root = new TestDeviceRoot;
    // Scripted results are dropped here so that a failing mount or a hanging tar of one row does
    // not reach the next.
    platform::SystemCommandRunner::instance().clearScriptedResults();
    QFile key(m_keys.filePath("test.pem"));
    QVERIFY(key.open(QIODevice::ReadOnly));
    QVERIFY(m_root->writeFile(QString::fromLatin1(UpdateManager::kTestKeyFile), key.readAll()));
    // Root 1 runs unless a test says otherwise, so updates go to partition 2; the command lists in
    // failurePath_data() count on that.
    setRunningRoot(1);
    QVERIFY(QDir().mkpath(m_root->path(kStick)));
    QVERIFY(QDir().mkpath(m_root->path(kInternal)));
    // A pattern makes a cut or mixed-up copy visible. Byte 1 is 7 and byte 37 is 259 - 256 = 3,
    // and since 7 is odd the values repeat only after 256 bytes. Both length and content differ
    // from the file the archives bring.
    QByteArray persistent(512, '\0');
    for (int i = 0; i < persistent.size(); ++i)
        persistent[i] = char(i * 7);
    QVERIFY(m_root->writeFile(kCm33, persistent));
}

// Deleting the root here rather than at the end of each test also covers a test that returned
// early from a failed check.
void TestUpdateManager::cleanup()
{
    delete m_root;
    m_root = nullptr;
}

// Writes what the simulated fw_printenv answers, one variable to a line. Partition 2 gives
// root=/dev/mmcblk0p2. The baudrate line and the arguments around root= are there so that the
// manager has to pick out the right piece.
void TestUpdateManager::setRunningRoot(int partition)
{
    QVERIFY(m_root->writeFile("/run/fw_printenv.txt",
                              QStringLiteral("baudrate=115200\nbootargs=console=ttymxc0,115200 "
                                             "root=/dev/mmcblk0p%1 rootwait rw\n")
                                  .arg(partition)
                                  .toUtf8()));
}

// Signs a line of text rather than the archive itself: the archive's name and its SHA-256 in the
// form openssl dgst prints. Name and content are thus bound together, and a good archive under
// another version's name no longer matches its signature.
void TestUpdateManager::sign(const QString &archivePath, const QString &version,
                             const QString &signaturePath, const QString &key)
{
    QByteArray digest;
    QVERIFY(runTool("sha256sum", {m_root->path(archivePath)}, &digest));
    QTemporaryDir work;
    const QString message = work.filePath("message");
    QFile file(message);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // sha256sum prints the hash as 64 hex digits followed by the file name, so the first 64
    // characters are the hash alone. The spacing and the line end belong to the signed bytes;
    // changing either breaks the check.
    file.write("SHA256(" + archiveName(version).toUtf8() + ")= " + digest.left(64) + "\n");
    // Closing writes out the buffered text before openssl, a separate process, reads the file.
    file.close();
    QVERIFY(runTool("openssl", {"dgst", "-sha256", "-sign",
                                key.isEmpty() ? m_keys.filePath("test.key") : key, "-out",
                                work.filePath("signature"), message}));
    QVERIFY(runTool("openssl", {"base64", "-in", work.filePath("signature"), "-out",
                                m_root->path(signaturePath)}));
}

// Builds the archive's tree in a temporary folder, packs it and signs it at once, so each archive
// made here starts out valid. Tests that need a damaged one change it afterwards.
void TestUpdateManager::makeArchive(const QString &folder, const QString &version, const QByteArray &cm33)
{
    QTemporaryDir staging;
    const auto put = [&](const QString &path, const QByteArray &content) {
        QDir().mkpath(QFileInfo(staging.filePath(path)).absolutePath());
        QFile f(staging.filePath(path));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    // The version is part of the program's content, so install() can tell that this archive was
    // unpacked and not merely that some file is there.
    put("opt/QOVII_Linux_App/bin/QOVII_Linux_App", "new program " + version.toUtf8());
    // Each root has its own boot script. The update has to choose the one for the partition it
    // wrote: with target 2 that is env_rootfs2.txt.
    put("opt/QOVII_Linux_App/bin/env_rootfs1.txt", "bootpart 1\nrootpart /dev/mmcblk0p1\n");
    put("opt/QOVII_Linux_App/bin/env_rootfs2.txt", "bootpart 2\nrootpart /dev/mmcblk0p2\n");
    // Null and empty differ here: an empty but non-null array would still put a file of 0 bytes
    // into the archive.
    if (!cm33.isNull())
        put("cm33_fw/cm33_persistent_data.bin", cm33);
    // A symbolic link in the archive lets install() see that unpacking keeps links as links.
    QVERIFY(QFile::link("/etc/hostname", staging.filePath("etc-hostname")));
    const QString archive = folder + archiveName(version);
    QDir().mkpath(m_root->path(folder));
    // Packing the dot from inside the staging folder gives relative names, so the tree unpacks
    // below whichever root tar is pointed at.
    QVERIFY(runTool("tar", {"-czf", m_root->path(archive), "-C", staging.path(), "."}));
    sign(archive, version, folder + QStringLiteral("firmware_qov_v%1.sig").arg(version));
}

// Each entry is keyed by the program as the manager starts it, such as tar or /bin/sync, and says
// how that program ends: an exit code, a hang, or not started at all. Call it before the update
// starts.
void TestUpdateManager::script(const QJsonObject &results)
{
    QVERIFY(m_root->writeFile("/run/command-results.json", QJsonDocument(results).toJson()));
}

// The spies are connected before the start because a refusal or failure may be signalled within
// that call. The loop then waits at most 600 times 50 ms, 30 seconds in all. Running out of time
// gives false as well, so a test that expects the failure path has to look for its signals too.
bool TestUpdateManager::runUpdate(UpdateManager &manager)
{
    QSignalSpy restart(&manager, &UpdateManager::emitRestartApp);
    QSignalSpy failed(&manager, &UpdateManager::updateFailedExitScreen);
    manager.startUpdateFirmware();
    for (int i = 0; i < 600 && restart.isEmpty() && failed.isEmpty(); ++i)
        QTest::qWait(50);
    return !restart.isEmpty() && failed.isEmpty();
}

// Reading the boot environment is left out because it changes nothing and its number of calls does
// not matter here. The device root's path differs from run to run, so a fixed placeholder takes
// its place and whole lines can be compared.
QStringList TestUpdateManager::installCommands() const
{
    QStringList out;
    for (const QString &line : platform::SystemCommandRunner::instance().recordedCommands()) {
        const QString program = line.section(QLatin1Char(' '), 0, 0);
        if (program != QLatin1String("/usr/bin/fw_printenv"))
            out << QString(line).replace(m_root->root(), QStringLiteral("<root>"));
    }
    return out;
}

// --- signature -----------------------------------------------------------------------------

void TestUpdateManager::signatureCheck_data()
{
    // The first column names the damage done to a valid pair. In the rows with a colon, the word
    // before it is what takes the file's place and the word after it tells which of the two files
    // is replaced.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("valid");
    QTest::newRow("as signed") << "" << true;
    QTest::newRow("one byte of the archive changed") << "flip" << false;
    QTest::newRow("archive renamed to another version") << "version" << false;
    // Text behind the Base64 block is not part of the signature and must not spoil it.
    QTest::newRow("comment after the signature") << "comment" << true;
    QTest::newRow("signature file missing") << "nosig" << false;
    QTest::newRow("archive missing") << "noarchive" << false;
    QTest::newRow("signed with another key") << "otherkey" << false;
    QTest::newRow("signature not Base64") << "garbage" << false;
    QTest::newRow("signature cut short") << "short" << false;
    // What a stick may hold under the names: a pipe (its opening would wait for good) or a link
    // off the stick, here to the good file. Neither is read.
    QTest::newRow("archive a pipe") << "pipe:archive" << false;
    QTest::newRow("signature a pipe") << "pipe:signature" << false;
    QTest::newRow("archive a link") << "link:archive" << false;
    QTest::newRow("signature a link") << "link:signature" << false;
}

// Starts from a valid pair, makes one change and asks the check directly, without a manager
// object. Since the row without a change passes, a refusal in another row comes from that row's
// change.
void TestUpdateManager::signatureCheck()
{
    QFETCH(QString, change);
    QFETCH(bool, valid);
    makeArchive(kStick, "25.22.00");
    const QString archive = kStick + archiveName("25.22.00");
    const QString signature = kStick + "firmware_qov_v25.22.00.sig";
    // Prefix, version and ending together must give the name that was signed, here
    // firmware_qov_v25.22.00.tar.gz. The key is the one init() put into the root.
    UpdateManager::SignatureCheck check{"firmware_qov_v", "25.22.00", ".tar.gz",
                                        m_root->readFile(UpdateManager::kTestKeyFile)};
    // A 2048-bit RSA signature has 256 bytes, which are 344 Base64 characters. openssl breaks them
    // after 64, giving 6 lines, and 344 + 6 line ends make 350.
    QCOMPARE(m_root->readFile(signature).size(), 350);
    if (change == "flip") {
        QByteArray bytes = m_root->readFile(archive);
        // Flipping one bit in the middle keeps the size and the name, so only the hash can tell
        // the difference.
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
        QVERIFY(m_root->writeFile(archive, bytes));
    } else if (change == "version") {
        check.version = "25.23.00"; // the name found on the stick, not the one signed
    } else if (change == "comment") {
        QVERIFY(m_root->writeFile(signature, m_root->readFile(signature) + "# release 25.22.00\n"));
    } else if (change == "nosig") {
        QVERIFY(QFile::remove(m_root->path(signature)));
    } else if (change == "noarchive") {
        QVERIFY(QFile::remove(m_root->path(archive)));
    } else if (change == "otherkey") {
        // The signed text is right and the signature well formed; the key alone is wrong.
        sign(archive, "25.22.00", signature, m_keys.filePath("other.key"));
    } else if (change == "garbage") {
        // Same length as a real signature, so the refusal must come from the characters.
        QVERIFY(m_root->writeFile(signature, QByteArray(350, '*')));
    } else if (change == "short") {
        // 200 characters are three full lines of 65 and five more, which decode to far less than
        // the 256 bytes of a whole signature.
        QVERIFY(m_root->writeFile(signature, m_root->readFile(signature).left(200)));
    }
    std::unique_ptr<qovii::test::PipeWriter> pipe;
    // Taken before the archive may be moved away, since reading the path later could mean reading
    // a pipe. The copy is used only in the valid rows.
    const QByteArray good = m_root->readFile(archive);
    if (change.contains(':')) {
        const QString piece = change.endsWith("archive") ? archive : signature;
        // The good file moves off the stick but stays readable, and the pipe or link leads to its
        // bytes. With the content in order, the refusal has to come from the kind of file.
        QVERIFY(QFile::rename(m_root->path(piece), m_root->path("/elsewhere")));
        if (change.startsWith("pipe")) {
            pipe = std::make_unique<qovii::test::PipeWriter>(m_root->path(piece), m_root->readFile("/elsewhere"));
            QVERIFY(pipe->made());
        } else {
            QVERIFY(QFile::link(m_root->path("/elsewhere"), m_root->path(piece)));
        }
    }
    QByteArray digest;
    QCOMPARE(UpdateManager::verifyArchive(check, archive, signature, &digest), valid);
    if (pipe)
        QVERIFY(!pipe->opened());
    // On success the caller gets the hash of the bytes that were checked. On a refusal the digest
    // stays empty, so no hash of an unverified archive can be taken for a checked one.
    if (valid)
        QCOMPARE(digest, QCryptographicHash::hash(good, QCryptographicHash::Sha256));
    else
        QVERIFY(digest.isEmpty());
}

// Keeps the two keys apart: the simulated platform takes its key from the device root, while on
// the instrument only the built-in one counts.
void TestUpdateManager::builtInKeyHoldsOnTheDevice()
{
    UpdateManager manager;
    manager.initialize();
    // The built-in key: a 2048-bit RSA key in PEM of 451 characters.
    QCOMPARE(manager.publicKey().size(), 451);
    SignatureVerifier::Key key = SignatureVerifier::readPublicKey(manager.publicKey());
    QVERIFY(key);
    QCOMPARE(EVP_PKEY_get_bits(key.get()), 2048);
    QVERIFY(manager.signingKey() != manager.publicKey()); // the simulated platform's test key

    // On the instrument the file in the device root changes nothing.
    platform::SystemCommandRunner::instance().setBackendOverride(2);
    // One call runs as on the instrument, then the simulation is switched back on. No check stands
    // between the two switches, because a failed one would return and leave the later tests on the
    // instrument's backend.
    const QByteArray onDevice = manager.signingKey();
    platform::SystemCommandRunner::instance().setBackendOverride(1);
    QCOMPARE(onDevice, manager.publicKey());
    makeArchive(kStick, "25.22.00");
    // The same kind of archive passes in signatureCheck() with the test key, so this refusal shows
    // that a test signature is worth nothing against the built-in key.
    QVERIFY(!UpdateManager::verifyArchive({"firmware_qov_v", "25.22.00", ".tar.gz", onDevice},
                                          kStick + archiveName("25.22.00"),
                                          kStick + "firmware_qov_v25.22.00.sig"));
}

// --- search --------------------------------------------------------------------------------

void TestUpdateManager::search_data()
{
    // A name ending in a slash makes a folder instead of a file. The rows for 25.21.00 and
    // 25.21.01 mark the border at the running version: the same version is not offered, one patch
    // more is. They have to move when the running version does.
    QTest::addColumn<QStringList>("files"); // "name" or "name:0" for an empty file
    QTest::addColumn<QString>("archive");   // empty: nothing offered
    QTest::addColumn<QString>("signature");
    const QString a22 = archiveName("25.22.00");
    const QString s22 = "firmware_qov_v25.22.00.sig";
    QTest::newRow("archive and signature") << QStringList{a22, s22} << a22 << s22;
    QTest::newRow("signature named after the archive")
        << QStringList{a22, a22 + ".sig"} << a22 << a22 + ".sig";
    // In a listing by name the zz_ file of version 25.10.00 comes last, so taking the last entry
    // would pick an old archive. The version numbers have to decide.
    QTest::newRow("an older copy sorts after the newest")
        << QStringList{a22, s22, "firmware_qov_v25.20.00.tar.gz", "firmware_qov_v25.20.00.sig",
                       "zz_firmware_qov_v25.10.00.tar.gz"}
        << a22 << s22;
    QTest::newRow("newest of two")
        << QStringList{a22, s22, archiveName("25.23.00"), "firmware_qov_v25.23.00.sig"}
        << archiveName("25.23.00") << "firmware_qov_v25.23.00.sig";
    QTest::newRow("running version is not newer")
        << QStringList{archiveName("25.21.00"), "firmware_qov_v25.21.00.sig"} << "" << "";
    // Minor and patch are both higher than the running version's, yet the lower major number makes
    // it older. The numbers are compared from the left, not each for itself.
    QTest::newRow("older version")
        << QStringList{archiveName("24.99.99"), "firmware_qov_v24.99.99.sig"} << "" << "";
    QTest::newRow("major number wins")
        << QStringList{archiveName("26.00.00"), "firmware_qov_v26.00.00.sig"}
        << archiveName("26.00.00") << "firmware_qov_v26.00.00.sig";
    QTest::newRow("patch number")
        << QStringList{archiveName("25.21.01"), "firmware_qov_v25.21.01.sig"}
        << archiveName("25.21.01") << "firmware_qov_v25.21.01.sig";
    QTest::newRow("empty archive") << QStringList{a22 + ":0", s22} << "" << "";
    QTest::newRow("no signature") << QStringList{a22} << "" << "";
    // A signature alone is not enough; its version has to be that of the archive.
    QTest::newRow("signature of another version")
        << QStringList{a22, "firmware_qov_v25.23.00.sig"} << "" << "";
    QTest::newRow("a folder named like an archive") << QStringList{a22 + "/", s22} << "" << "";
}

// Checks what the manager offers for one folder content. Where nothing is offered, the names stay
// empty and no change is signalled.
void TestUpdateManager::search()
{
    QFETCH(QStringList, files);
    QFETCH(QString, archive);
    QFETCH(QString, signature);
    // The files hold plain text, neither an archive nor a signature. The search goes by name, size
    // and kind of file, and the signature is checked when the update starts.
    for (const QString &file : files) {
        if (file.endsWith('/'))
            QVERIFY(QDir().mkpath(m_root->path(kStick + file)));
        else if (file.endsWith(":0"))
            QVERIFY(m_root->writeFile(kStick + file.chopped(2), QByteArray()));
        else
            QVERIFY(m_root->writeFile(kStick + file, "content"));
    }
    UpdateManager manager;
    manager.initialize();
    QSignalSpy found(&manager, &UpdateManager::updateFoundChanged);
    manager.findNewestFirmwareFile(kStick);
    QCOMPARE(manager.updateFound(), !archive.isEmpty());
    QCOMPARE(found.count(), archive.isEmpty() ? 0 : 1);
    QCOMPARE(manager.archiveFileName(), archive);
    QCOMPARE(manager.signatureFileName(), signature);
    // Cuts the ending off the expected archive name; with nothing offered, the empty string stays
    // empty.
    QCOMPARE(manager.getNewSoftWareName(), archive.left(22));
    if (!archive.isEmpty())
        QCOMPARE(manager.archiveLocation(), kStick);

    // A folder that does not exist finds nothing and changes nothing.
    manager.findNewestFirmwareFile("/media/usb0p0/missing/");
    QCOMPARE(manager.updateFound(), !archive.isEmpty());
}

// The stick's 25.22.00 is offered first. The update folder then has 25.23.00, newer but without a
// signature, and must not touch the offer. Name and folder have to stay a pair, or the start would
// look for the archive in the wrong place.
void TestUpdateManager::searchWithoutSignatureKeepsTheOffer()
{
    QVERIFY(m_root->writeFile(kStick + archiveName("25.22.00"), "a"));
    QVERIFY(m_root->writeFile(kStick + "firmware_qov_v25.22.00.sig", "s"));
    QVERIFY(m_root->writeFile(kInternal + archiveName("25.23.00"), "a"));
    UpdateManager manager;
    manager.initialize();
    manager.findNewestFirmwareFile(kStick);
    manager.findNewestFirmwareFile(kInternal);
    QVERIFY(manager.updateFound());
    QCOMPARE(manager.archiveFileName(), archiveName("25.22.00"));
    QCOMPARE(manager.getNewSoftWareName(), QStringLiteral("firmware_qov_v25.22.00"));
    QCOMPARE(manager.archiveLocation(), kStick);
}

// --- running root, battery, progress ---------------------------------------------------------

void TestUpdateManager::activePartition_data()
{
    // Partition 0 means that the running root is not known. failurePath() shows the consequence:
    // no program of the installation runs.
    QTest::addColumn<QString>("environment"); // run/fw_printenv.txt; "-" for none
    QTest::addColumn<int>("partition");
    QTest::newRow("first root") << "bootargs=console=ttymxc0 root=/dev/mmcblk0p1 rootwait\n" << 1;
    QTest::newRow("second root") << "bootargs=console=ttymxc0 root=/dev/mmcblk0p2 rootwait\n" << 2;
    // The first partition name in the line belongs to resume=, so taking the first match would
    // give 1 and the update would overwrite the root that is running.
    QTest::newRow("root= decides over other names")
        << "bootargs=resume=/dev/mmcblk0p1 root=/dev/mmcblk0p2\n" << 2;
    QTest::newRow("root at the start") << "bootargs=root=/dev/mmcblk0p2 rw\n" << 2;
    QTest::newRow("another root device") << "bootargs=root=/dev/sda1 rw\n" << 0;
    // Without a root= argument, a partition name elsewhere in the line is still accepted.
    QTest::newRow("name without root=") << "bootargs=rootdev=mmcblk0p2\n" << 2;
    QTest::newRow("no bootargs variable") << "baudrate=115200\n" << 0;
    QTest::newRow("no boot environment") << "-" << 0;
}

void TestUpdateManager::activePartition()
{
    QFETCH(QString, environment);
    QFETCH(int, partition);
    // init() has already written an environment, so it has to go for the row that wants none.
    QFile::remove(m_root->path("/run/fw_printenv.txt"));
    if (environment != "-")
        QVERIFY(m_root->writeFile("/run/fw_printenv.txt", environment.toUtf8()));
    UpdateManager manager;
    manager.initialize();
    QCOMPARE(manager.activePartition(), partition);
    // The manager asks for the single variable by name instead of reading the whole environment.
    QCOMPARE(platform::SystemCommandRunner::instance().recordedCommands().last(),
             QStringLiteral("/usr/bin/fw_printenv bootargs"));
}

void TestUpdateManager::startGates_data()
{
    // Three ways to start times six states give 18 rows, each expecting the same answer whichever
    // way was taken.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("percent");
    QTest::addColumn<bool>("charger");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("refusal"); // the pop-up; empty: the update starts
    const QString battery =
        QStringLiteral("Update nicht möglich. Batterie unter 50 %, bitte ein Ladegerät anschließen");
    const QString recording =
        QStringLiteral("Update nicht möglich, solange eine Messung läuft oder nicht gespeichert ist");
    // The screen's F4, and the service's requests from the stick (2) and the update folder (4).
    for (const char *path : {"F4", "0x2161/2", "0x2161/4"}) {
        // Begins a row such as "F4: 49 % without charger" and fills in the path, leaving four
        // columns to the caller. The return type is spelled out because a deduced one would be a
        // copy, and QTestData cannot be copied.
        const auto row = [path](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(path, name)))
                   << QString::fromLatin1(path);
        };
        // 49 and 50 mark the border: 50 % is enough without a charger. With one connected, even 0
        // % will do.
        row("49 % without charger") << 49 << false << false << battery;
        row("50 % without charger") << 50 << false << false << QString();
        row("empty with charger") << 0 << true << false << QString();
        row("full, a recording held") << 100 << false << true << recording;
        // Both gates would refuse here. The message about the recording is expected, so that gate
        // comes before the battery's.
        row("49 %, a recording held") << 49 << false << true << recording;
        row("charger, a recording held") << 0 << true << true << recording;
    }
}

// Every start passes the same gates: the battery, and no recording held (the update ends with a
// restart). A refused start tells why and starts nothing; the service's request then reads false.
void TestUpdateManager::startGates()
{
    QFETCH(QString, path);
    QFETCH(int, percent);
    QFETCH(bool, charger);
    QFETCH(bool, held);
    QFETCH(QString, refusal);
    // The folder must fit the request, since each of the two service requests stands for one
    // place. F4 starts whatever is offered, here from the update folder.
    const QString folder = path == "0x2161/2" ? kStick : kInternal;
    // Found, not signed: a start ends in the failure path at the signature check.
    QVERIFY(m_root->writeFile(folder + archiveName("25.22.00"), "archive"));
    QVERIFY(m_root->writeFile(folder + "firmware_qov_v25.22.00.sig", "signature"));
    UpdateManager manager;
    manager.initialize();
    manager.findNewestFirmwareFile(folder);
    QVERIFY(manager.updateFound());
    // The manager asks these functions for battery percent, charger and held recording. They have
    // to be set before the start is requested.
    manager.setPeers({[percent] { return percent; }, [charger] { return charger; },
                      [held] { return held; }});
    // As the firmware screen does.
    connect(&manager, &UpdateManager::signalEnableStartUpdate, &manager,
            &UpdateManager::startUpdateFirmware);
    QSignalSpy popUp(&manager, &UpdateManager::signalPopUpMessage);
    // Locking the power key is the first outward sign of a started update, so its count tells
    // whether a gate let the start through.
    QSignalSpy started(&manager, &UpdateManager::disablePowerButtonOnProgressSignal);
    QSignalSpy failed(&manager, &UpdateManager::updateFailedExitScreen);
    if (path == "F4")
        manager.checkBatery();
    else if (path == "0x2161/2")
        manager.setStartUpdateObjectDirectoryUSBOption(true);
    else
        manager.setStartUpdateObjectDirectoryInternalOption(true);

    // The counts are read right after the request, with no event loop in between, so passing the
    // gates and locking the power key must happen within the call.
    if (refusal.isEmpty()) {
        QCOMPARE(popUp.count(), 0);
        QCOMPARE(started.count(), 1);
        QVERIFY(manager.updateProcessFlag());
        // The flag reads true just for the request from the update folder; a start by F4 leaves it
        // false even though the archive lies in the same folder.
        QCOMPARE(manager.startUpdateObjectDirectoryInternalOption(), path == "0x2161/4");
        // Waits for the failure at the signature check so that the manager is not destroyed in the
        // middle of an update.
        QVERIFY(failed.wait(60000));
        return;
    }
    QCOMPARE(popUp.count(), 1);
    QCOMPARE(popUp.at(0).at(0).toString(), refusal);
    QCOMPARE(popUp.at(0).at(1).value<managers::MessageType>(), managers::Warning);
    QCOMPARE(popUp.at(0).at(2).toBool(), false);
    QCOMPARE(popUp.at(0).at(3).value<managers::ModuleListCode>(), managers::ModuleUpdate);
    // The last argument goes with the reason: 5 for a held recording, 3 for the battery.
    QCOMPARE(popUp.at(0).at(4).toInt(), held ? 5 : 3);
    QCOMPARE(started.count(), 0);
    QVERIFY(!manager.updateProcessFlag());
    QVERIFY(!manager.showProgressBar());
    QVERIFY(!manager.startUpdateObjectDirectoryUSBOption());
    QVERIFY(!manager.startUpdateObjectDirectoryInternalOption());
    if (held) {
        // Nor does the start itself, whoever calls it.
        manager.startUpdateFirmware();
        QCOMPARE(started.count(), 0);
        // The direct call is refused too and tells its reason again, which makes two pop-ups.
        QCOMPARE(popUp.count(), 2);
    }
    // The offer stays for when the recording is saved or the charger is in.
    QVERIFY(manager.updateFound());
}

// Calls the periodic step by hand, so no time passes. The expected values fit calls * 100 / 115
// rounded down: 1 call gives 0, 2 calls give 1, and 115 calls give 100.
void TestUpdateManager::progressCountsSeconds()
{
    UpdateManager manager;
    manager.initialize();
    QList<int> values;
    for (int i = 0; i < 3; ++i) {
        values << manager.progressValue();
        manager.updatePeriodically();
    }
    QCOMPARE(values, QList<int>({0, 0, 1}));
    // Three calls were made above, and 112 more make 115.
    for (int i = 3; i < 115; ++i)
        manager.updatePeriodically();
    QCOMPARE(manager.progressValue(), 100);
}

// --- installation --------------------------------------------------------------------------

void TestUpdateManager::install_data()
{
    // Two rows cover both directions between the roots and both places an archive may come from.
    QTest::addColumn<int>("running");
    QTest::addColumn<QString>("folder");
    QTest::newRow("first root runs, archive on the stick") << 1 << kStick;
    QTest::newRow("second root runs, archive in the update folder") << 2 << kInternal;
}

// A whole successful update: the target is emptied, filled from the archive, given the running
// root's co-processor data, and then named in the boot environment.
void TestUpdateManager::install()
{
    QFETCH(int, running);
    QFETCH(QString, folder);
    const int target = running == 1 ? 2 : 1;
    const QString newRoot = QStringLiteral("/mnt/mntrootfs%1").arg(target);
    setRunningRoot(running);
    makeArchive(folder, "25.22.00");
    QVERIFY(m_root->writeFile(kInternal + "notes/readme.txt", "stays"));
    // Tells the rows apart at the end: an update from the stick must leave this file alone, one
    // from the update folder deletes it along with the archive.
    QVERIFY(m_root->writeFile(kInternal + "leftover.txt", "left"));
    // What the target held before goes, without following its links out of it.
    QVERIFY(m_root->writeFile(newRoot + "/old/stale.txt", "old"));
    QVERIFY(m_root->writeFile("/keep/precious.txt", "keep"));
    QVERIFY(QFile::link(m_root->path("/keep"), m_root->path(newRoot + "/old-link")));

    UpdateManager manager;
    manager.initialize();
    manager.findNewestFirmwareFile(folder);
    QVERIFY(manager.updateFound());
    QSignalSpy power(&manager, &UpdateManager::disablePowerButtonOnProgressSignal);
    QVERIFY(runUpdate(manager));

    const QString script =
        QStringLiteral("%1/opt/QOVII_Linux_App/bin/env_rootfs%2.txt").arg(newRoot).arg(target);
    // The order protects the instrument against a power cut: sync comes before fw_setenv, so the
    // boot environment does not name a root whose files are not yet on the disk. The dash makes
    // tar read its standard input, so the manager hands it the bytes.
    QCOMPARE(installCommands(),
             QStringList({QStringLiteral("mount /dev/mmcblk0p%1 %2").arg(target).arg(newRoot),
                          "tar -xzf - -C <root>" + newRoot, "/bin/sync",
                          "/usr/bin/fw_setenv --script " + script}));
    QCOMPARE(m_root->readFile(newRoot + "/opt/QOVII_Linux_App/bin/QOVII_Linux_App"),
             QByteArray("new program 25.22.00"));
    QVERIFY(QFileInfo(m_root->path(newRoot + "/etc-hostname")).isSymLink());
    QVERIFY(!QFileInfo::exists(m_root->path(newRoot + "/old")));
    // Asks about the link itself. exists() follows links, so a link left behind with its goal
    // deleted would look as if it were gone.
    QVERIFY(!QFileInfo(m_root->path(newRoot + "/old-link")).isSymLink());
    QCOMPARE(m_root->readFile("/keep/precious.txt"), QByteArray("keep"));
    // The co-processor's data of the running root replaces the archive's, byte for byte.
    QCOMPARE(m_root->readFile(newRoot + kCm33), m_root->readFile(kCm33));
    // No temporary file from the copying may be left beside the data.
    QCOMPARE(QDir(m_root->path(newRoot + "/cm33_fw")).entryList(QDir::Files),
             QStringList({"cm33_persistent_data.bin"}));
    // The boot environment got the new root's script.
    QCOMPARE(m_root->readFile("/run/fw_setenv.script"), m_root->readFile(script));
    QCOMPARE(manager.updateFinished(), 1);
    QVERIFY(!manager.showProgressBar());
    QCOMPARE(power.count(), 1); // disabled, and stays so until the restart
    // Installed from the update folder: its files go, its folders stay; a stick keeps its files.
    QCOMPARE(QDir(m_root->path(kInternal)).entryList(QDir::Files).isEmpty(), folder == kInternal);
    QCOMPARE(m_root->readFile(kInternal + "notes/readme.txt"), QByteArray("stays"));
    QVERIFY(QFileInfo::exists(m_root->path(kStick + archiveName("25.22.00"))) == (folder == kStick));
}

void TestUpdateManager::failurePath_data()
{
    // The last column lists the programs up to and including the one that fails. With a failing
    // tar that is mount and tar; sync and fw_setenv must not follow.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QJsonObject>("results"); // run/command-results.json
    QTest::addColumn<QStringList>("ran");     // the installation's programs that ran
    const QString mount = "mount /dev/mmcblk0p2 /mnt/mntrootfs2";
    const QString tar = "tar -xzf - -C <root>/mnt/mntrootfs2";
    const QString setenv = "/usr/bin/fw_setenv --script /mnt/mntrootfs2/opt/QOVII_Linux_App/bin/env_rootfs2.txt";
    const QJsonObject none;
    // The signature is checked before the target is mounted, so a bad archive leaves the other
    // root as it was.
    QTest::newRow("one byte of the archive changed") << "flip" << none << QStringList();
    QTest::newRow("running root unknown") << "partition0" << none << QStringList();
    QTest::newRow("mount fails")
        << "" << QJsonObject{{"mount", QJsonObject{{"exit", 32}}}} << QStringList{mount};
    // An exit code of 0 is not proof enough. Without a mounted partition, tar would unpack into a
    // plain folder of the running root, so the update has to stop before it.
    QTest::newRow("mount reports success, nothing mounted")
        << "" << QJsonObject{{"mount", QJsonObject{{"exit", 0}}}} << QStringList{mount};
    QTest::newRow("tar fails")
        << "" << QJsonObject{{"tar", QJsonObject{{"exit", 2}}}} << QStringList{mount, tar};
    // Unless sync succeeds, the new files may not be on the disk, so the boot environment is not
    // touched.
    QTest::newRow("sync fails") << "" << QJsonObject{{"/bin/sync", QJsonObject{{"exit", 1}}}}
                                << QStringList{mount, tar, "/bin/sync"};
    QTest::newRow("fw_setenv fails")
        << "" << QJsonObject{{"/usr/bin/fw_setenv", QJsonObject{{"exit", 1}}}}
        << QStringList{mount, tar, "/bin/sync", setenv};
    QTest::newRow("fw_setenv hangs")
        << "" << QJsonObject{{"/usr/bin/fw_setenv", QJsonObject{{"hang", true}}}}
        << QStringList{mount, tar, "/bin/sync", setenv};
    QTest::newRow("fw_setenv not there")
        << "" << QJsonObject{{"/usr/bin/fw_setenv", QJsonObject{{"started", false}}}}
        << QStringList{mount, tar, "/bin/sync", setenv};
}

// Whatever goes wrong, the result has to be the same: one error message, no restart, a usable
// screen and an unchanged boot environment.
void TestUpdateManager::failurePath()
{
    QFETCH(QString, fault);
    QFETCH(QJsonObject, results);
    QFETCH(QStringList, ran);
    makeArchive(kStick, "25.22.00");
    if (fault == "flip") {
        QByteArray bytes = m_root->readFile(kStick + archiveName("25.22.00"));
        bytes[100] = char(bytes[100] ^ 0x40);
        QVERIFY(m_root->writeFile(kStick + archiveName("25.22.00"), bytes));
    } else if (fault == "partition0") {
        // Replaces the environment from init() with one that names no root, which makes the
        // running partition 0.
        QVERIFY(m_root->writeFile("/run/fw_printenv.txt", "bootargs=console=ttymxc0 rootwait\n"));
    }
    script(results);
    UpdateManager manager;
    manager.setProgramWaitMs(500); // a hanging program is given up sooner
    manager.initialize();
    manager.findNewestFirmwareFile(kStick);
    QSignalSpy popUp(&manager, &UpdateManager::signalPopUpMessage);
    QSignalSpy power(&manager, &UpdateManager::disablePowerButtonOnProgressSignal);
    QSignalSpy restart(&manager, &UpdateManager::emitRestartApp);
    // false could also mean that the time ran out; the counts of pop-ups and power key signals
    // below show that the failure path really ran.
    QVERIFY(!runUpdate(manager));
    QCOMPARE(installCommands(), ran);
    QCOMPARE(restart.count(), 0);
    QCOMPARE(popUp.count(), 1);
    QCOMPARE(popUp.at(0).at(0).toString(), QStringLiteral("Firmware-Update fehlgeschlagen"));
    QCOMPARE(popUp.at(0).at(1).value<managers::MessageType>(), managers::Error);
    QVERIFY(popUp.at(0).at(2).toBool());
    QCOMPARE(popUp.at(0).at(3).value<managers::ModuleListCode>(), managers::ModuleUpdate);
    QCOMPARE(popUp.at(0).at(4).toInt(), 2);
    // The power key works again, the view is back, and the boot environment was not changed.
    QCOMPARE(power.count(), 2);
    // The first signal locked the power key at the start, the second one releases it.
    QCOMPARE(power.last().at(0).toBool(), false);
    QVERIFY(!manager.updateProcessFlag());
    QVERIFY(!manager.showProgressBar());
    QCOMPARE(manager.progressValue(), 0);
    // The simulated fw_setenv leaves the script it was given in this file, as install() shows. No
    // file means the instrument still boots the old root.
    QVERIFY(!QFileInfo::exists(m_root->path("/run/fw_setenv.script")));
    // The archive stays for another attempt.
    QVERIFY(QFileInfo::exists(m_root->path(kStick + archiveName("25.22.00"))));
}

void TestUpdateManager::stickPulled_data()
{
    QTest::addColumn<bool>("duringExtraction");
    QTest::newRow("while the signature is checked") << false;
    QTest::newRow("while tar unpacks") << true;
}

// Pulls the stick at one of two moments. In both the update has to end in the failure path once,
// without reaching the boot environment.
void TestUpdateManager::stickPulled()
{
    QFETCH(bool, duringExtraction);
    makeArchive(kStick, "25.22.00");
    // tar waits for ever, as one reading a stick that went would.
    script({{"tar", QJsonObject{{"hang", true}}}});
    UpdateManager manager;
    manager.initialize();
    manager.findNewestFirmwareFile(kStick);
    QSignalSpy failed(&manager, &UpdateManager::updateFailedExitScreen);
    QSignalSpy ready(&manager, &UpdateManager::installTargetReady);
    // runUpdate() would wait for the end, but the stick has to go in the middle, so the update is
    // started directly.
    manager.startUpdateFirmware();
    // installTargetReady comes after the check and before unpacking, and the 300 ms give tar time
    // to start and hang. In the other row the removal follows the start at once, before the event
    // loop runs again.
    if (duringExtraction) {
        QVERIFY(ready.wait(20000));
        QTest::qWait(300);
        QVERIFY(failed.isEmpty());
    }
    manager.handleUsbRemoved();
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 30000);
    const QString ran = installCommands().join('\n');
    // mount appears only if the check had already been passed when the stick went.
    QCOMPARE(ran.contains("mount"), duringExtraction);
    QVERIFY(!ran.contains("fw_setenv"));
    QVERIFY(!manager.updateProcessFlag());
}

void TestUpdateManager::archiveChangedAfterTheCheck_data()
{
    // The first row changes the bytes but keeps a regular file, the second keeps the bytes but
    // changes the kind of file. Each has to be noticed on its own.
    QTest::addColumn<bool>("pipe");
    QTest::newRow("another archive") << false;
    QTest::newRow("a pipe with the checked bytes") << true;
}

void TestUpdateManager::archiveChangedAfterTheCheck()
{
    QFETCH(bool, pipe);
    makeArchive(kStick, "25.22.00");
    // Another archive takes the checked one's place before it is unpacked: tar unpacks it, but
    // its bytes are not the verified ones. A pipe there is never opened: its opening would wait
    // for a writer that may never come, with the progress view up and the power key off.
    makeArchive(kInternal, "25.22.00", "swapped");
    UpdateManager manager;
    manager.initialize();
    manager.findNewestFirmwareFile(kStick);
    // Declared outside the lambda because it is asked after the update whether the pipe was
    // opened.
    std::unique_ptr<qovii::test::PipeWriter> writer;
    // The signal falls between the check and the unpacking. Emitted in this thread it runs the
    // lambda at once, so the exchange is complete before the manager goes on to open the archive.
    connect(&manager, &UpdateManager::installTargetReady, this, [this, pipe, &writer] {
        const QString archive = m_root->path(kStick + archiveName("25.22.00"));
        const QByteArray checked = m_root->readFile(kStick + archiveName("25.22.00"));
        // The old file has to go first, since QFile::copy() does not overwrite and a pipe cannot
        // be made under a name already taken.
        QFile::remove(archive);
        if (pipe) {
            writer = std::make_unique<qovii::test::PipeWriter>(archive, checked);
            QVERIFY(writer->made());
        } else {
            QVERIFY(QFile::copy(m_root->path(kInternal + archiveName("25.22.00")), archive));
        }
    });
    QVERIFY(!runUpdate(manager));
    if (writer)
        QVERIFY(!writer->opened());
    // tar was started in both rows, so the other root may hold unpacked files by now. What counts
    // is that the boot environment still names the old one.
    QVERIFY(installCommands().join('\n').contains("tar -xzf"));
    QVERIFY(!installCommands().join('\n').contains("fw_setenv"));
    QVERIFY(!QFileInfo::exists(m_root->path("/run/fw_setenv.script")));
}

// A core application without a display is enough, and it brings the event loop that the signals
// and waits need.
QTEST_GUILESS_MAIN(TestUpdateManager)
void TestUpdateManager::carriedFileCutAtEveryCall_data()
{
    // The two rows differ in who makes the folder: tar, or the step that carries the file over.
    // That decides which folder's sync makes the new entry last.
    QTest::addColumn<bool>("inArchive"); // the archive brings the co-processor's folder and file
    QTest::newRow("over the archive's file") << true;
    QTest::newRow("its folder made") << false;
}

// The co-processor's data carried into the new root, cut by a power cut at every file call of
// the update: once the boot environment names the new root, the new root holds the running
// root's file whole and nothing beside it (nothing there cleans up after a cut). Before that
// the old root still boots and the next update empties the new one.
void TestUpdateManager::carriedFileCutAtEveryCall()
{
    QFETCH(bool, inArchive);
    // init() set root 1 as the running one, so the update goes to partition 2.
    const QString newRoot = QStringLiteral("/mnt/mntrootfs2");
    const QString folder = m_root->path(newRoot + "/cm33_fw");
    makeArchive(kStick, "25.22.00", inArchive ? QByteArray("archive's own") : QByteArray());
    QVERIFY(QDir().mkpath(m_root->path(newRoot)));
    const QByteArray running = m_root->readFile(kCm33);
    UpdateManager manager;
    manager.initialize();
    manager.findNewestFirmwareFile(kStick);
    QVERIFY(manager.updateFound());

    // The folder tar makes is durable through the /bin/sync after the carry, which the record
    // does not see: watched alone, it stands as made. One the carry makes is watched in the
    // root, whose sync keeps it.
    std::vector<std::string> watched{folder.toStdString()};
    // The parent goes in front of the folder made inside it.
    if (!inArchive)
        watched.insert(watched.begin(), m_root->path(newRoot).toStdString());
    CrashStates cuts(watched);
    // The answer: the boot environment names the new root.
    connect(&manager, &UpdateManager::updateFinishedChanged, this, [&cuts, &manager] {
        // The signal tells of any change of the value, so only a non-zero one counts as the
        // answer.
        if (manager.updateFinished())
            cuts.answered();
    });
    bool updated = false;
    // The whole update runs inside the recording, so its file calls become possible cut points.
    // The result leaves the lambda through the captured variable.
    cuts.record([&] { updated = runUpdate(manager); });
    QVERIFY(updated);
    QCOMPARE(CrashStates::filesIn(folder), (QMap<QString, QByteArray>{{"cm33_persistent_data.bin", running}}));

    // Judges the folder as each cut would leave it. answers is the number of answers given before
    // the cut: with 0 any content will do, from 1 on it must be exactly the running root's file.
    // An empty string means accepted, other text describes what was found.
    const QStringList failures = cuts.judge([&](int answers) {
        const auto there = CrashStates::filesIn(folder);
        if (answers == 0 || there == QMap<QString, QByteArray>{{"cm33_persistent_data.bin", running}})
            return QString();
        QStringList told;
        // A file cut after 100 bytes is told as "cm33_persistent_data.bin of 100 bytes"; one with
        // the right content gets "(carried)" added, so a leftover beside the good file is easy to
        // spot.
        for (auto it = there.cbegin(); it != there.cend(); ++it)
            told << QStringLiteral("%1 of %2 bytes%3").arg(it.key()).arg(it.value().size()).arg(it.value() == running ? " (carried)" : "");
        return told.isEmpty() ? QStringLiteral("nothing") : told.join(", ");
    });
    // The counts go to the log to show how many cuts the result rests on.
    qInfo("%d cut points, %d distinct crash states", cuts.points(), cuts.trials());
    QVERIFY2(failures.isEmpty(), qPrintable(CrashStates::told(failures, cuts.trials())));
}

#include "tst_updatemanager.moc"
